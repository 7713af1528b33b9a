// SPDX-License-Identifier: GPL-3.0-or-later
// Levels.
#pragma once

#include "core/game.h"

namespace tarvokia {

// Growth factors of one level, as the doubles nearest to 1.17 and 1.13.
inline constexpr double hpGrowth = 1.17;
inline constexpr double mpGrowth = 1.13;

// x times a (positive) growth factor in double precision, rounded to the
// nearest integer with ties to even, saturated to the 16-bit range; the
// same whatever rounding mode the processor is in.
i16 grow(i16 x, double factor);

// One level when exp is past nextexp, with the surplus carried over.
void checklvl(Game& g);

} // namespace tarvokia
