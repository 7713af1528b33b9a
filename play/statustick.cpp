// SPDX-License-Identifier: GPL-3.0-or-later
#include "play/statustick.h"

#include "battle/battleend.h"
#include "battle/levelup.h"
#include "core/picturenames.h"

namespace tarvokia {

// Applies the standing rules to the hero first and writes the labels last, so the panel shows what
// a level-up, a death or the cut has left.
void Timer1_Timer(Game& g) {
    Player& p = g.player;
    Screen& s = g.screen;

    // Any walkframe but 1 shows hero2, even a run roll of 5.
    loadPicture(g, s.Picture1.picture,
                std::string(g.vars.walkframe == 1 ? pics::hero1 : pics::hero2));
    if (p.exp >= p.nextexp)
        checklvl(g);
    if (p.hp <= 0)
        playerdead(g);
    if (p.hp > p.maxhp)
        p.hp = p.maxhp;
    if (g.vars.poison == 2)
        s.Timer6.running = false;

    s.Label5 = dec(p.hp);
    s.Label6 = dec(p.mp);
    s.Label8 = dec(p.maxhp);
    s.Label9 = dec(p.maxmp);
    s.Label13 = dec(p.lvl);
    s.Label11 = p.name;
    s.Label15 = dec(p.gold);
    s.Label17 = dec(p.exp);
}

} // namespace tarvokia
