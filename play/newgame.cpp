// SPDX-License-Identifier: GPL-3.0-or-later
#include "play/newgame.h"

#include "core/inventory.h"
#include "core/picturenames.h"
#include "world/map.h"

namespace tarvokia {

// Puts the starting numbers, item counts and map position into the game and redraws the world, all
// before the menu command asks for the name.
void defaultshit(Game& g) {
    Player& p = g.player;
    p.maxhp = 40;
    p.hp = 40;
    p.maxmp = 20;
    p.mp = 20;
    p.attack = 5;
    p.spare = 5;
    p.lvl = 1;
    p.exp = 0;
    p.gold = 100;
    p.nextexp = 100;
    p.aim = 30;

    loadPicture(g, g.screen.Picture1.picture, std::string(pics::hero1));

    for (const ItemRow& r : itemRows)
        g.items.*r.count = r.start;

    g.vars.mapy = 1;
    g.vars.mapx = 1;
    mapdraw(g);
}

void newgame_Click(Game& g) {
    // The name is left alone here, so the old one stands until the input returns.
    defaultshit(g);
    g.player.name = g.host.input("Enter your players name now.");
    g.savedNameTold = false;
}

} // namespace tarvokia
