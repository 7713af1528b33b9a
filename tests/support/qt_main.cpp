// SPDX-License-Identifier: GPL-3.0-or-later
// The main of the test programs that run the real windows, headless unless
// told otherwise.
#include "support/headless_qt.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    tarvokia::test::prepareHeadlessQt();
    QApplication app(argc, argv);
    // The tests close windows at will; only the test of the program's end
    // lets the last closed window end the event loop.
    QApplication::setQuitOnLastWindowClosed(false);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
