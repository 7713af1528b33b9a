// SPDX-License-Identifier: GPL-3.0-or-later
#include "items/items.h"

#include "core/inventory.h"

namespace tarvokia {

namespace {

// Runs the items panel: click handlers test an item's count, change the player's numbers and take
// one off the count, or say that there are not enough. Opening the panel starts Timer5 and closing
// it stops it; its tick writes the counts into the labels. Poison is shared between useantid,
// which changes it, and Timer6_Timer, which acts on it.
constexpr const char* notEnough = "You do not have enough!";

// The Tent, the Elixer and the Either: one is used up when there is one.
template <class Effect> void useOne(Game& g, i16& count, Effect effect) {
    // At 0 or below, neither the player nor the count changes.
    if (count > 0) {
        effect(g.player);
        count = sat16(count - 1LL);
    } else {
        g.host.message(notEnough);
    }
}

} // namespace

void itemmenu(Game& g) {
    g.screen.Frame5 = true;
    g.screen.Timer5.running = true;
    g.screen.Command12 = !(g.vars.inbattle == 1);
}

void Command8_Click(Game& g, int) {
    itemmenu(g);
}

void Command16_Click(Game& g) {
    g.screen.Timer5.running = false;
    g.screen.Frame5 = false;
}

void Command11_Click(Game& g) {
    if (g.player.hp > g.player.maxhp)
        g.host.message("You dont need any.");
    else if (g.items.herb <= 0)
        g.host.message(notEnough);
    else
        useheal(g);
}

// Tests no count itself; Command11_Click does that before calling.
void useheal(Game& g) {
    g.player.hp = sat16(g.player.hp + 20LL);
    g.items.herb = sat16(g.items.herb - 1LL);
}

void Command13_Click(Game& g) {
    if (g.items.antidote <= 0)
        g.host.message(notEnough);
    useantid(g);
}

void useantid(Game& g) {
    if (g.vars.poison == 1) {
        if (g.items.antidote > 0) {
            // Timer6_Timer takes hit points only while poison equals 1, so storing 2 ends the
            // loss.
            g.vars.poison = 2;
            g.items.antidote = sat16(g.items.antidote - 1LL);
        }
    } else {
        g.host.message("You are not poisoned");
    }
}

void Command12_Click(Game& g) {
    useOne(g, g.items.tent, [](Player& p) { p.hp = p.maxhp; });
}

void Command14_Click(Game& g) {
    useOne(g, g.items.elixer, [](Player& p) { p.mp = sat16(p.mp + 20LL); });
}

void Command15_Click(Game& g) {
    useOne(g, g.items.either, [](Player& p) { p.mp = p.maxmp; });
}

void Timer5_Timer(Game& g) {
    // Rows pair a count with a label through member pointers; a null label is skipped.
    for (const ItemRow& r : itemRows)
        if (r.label)
            g.screen.*r.label = dec(g.items.*r.count);
}

void Timer6_Timer(Game& g) {
    if (g.vars.poison == 1)
        g.player.hp = sat16(g.player.hp - 2LL);
}

} // namespace tarvokia
