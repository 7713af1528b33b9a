#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The game's first message opens centred over its window when a window
# manager places the windows, as on any desktop. Run under Xvfb:
#
#   xvfb-run -a dialog_centred.sh GAME BMP_FOLDER
#
# The game starts from a copy of itself with one picture missing, so its
# start-up message comes right after the window is shown, before the window
# manager may have placed the window.
#
# Nothing here waits for a time: each step waits for what the window
# manager reports (that it runs, that it has taken a window and framed it),
# looking again every tenth of a second, for as long as the test's time
# allows.
set -eu
game=$1
bmp=$2
dir=$(mktemp -d "${TMPDIR:-/tmp}/tarvokia-dialog-XXXXXX")
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$dir"
}
trap cleanup EXIT
cp "$game" "$dir/tarvokia"
cp -r "$bmp" "$dir/bmp"
rm "$dir/bmp/gg.bmp"

openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    sleep 0.1
done

(cd "$dir" && QT_QPA_PLATFORM=xcb exec ./tarvokia >/dev/null 2>&1) &
pids+=($!)

# The window the window manager has taken whose title matches a pattern,
# once it has framed it and shows it: its id, or nothing yet.
managed() {
    local id
    for id in $(xprop -root _NET_CLIENT_LIST 2>/dev/null | sed -n 's/^[^#]*# //p' | tr ',' ' '); do
        # shellcheck disable=SC2053 # the title is matched against a pattern
        [[ $(xprop -id "$id" _NET_WM_NAME 2>/dev/null |
            sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p') == $1 ]] || continue
        xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | grep -q ' = ' || continue
        xprop -id "$id" WM_STATE 2>/dev/null | grep -q 'window state: Normal' || continue
        xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' || continue
        echo "$id"
        return
    done
}
# The centre of a window's inside on the screen, as "x y".
centre() {
    xwininfo -id "$1" | awk '
        /Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
        /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF }
        END { print x + w / 2, y + h / 2 }'
}
until box=$(managed 'Tarvokia') && [ -n "$box" ]; do sleep 0.1; done
until main=$(managed 'Tarvokia - *') && [ -n "$main" ]; do sleep 0.1; done
# The box is the main window's transient, as the window manager sees it.
xprop -id "$box" WM_TRANSIENT_FOR | grep -qi "$(printf '0x%x' "$main")" ||
    { echo "the message box does not belong to the game's window"; exit 1; }
window=$(centre "$main")
box=$(centre "$box")
echo "the window's centre: $window; the message box's: $box"
# Qt centres the box with its title bar, which the window manager draws.
read -r wx wy <<<"$window"
read -r bx by <<<"$box"
awk -v wx="$wx" -v wy="$wy" -v bx="$bx" -v by="$by" 'BEGIN {
    dx = wx - bx; dy = wy - by
    if (dx < 0) dx = -dx
    if (dy < 0) dy = -dy
    exit !(dx <= 4 && dy <= 32)
}' || { echo "the message box is not centred over the window"; exit 1; }
