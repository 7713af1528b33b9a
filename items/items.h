// SPDX-License-Identifier: GPL-3.0-or-later
// The items panel, the five items and poison.
#pragma once

#include "core/game.h"

namespace tarvokia {

// Opens the items panel; the Tent is withheld while a battle is on.
void itemmenu(Game& g);

// Either "Items" button (number 0 on the battle panel, 1 below the pad).
void Command8_Click(Game& g, int index);
// "Back": closes the items panel.
void Command16_Click(Game& g);

void Command11_Click(Game& g); // "Healing Herb"
void Command13_Click(Game& g); // "Antidote"
void Command14_Click(Game& g); // "Elixer"
void Command15_Click(Game& g); // "Either"
void Command12_Click(Game& g); // "Tent"

void useheal(Game& g);
void useantid(Game& g);

// The item counts on the panel.
void Timer5_Timer(Game& g);
// The poison tick: 2 hit points while poisoned.
void Timer6_Timer(Game& g);

} // namespace tarvokia
