#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the screen-reader tests on a display and a D-Bus session of their
# own, with the accessibility bus of at-spi2-core on it, so that the tests
# read the window as a screen reader does. Run under Xvfb; the script makes
# its own session bus:
#
#   xvfb-run -a screen_reader.sh TESTS READER
#
# Skipped, with the reason, where the session bus, the accessibility bus
# or its reader cannot be had.
set -eu
tests=$1
reader=$2
if [ -z "${TARVOKIA_OWN_SESSION_BUS:-}" ]; then
    command -v dbus-run-session >/dev/null ||
        { echo "skipped: no dbus-run-session (dbus-daemon) for a session bus of the tests' own"; exit 0; }
    TARVOKIA_OWN_SESSION_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
command -v dbus-send >/dev/null || { echo "skipped: no dbus-send (dbus-bin)"; exit 0; }
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "skipped: no at-spi-bus-launcher (at-spi2-core)"; exit 0; }
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
    { echo "skipped: no AT-SPI reader for Python (python3-pyatspi)"; exit 0; }
"$launcher" --launch-immediately &
launched=$!
trap 'kill "$launched" 2>/dev/null || true' EXIT
# The bus is there once its name is owned on the session bus.
for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null |
        grep -q 'boolean true' && break
    kill -0 "$launched" 2>/dev/null || { echo "skipped: the accessibility bus did not start"; exit 0; }
    sleep 0.1
done
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 TARVOKIA_ATSPI_READER="$reader" "$tests"
