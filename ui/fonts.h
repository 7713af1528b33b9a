// SPDX-License-Identifier: GPL-3.0-or-later
// The game's fonts: "MS Sans Serif", or the nearest sans-serif family the
// system has.
#pragma once

#include <QFont>

namespace tarvokia {

// The windows' own font.
QFont windowFont();
// The labels of the items panel: 9.75 points, bold.
QFont itemsFont();

} // namespace tarvokia
