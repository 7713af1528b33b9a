// SPDX-License-Identifier: GPL-3.0-or-later
// The figures: the hero's two walking frames and the three monsters, each on
// a transparent background (written as magenta, which the game keys out).
#pragma once

#include "image.h"

namespace makeart {

inline constexpr int heroWidth = 25;
inline constexpr int heroHeight = 39;
inline constexpr int monsterSize = 57;

// Frame 1 steps out with the left foot, frame 2 with the right.
Image drawHero(int frame);

enum class Slime { Green, Red };
// A slime filling a box of the given size (the battle picture is 57 pixels).
Image drawSlime(Slime kind, int size = monsterSize);

// A hooded rogue in red with a dagger.
Image drawRogue();

} // namespace makeart
