// SPDX-License-Identifier: GPL-3.0-or-later
// Tab goes through a window's controls in the order they are read: from
// the top down, and left to right among those that start at one height. A
// frame is read as one, all of its controls before whatever comes after it.
#pragma once

#include <vector>

class QWidget;

namespace tarvokia {

// The controls under `root` that Tab stops at, in reading order.
std::vector<QWidget*> readingOrder(const QWidget& root);
// Puts the Tab chain of the controls under `root` in reading order.
void tabInReadingOrder(QWidget& root);

} // namespace tarvokia
