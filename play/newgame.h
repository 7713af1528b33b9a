// SPDX-License-Identifier: GPL-3.0-or-later
// New-game defaults and the "&New Game" command.
#pragma once

#include "core/game.h"

namespace tarvokia {

// Sets the new-game values and item counts, shows the hero's first frame and
// draws the first screen. Leaves the name, the monster, every other game
// variable, the sprite's place, the panels and the timers alone.
void defaultshit(Game& g);

// File menu "&New Game": the defaults, then the hero's name is asked for.
void newgame_Click(Game& g);

} // namespace tarvokia
