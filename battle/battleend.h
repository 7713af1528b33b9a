// SPDX-License-Identifier: GPL-3.0-or-later
// The two ways a battle closes.
#pragma once

#include "core/game.h"

namespace tarvokia {

// After a victory or a successful flight: the battle is over, every battle
// timer stops and the panel is hidden.
void fightover(Game& g);

// The hero has fallen: the panel is hidden and the monster stops, but the
// battle is not marked over and the picture timer keeps running.
void playerdead(Game& g);

} // namespace tarvokia
