// SPDX-License-Identifier: GPL-3.0-or-later
// The status tick: the rules that hold at all times, and the status panel.
#pragma once

#include "core/game.h"

namespace tarvokia {

// One tick of Timer1: walking picture, level-up trigger, death trigger,
// hit-point ceiling, end of poison, then the eight status labels.
void Timer1_Timer(Game& g);

} // namespace tarvokia
