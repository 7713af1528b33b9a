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
for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done

(cd "$dir" && QT_QPA_PLATFORM=xcb exec ./tarvokia >/dev/null 2>&1) &
pids+=($!)

# A window of the tree, by its name: the centre of its inside, as "x y".
centre() {
    xwininfo -root -tree | awk -v name="$1" '
        index($0, name) && match($0, /[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+ +\+-?[0-9]+\+-?[0-9]+ *$/) {
            n = split(substr($0, RSTART), f, /[ x+]+/)
            # f: width height relative-x relative-y absolute-x absolute-y
            print f[5] + f[1] / 2, f[6] + f[2] / 2
            exit
        }'
}
box=""
for _ in $(seq 100); do
    box=$(centre '"Tarvokia": (')
    [ -z "$box" ] || break
    sleep 0.1
done
window=$(centre '"Tarvokia - ')
[ -n "$box" ] || { echo "no message box came up"; exit 1; }
[ -n "$window" ] || { echo "no game window"; exit 1; }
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
