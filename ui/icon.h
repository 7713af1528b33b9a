// SPDX-License-Identifier: GPL-3.0-or-later
// The icon of the game's windows. It comes from here and both windows
// pick it up.
#pragma once

#include <QIcon>

namespace tarvokia {

QIcon gameIcon();

} // namespace tarvokia
