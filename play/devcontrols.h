// SPDX-License-Identifier: GPL-3.0-or-later
// The test buttons along the bottom of the main window. ("fight now" starts
// an encounter and lives with the battle.)
#pragma once

#include "core/game.h"

namespace tarvokia {

// "exp ++": 49 more experience; the status tick does the rest.
void Command10_Click(Game& g);
// "Hp ++": 20 more hit points; the status tick cuts them back to maxhp.
void Command17_Click(Game& g);

} // namespace tarvokia
