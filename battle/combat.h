// SPDX-License-Identifier: GPL-3.0-or-later
// The rounds of a battle.
#pragma once

#include "core/game.h"

namespace tarvokia {

// One attack by the side whose turn it is (1 the hero, anything else the
// monster), the checks for the end of the battle, the turn passed on, and
// the level check.
void fight(Game& g);

// "Atack": the hero's turn, whatever it was, and the hero attacks.
void Command7_Click(Game& g);
// "Run": flee with chance 5/8; the roll stays in walkframe.
void Command9_Click(Game& g);

// The monster's name and hit points on the battle panel.
void Timer2_Timer(Game& g);
// The monster's turn, and the hero's defeat.
void Timer3_Timer(Game& g);
// The two battle pictures and the Attack button's state.
void Timer4_Timer(Game& g);

} // namespace tarvokia
