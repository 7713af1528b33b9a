#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Reads a running program's windows through AT-SPI, as a screen reader
# does, and prints every object of them on a line of its own:
#
#   DEPTH <tab> ROLE <tab> NAME <tab> DESCRIPTION <tab> showing|hidden
#
#   atspi_read.py PROGRAM_NAME
import sys

import pyatspi


def clean(text):
    return (text or "").replace("\t", " ").replace("\n", " ")


def read(acc, depth):
    showing = acc.getState().contains(pyatspi.STATE_SHOWING)
    print("%d\t%s\t%s\t%s\t%s" % (depth, acc.getRoleName(), clean(acc.name),
                                  clean(acc.description), "showing" if showing else "hidden"))
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            read(child, depth + 1)


def main():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == sys.argv[1]:
            read(app, 0)
            return 0
    print("no program named %s on the accessibility bus" % sys.argv[1], file=sys.stderr)
    return 1


sys.exit(main())
