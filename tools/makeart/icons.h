// SPDX-License-Identifier: GPL-3.0-or-later
// The application icon: the green slime on a tile of meadow.
#pragma once

#include "image.h"

namespace makeart {

inline constexpr int iconSizes[] = {16, 32, 48, 64, 128};

Image drawIcon(int size);

} // namespace makeart
