// SPDX-License-Identifier: GPL-3.0-or-later
// The application icon: the green slime on a tile of meadow.
#pragma once

#include "image.h"

namespace makeart {

// The sizes come from the build (CMakeLists.txt).
inline constexpr int iconSizes[] = {TARVOKIA_ICON_SIZES};

Image drawIcon(int size);

} // namespace makeart
