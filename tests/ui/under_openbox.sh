# SPDX-License-Identifier: GPL-3.0-or-later
# What the window tests under a real window manager share (sourced, under
# Xvfb): a copy of the game in a folder of its own, openbox, and questions
# to the window manager. Nothing waits for a time: each caller waits for
# what the window manager reports, looking again every tenth of a second.
#
#   copy_game GAME BMP_FOLDER NAME   # the copy in $dir, removed at exit
#   start_openbox                    # returns once openbox runs
#   start_game                       # the copy, on X
#   managed PATTERN                  # a framed, shown window's id, or nothing

pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    [ -z "${dir:-}" ] || rm -rf "$dir"
}
trap cleanup EXIT

copy_game() {
    dir=$(mktemp -d "${TMPDIR:-/tmp}/tarvokia-$3-XXXXXX")
    cp "$1" "$dir/tarvokia"
    cp -r "$2" "$dir/bmp"
}

start_openbox() {
    openbox --sm-disable >/dev/null 2>&1 &
    pids+=($!)
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        sleep 0.1
    done
}

start_game() {
    (cd "$dir" && QT_QPA_PLATFORM=xcb exec ./tarvokia >/dev/null 2>&1) &
    pids+=($!)
}

# The ids of the windows the window manager has taken, bottom to top.
stacking() {
    xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null | sed -n 's/^[^#]*# //p' | tr ',' ' '
}

# The window the window manager has taken whose title matches a pattern,
# once it has framed it and shows it: its id as a number, or nothing yet.
managed() {
    local id
    for id in $(stacking); do
        # shellcheck disable=SC2053 # the title is matched against a pattern
        [[ $(xprop -id "$id" _NET_WM_NAME 2>/dev/null |
            sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p') == $1 ]] || continue
        xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | grep -q ' = ' || continue
        xprop -id "$id" WM_STATE 2>/dev/null | grep -q 'window state: Normal' || continue
        xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' || continue
        echo $((id))
        return
    done
}
