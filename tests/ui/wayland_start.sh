#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The game opens its window on a desktop that has only a Wayland display:
# weston's headless back end, with no X display, as a player's Wayland
# desktop that starts the game from its menu (the session says it is a
# Wayland one, and nobody names a Qt platform).
#
#   wayland_start.sh GAME BMP_FOLDER
#
# The game starts from a copy of itself with one picture missing, so that
# it says so once its window is shown: that line is what is waited for.
# Where weston cannot run here, the test is skipped and says why.
set -u
game=$1
bmp=$2
skip() { echo "skipped: $*"; exit 0; }
command -v weston >/dev/null || skip "weston is not installed (scripts/setup installs it)"

dir=$(mktemp -d "${TMPDIR:-/tmp}/tarvokia-wayland-XXXXXX")
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
mkdir -m 0700 "$dir/run"
cp "$game" "$dir/tarvokia"
cp -r "$bmp" "$dir/bmp"
rm "$dir/bmp/gg.bmp"

export XDG_RUNTIME_DIR=$dir/run
unset DISPLAY QT_QPA_PLATFORM WAYLAND_SOCKET
weston --backend=headless-backend.so --socket=tarvokia --idle-time=0 >"$dir/weston.log" 2>&1 &
pids+=($!)
# Weston is there once its socket is: wait for it, or for weston to end.
until [ -S "$XDG_RUNTIME_DIR/tarvokia" ]; do
    kill -0 "${pids[0]}" 2>/dev/null ||
        skip "weston's headless back end does not start here: $(tail -n 1 "$dir/weston.log")"
    sleep 0.1
done

(cd "$dir" && WAYLAND_DISPLAY=tarvokia XDG_SESSION_TYPE=wayland exec ./tarvokia >/dev/null 2>"$dir/game.log") &
game_pid=$!
pids+=("$game_pid")
said="Some pictures of the game are missing from"
until grep -q "$said" "$dir/game.log"; do
    if ! kill -0 "$game_pid" 2>/dev/null; then
        echo "the game ended without its window on a Wayland desktop; it said:"
        cat "$dir/game.log"
        exit 1
    fi
    sleep 0.1
done
if ! kill -0 "$game_pid" 2>/dev/null; then
    echo "the game ended right after its window was shown; it said:"
    cat "$dir/game.log"
    exit 1
fi
echo "the game's window is open on weston: $(grep "$said" "$dir/game.log")"
