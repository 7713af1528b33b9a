#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# On a bare X display (no window manager) the game's window has the
# keyboard once it is shown, wherever the pointer stands, so that a player
# at the keyboard can play from the first key. Run under Xvfb:
#
#   xvfb-run -a bare_x_keyboard.sh GAME BMP_FOLDER
#
# Nothing here waits for a time: each step looks again every tenth of a
# second, for as long as the test's time allows.
set -eu
game=$1
bmp=$2
# shellcheck source=under_openbox.sh
. "$(dirname "$0")/under_openbox.sh"
copy_game "$game" "$bmp" barekeys
# The pointer stands off the window, where keys would go to the root.
xdotool mousemove 1270 1010
start_game
until main=$(xdotool search --onlyvisible --name '^Tarvokia - ' 2>/dev/null | head -1) &&
    [ -n "$main" ]; do sleep 0.1; done
# The keyboard is the window's (the display names the window, not the
# pointer's root).
until [ "$(xdotool getwindowfocus 2>/dev/null || true)" = "$main" ]; do sleep 0.1; done
echo "the window $main has the keyboard"
