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
# shellcheck source=under_openbox.sh
. "$(dirname "$0")/under_openbox.sh"
copy_game "$game" "$bmp" dialog
rm "$dir/bmp/gg.bmp"
start_openbox
start_game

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
