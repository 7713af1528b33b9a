// SPDX-License-Identifier: GPL-3.0-or-later
#include "battle/encounters.h"

#include "battle/combat.h"
#include "battle/monsters.h"

namespace tarvokia {

// Rolls for an encounter and sets up the battle that timers and clicks then carry on. A call to
// battle during a fight replaces the monster and rolls the first strike anew.
void randbattle(Game& g) {
    g.screen.Text1.write(dec(g.vars.mapy.num()));
    g.screen.Text2.write(dec(g.vars.mapx.num()));
    g.host.reseed();
    g.vars.encroll = roll(g, 25);
    if (g.vars.encroll == 22)
        battle(g);
}

void battle(Game& g) {
    Screen& s = g.screen;
    GameVars& v = g.vars;
    Monster& m = g.monster;

    g.host.message("You are  being atacked!");
    v.inbattle = 1;
    s.Picture7 = s.picture2;
    s.Timer2.running = true;
    s.Timer3.running = true;
    s.Timer4.running = true;

    g.host.reseed();
    v.firstroll = roll(g, 2);
    v.turn = v.firstroll == 1 ? 1 : 2;
    s.Command7 = v.turn == 1;

    g.host.reseed();
    v.montype = roll(g, 3);
    const MonsterKind& k = monsterKind(v.montype.num());
    m.monname = k.name;
    m.monhp = k.hp;
    m.monmaxhp = k.hp;
    m.mondmg = k.dmg;
    m.monspare = k.spare;
    m.monexp = k.exp;
    Picture loaded;
    // Only the call's result is kept, as decimal text; Timer4_Timer loads the picture that is
    // shown.
    m.monpic = dec(static_cast<long long>(loadPicture(g, loaded, std::string(k.picture))));
    m.monaim = k.aim;
    m.mongold = k.gold;

    s.Frame4 = true;
    // Must come last: fight reads the monster's fields, and a fatal blow hides the panel and stops
    // timers set above.
    if (v.turn == 2)
        fight(g);
}

void Command6_Click(Game& g) {
    battle(g);
}

} // namespace tarvokia
