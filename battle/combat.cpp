// SPDX-License-Identifier: GPL-3.0-or-later
#include "battle/combat.h"

#include "battle/battleend.h"
#include "battle/levelup.h"
#include "battle/monsters.h"

#include <cmath>

namespace tarvokia {

// Plays out the blows of a battle. A click or a timer tick calls fight, which rolls damage and a
// hit, then passes the turn or pays the reward. While the monster lives, the hero's click leaves
// turn at 2, and the next Timer3_Timer tick strikes back.
void fight(Game& g) {
    GameVars& v = g.vars;
    Player& p = g.player;
    Monster& m = g.monster;
    const bool hero = v.turn == 1;

    if (hero)
        g.screen.Command7 = true;
    g.host.reseed();
    if (hero) {
        const double r = g.host.draw();
        // Between one and two times attack for a draw below 1: attack 10 and draw 0.5 give 5 + 10
        // = 15.
        v.damage = static_cast<long long>(std::floor(p.attack * r)) + p.attack;
    } else {
        v.damage = m.mondmg;
    }
    v.hitrange = hero ? p.aim : m.monaim;
    g.host.reseed();
    v.hitroll = roll(g, v.hitrange.num());
    // Rolls of 1 and 2 miss, so an aim of 20 hits 18 times in 20.
    if (v.hitroll.num() > 2) {
        if (hero)
            m.monhp = sat16(m.monhp - v.damage.num());
        else
            p.hp = sat16(p.hp - v.damage.num());
    }
    if (p.hp <= 0)
        playerdead(g);
    if (m.monhp > 0) {
        v.turn = v.turn == 1 ? 2 : 1;
    } else {
        p.exp = sat16(p.exp + static_cast<long long>(m.monexp));
        p.gold = sat16(p.gold + static_cast<long long>(m.mongold));
        fightover(g);
    }
    checklvl(g);
}

void Command7_Click(Game& g) {
    g.vars.turn = 1;
    fight(g);
}

void Command9_Click(Game& g) {
    g.host.reseed();
    // Shifted to 0..7: 3 to 7 escape, 0 to 2 fail and leave the turn as it was.
    g.vars.walkframe = roll(g, 8) - 1;
    if (g.vars.walkframe.num() > 2)
        fightover(g);
    else
        g.host.message("You cant run");
}

void Timer2_Timer(Game& g) {
    g.screen.Label21 = dec(g.monster.monhp);
    g.screen.Label22 = dec(g.monster.monmaxhp);
    g.screen.Label18 = g.monster.monname;
}

void Timer3_Timer(Game& g) {
    if (g.vars.turn == 2)
        fight(g);
    // After its own playerdead call fight still flips the turn to 2; this repeat sets it back to
    // 1.
    if (g.player.hp <= 0)
        playerdead(g);
}

void Timer4_Timer(Game& g) {
    Screen& s = g.screen;
    s.Picture5 = s.Picture1.picture;
    const std::string_view pic = monsterPicture(g.monster.monname);
    if (!pic.empty())
        loadPicture(g, s.Picture6, std::string(pic));
    s.Command7 = g.vars.turn == 1;
}

} // namespace tarvokia
