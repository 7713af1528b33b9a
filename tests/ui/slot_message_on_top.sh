#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The message that a change of the save slot shows belongs to the save-slot
# dialog: once its OK is pressed, the dialog is still on top of the main
# window and has the focus, under a window manager that gives the focus
# back to the window a closed message belonged to. Run under Xvfb:
#
#   xvfb-run -a slot_message_on_top.sh GAME BMP_FOLDER
#
# Each step waits for what the window manager reports, looking again every
# tenth of a second, for as long as the test's time allows.
set -eu
game=$1
bmp=$2
# shellcheck source=under_openbox.sh
. "$(dirname "$0")/under_openbox.sh"
copy_game "$game" "$bmp" slot
start_openbox
start_game

active() {
    local id
    id=$(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | sed -n 's/^.*# //p')
    echo $((${id:-0}))
}
until main=$(managed 'Tarvokia - *') && [ -n "$main" ]; do sleep 0.1; done

# Command18 opens the save-slot dialog; a letter typed into its slot box
# shows the slot it selects ("Slot - 1"), in a message box. The button's
# middle is 347, 301 in the window's client area of 450 by 333 pixels,
# which lies under the menu bar.
height=$(xwininfo -id "$main" | awk '/^ *Height:/ { print $NF }')
xdotool mousemove --window "$main" 347 $((height - 333 + 301)) click 1
until slots=$(managed 'Save Game') && [ -n "$slots" ]; do sleep 0.1; done
until [ "$(active)" = "$slots" ]; do sleep 0.1; done
xdotool mousemove --window "$slots" 56 80 click 1 type x
until box=$(managed 'Tarvokia') && [ -n "$box" ]; do sleep 0.1; done
until [ "$(active)" = "$box" ]; do sleep 0.1; done
xdotool key Return
# The window manager gives the focus on once the box has gone.
until now=$(active) && [ "$now" != "$box" ] && [ "$now" != 0 ]; do sleep 0.1; done

order=""
for id in $(stacking); do
    case $((id)) in
    "$main") order+=" main" ;;
    "$slots") order+=" slots" ;;
    esac
done
echo "the window with the focus: $([ "$now" = "$slots" ] && echo "the save-slot dialog" ||
    echo "the main window"); bottom to top:$order"
[ "$now" = "$slots" ] || { echo "the save-slot dialog lost the focus"; exit 1; }
[ "${order##* }" = slots ] || { echo "the save-slot dialog is behind the main window"; exit 1; }
