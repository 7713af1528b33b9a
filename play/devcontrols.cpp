// SPDX-License-Identifier: GPL-3.0-or-later
#include "play/devcontrols.h"

namespace tarvokia {

// Raises experience or hit points, summing in long long before sat16 gets the total.
void Command10_Click(Game& g) {
    g.player.exp = sat16(g.player.exp + 49LL);
}

void Command17_Click(Game& g) {
    g.player.hp = sat16(g.player.hp + 20LL);
}

} // namespace tarvokia
