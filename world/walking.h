// SPDX-License-Identifier: GPL-3.0-or-later
// Walking with the direction pad.
#pragma once

#include "core/game.h"

namespace tarvokia {

// The four buttons of the pad: "N", "S", "W" and "E".
void Command1_Click(Game& g);
void Command2_Click(Game& g);
void Command3_Click(Game& g);
void Command4_Click(Game& g);

// The hook for special squares, run on every step. There are none yet.
void chkspcl(Game& g);

// Screen changes when the sprite passes an edge of the view.
void movementn(Game& g);
void movements(Game& g);
void movemente(Game& g);
void movementw(Game& g);

} // namespace tarvokia
