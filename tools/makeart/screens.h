// SPDX-License-Identifier: GPL-3.0-or-later
// The fourteen screens of the world: a meadow with a dirt road that leaves
// by the sides its name lists (n, s, e, w), or open grass for "gg".
#pragma once

#include "image.h"

#include <string_view>

namespace makeart {

inline constexpr int screenWidth = 298;
inline constexpr int screenHeight = 200;

// `name` is the file name without ".bmp", e.g. "nse" or "gg". The picture
// depends on the name alone: the same name always gives the same pixels.
Image drawScreen(std::string_view name);

} // namespace makeart
