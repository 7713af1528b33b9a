#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the screen-reader tests on a display and a D-Bus session of their
# own, with the accessibility bus of at-spi2-core on it, so that the tests
# read the window as a screen reader does. Run under Xvfb and a private
# session bus:
#
#   xvfb-run -a dbus-run-session -- screen_reader.sh TESTS READER
#
# Skipped, with the reason, where the accessibility bus or its reader
# cannot be had.
set -eu
tests=$1
reader=$2
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "skipped: no at-spi-bus-launcher (at-spi2-core)"; exit 0; }
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
    { echo "skipped: no AT-SPI reader for Python (python3-pyatspi)"; exit 0; }
"$launcher" --launch-immediately &
launched=$!
trap 'kill "$launched" 2>/dev/null || true' EXIT
# The bus is there once its name is owned on the session bus.
until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'; do
    sleep 0.1
done
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 TARVOKIA_ATSPI_READER="$reader" "$tests"
