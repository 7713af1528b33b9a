// SPDX-License-Identifier: GPL-3.0-or-later
// The 8 x 8 world: its screen table, drawing the current screen, and the
// four edges that turn a step back.
#pragma once

#include "core/game.h"

#include <string_view>

namespace tarvokia {

// The picture tail of the screen at row y (1 south .. 8 north) and column x
// (1 west .. 8 east); empty outside the square.
std::string_view screenTail(long long y, long long x);

// Shows the hero's first frame and the screen at mapy, mapx, then brings a
// position that has left the square back with the message of its edge.
void mapdraw(Game& g);

void ilegaln(Game& g);
void ilegals(Game& g);
void ilegale(Game& g);
void ilegalw(Game& g);

} // namespace tarvokia
