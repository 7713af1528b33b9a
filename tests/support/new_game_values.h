// SPDX-License-Identifier: GPL-3.0-or-later
// The hero and the inventory as a new game sets them (the name is never
// set by a new game).
#pragma once

#include "core/game.h"

namespace tarvokia::test {

inline Player newGamePlayer() {
    Player p;
    p.hp = 40;
    p.attack = 5;
    p.mp = 20;
    p.exp = 0;
    p.gold = 100;
    p.maxhp = 40;
    p.lvl = 1;
    p.maxmp = 20;
    p.spare = 5;
    p.nextexp = 100;
    p.aim = 30;
    return p;
}

inline Items newGameItems() {
    Items it;
    it.herb = 2;
    it.tent = 1;
    it.spareitem = 0;
    it.antidote = 1;
    it.elixer = 1;
    it.either = 0;
    return it;
}

} // namespace tarvokia::test
