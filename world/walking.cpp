// SPDX-License-Identifier: GPL-3.0-or-later
#include "world/walking.h"

#include "battle/encounters.h"
#include "core/picturenames.h"
#include "world/map.h"

namespace tarvokia {

namespace {

constexpr int step = 420;

enum class Dir { north, south, west, east };

void changeScreen(Game& g, Var& coord, long long by, int& spriteAxis, int entry) {
    // Coordinate and sprite are both set before mapdraw, which picks the screen from the new
    // coordinate and may itself turn it back at the world's edge.
    coord = coord.num() + by;
    spriteAxis = entry;
    loadPicture(g, g.screen.Picture1.picture, std::string(pics::hero1));
    mapdraw(g);
}

void press(Game& g, Dir d) {
    // Alternates between 1 and 2; a value other than 1 becomes 1.
    g.vars.walkframe = g.vars.walkframe == 1 ? 2 : 1;
    chkspcl(g);

    Sprite& hero = g.screen.Picture1;
    switch (d) {
    case Dir::north:
        hero.top -= step;
        // A hero at 630 steps to 210 and stays on the screen; from 210 he would reach -210, so
        // movementn brings in the next screen.
        if (hero.top < 210)
            movementn(g);
        break;
    case Dir::south:
        hero.top += step;
        if (hero.top > 2800)
            movements(g);
        break;
    case Dir::west:
        hero.left -= step;
        if (hero.left < 210)
            movementw(g);
        break;
    case Dir::east:
        hero.left += step;
        if (hero.left > 4095)
            movemente(g);
        break;
    }
    // Comes after the move, so after any change of screen too.
    randbattle(g);
}

} // namespace

void Command1_Click(Game& g) {
    press(g, Dir::north);
}
void Command2_Click(Game& g) {
    press(g, Dir::south);
}
void Command3_Click(Game& g) {
    press(g, Dir::west);
}
void Command4_Click(Game& g) {
    press(g, Dir::east);
}

void chkspcl(Game&) {}

void movementn(Game& g) {
    // Leaving by the north enters at the foot of the next screen: 2730 is 210 plus six steps of
    // 420. The other axis keeps its value.
    changeScreen(g, g.vars.mapy, +1, g.screen.Picture1.top, 2730);
}
void movements(Game& g) {
    changeScreen(g, g.vars.mapy, -1, g.screen.Picture1.top, 210);
}
void movemente(Game& g) {
    changeScreen(g, g.vars.mapx, +1, g.screen.Picture1.left, 210);
}
void movementw(Game& g) {
    changeScreen(g, g.vars.mapx, -1, g.screen.Picture1.left, 4095);
}

} // namespace tarvokia
