// SPDX-License-Identifier: GPL-3.0-or-later
#include "world/map.h"

#include "core/picturenames.h"

#include <array>

namespace tarvokia {

namespace {

namespace s = pics::screen;

// Rows from north (8) to south (1), columns from west (1) to east (8).
constexpr std::array<std::array<std::string_view, 8>, 8> screens = {{
    {s::e, s::ew, s::ew, s::sw, s::gg, s::s, s::gg, s::gg},
    {s::gg, s::gg, s::se, s::nw, s::se, s::ewn, s::ew, s::sw},
    {s::gg, s::gg, s::ne, s::ew, s::nsw, s::gg, s::se, s::nw},
    {s::gg, s::gg, s::gg, s::gg, s::n, s::gg, s::ns, s::gg},
    {s::gg, s::gg, s::se, s::ew, s::w, s::gg, s::ns, s::gg},
    {s::se, s::ew, s::ewn, s::ew, s::sw, s::gg, s::nse, s::sw},
    {s::ns, s::gg, s::gg, s::gg, s::ne, s::ew, s::nw, s::ns},
    {s::n, s::gg, s::e, s::ew, s::ew, s::ew, s::ew, s::nw},
}};

// Each edge: one step back into the square, its message, and the screen
// drawn again.
void turnBack(Game& g, Var& coord, long long step, const char* text) {
    // The coordinate changes before mapdraw runs, as mapdraw calls back here while it is still
    // outside. Each round takes one step: a mapy of 11 goes to 10, 9 and 8, with three messages.
    coord = coord.num() + step;
    g.host.message(text);
    mapdraw(g);
}

} // namespace

std::string_view screenTail(long long y, long long x) {
    // Must come before the subtractions below, whose results index the table unchecked.
    if (y < 1 || y > 8 || x < 1 || x > 8)
        return {};
    // The table's first row is the northmost: y 8, x 1 reads row 0, column 0, and y 1, x 8 reads
    // row 7, column 7.
    return screens[static_cast<std::size_t>(8 - y)][static_cast<std::size_t>(x - 1)];
}

void mapdraw(Game& g) {
    loadPicture(g, g.screen.Picture1.picture, std::string(pics::hero1));
    const std::string_view tail = screenTail(g.vars.mapy.num(), g.vars.mapx.num());
    // Outside the square the old screen's picture stays up until the position has been turned
    // back.
    if (!tail.empty())
        loadPicture(g, g.screen.picture2, std::string(tail));

    // Each test reads the position afresh, after any nested mapdraw has mended it. From mapy 0,
    // mapx 9 the nested call also turns mapx back to 8, so the tests below find nothing left to
    // do.
    if (g.vars.mapy.num() <= 0)
        ilegals(g);
    if (g.vars.mapy.num() >= 9)
        ilegaln(g);
    if (g.vars.mapx.num() <= 0)
        ilegalw(g);
    if (g.vars.mapx.num() >= 9)
        ilegale(g);
}

void ilegaln(Game& g) {
    turnBack(g, g.vars.mapy, -1, "You can go no further north!");
}
void ilegals(Game& g) {
    turnBack(g, g.vars.mapy, +1, "You can go no further south!");
}
void ilegale(Game& g) {
    turnBack(g, g.vars.mapx, -1, "You can go no further east!");
}
void ilegalw(Game& g) {
    turnBack(g, g.vars.mapx, +1, "You can go no further west!");
}

} // namespace tarvokia
