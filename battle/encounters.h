// SPDX-License-Identifier: GPL-3.0-or-later
// Random encounters and the set-up of a battle.
#pragma once

#include "core/game.h"

namespace tarvokia {

// The encounter roll at the end of every step: shows the position in the two
// boxes and starts a battle on a roll of 22 in 1..25.
void randbattle(Game& g);

// Announces the attack, then sets the whole battle up within one event:
// backdrop, timers, first strike, the monster from its table, the panel, and
// the monster's first blow when it strikes first.
void battle(Game& g);

// "fight now": a battle at once, in any state.
void Command6_Click(Game& g);

} // namespace tarvokia
