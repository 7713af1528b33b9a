// SPDX-License-Identifier: GPL-3.0-or-later
// The screens of the world, its edges, and walking with the direction pad.
#include "battle/combat.h"
#include "core/picturenames.h"
#include "items/items.h"
#include "play/newgame.h"
#include "support/started_game.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tarvokia {
namespace {

using test::Pad;
namespace pad = test::pad;
using test::padName;
using test::rollOf;
using test::StartedGame;

using Cell = std::pair<int, int>; // row (mapy), column (mapx)

// The result must match the game's own spelling to the character, backslashes included, because
// the tests compare it with picture2.tail and use it as a key into the host's decoded and missing
// pictures. For "gg" it is \bmp\gg.bmp.
std::string tailOf(const std::string& name) {
    return "\\bmp\\" + name + ".bmp";
}

// Which cells use which picture, written cell by cell from the list of the
// world's pictures; every cell not listed is open grass.
std::map<Cell, std::string> expectedScreens() {
    // Cells are written row first, so {1, 4} is mapy 1, mapx 4. The lists hold 41 different cells;
    // a cell entered twice would silently take the picture of the later list.
    const std::vector<std::pair<std::string, std::vector<Cell>>> uses = {
        {"ew",
         {{1, 4},
          {1, 5},
          {1, 6},
          {1, 7},
          {2, 6},
          {3, 2},
          {3, 4},
          {4, 4},
          {6, 4},
          {7, 7},
          {8, 2},
          {8, 3}}},
        {"se", {{3, 1}, {4, 3}, {6, 7}, {7, 3}, {7, 5}}},
        {"ns", {{2, 1}, {2, 8}, {4, 7}, {5, 7}}},
        {"nw", {{1, 8}, {2, 7}, {6, 8}, {7, 4}}},
        {"sw", {{3, 5}, {3, 8}, {7, 8}, {8, 4}}},
        {"e", {{1, 3}, {8, 1}}},
        {"ewn", {{3, 3}, {7, 6}}},
        {"n", {{1, 1}, {5, 5}}},
        {"ne", {{2, 5}, {6, 3}}},
        {"nse", {{3, 7}}},
        {"nsw", {{6, 5}}},
        {"s", {{8, 6}}},
        {"w", {{4, 5}}},
    };
    std::map<Cell, std::string> table;
    // The whole 8 by 8 grid is filled with "gg" before the listed cells overwrite their entries.
    // In the other order the fill would wipe them out.
    for (int y = 1; y <= 8; ++y)
        for (int x = 1; x <= 8; ++x)
            table[{y, x}] = tailOf("gg");
    for (const auto& [name, cells] : uses)
        for (const Cell& c : cells)
            table[c] = tailOf(name);
    return table;
}

// Row comes before column here as in the expected table, so the two can be compared directly.
// Swapping them would still compile, since both halves are int.
Cell cellOf(const Game& g) {
    return {static_cast<int>(g.vars.mapy.num()), static_cast<int>(g.vars.mapx.num())};
}

// Presses one direction until the screen changes or a step is refused;
// returns the number of presses.
int walkOff(StartedGame& s, Pad d) {
    // Both values are taken before the first press, because a refused step leaves the cell as it
    // was and shows only as a new message. Any message ends the walk, not just one from an edge.
    const Cell from = cellOf(s.g);
    const std::size_t said = s.host.messages.size();
    // Twenty is a bound against an endless loop, not an expected count: the longest crossing is
    // ten presses. The press that changes the screen is counted too, so a successful walk returns
    // at least 1.
    for (int n = 1; n <= 20; ++n) {
        s.press(d);
        if (cellOf(s.g) != from || s.host.messages.size() != said)
            return n;
    }
    // This marks the test as failed but does not stop it. The 0 returned afterwards cannot be
    // mistaken for a real count.
    ADD_FAILURE() << "no screen change going " << padName(d);
    return 0;
}

// Puts the hero on a cell and shows it, as a screen change does.
void standOn(StartedGame& s, Cell c) {
    // Only the cell is set here. The sprite keeps its place, which in a fresh game is Left 2310,
    // Top 1155, and the edge tests count on that for the coordinate that does not move.
    s.g.vars.mapy = c.first;
    s.g.vars.mapx = c.second;
    mapdraw(s.g);
}

// ---- The screen table ------------------------------------------------------

TEST(WorldMap, EveryCellShowsItsScreenWhenWalkedOnto) {
    StartedGame s;
    const std::map<Cell, std::string> expected = expectedScreens();
    std::map<Cell, std::string> seen;
    // The starting cell is recorded by hand because no step of the walk below enters it.
    seen[cellOf(s.g)] = s.g.screen.picture2.tail;
    // Row by row, east then west, one row north at each end.
    for (int row = 1; row <= 8; ++row) {
        // The loop counter is also the current mapy: odd rows are walked from column 1 to 8, even
        // rows from 8 back to 1. The start plus 56 changes along the rows and 7 northward make 64
        // cells.
        const Pad along = row % 2 == 1 ? pad::E : pad::W;
        for (int i = 0; i < 7; ++i) {
            walkOff(s, along);
            seen[cellOf(s.g)] = s.g.screen.picture2.tail;
        }
        // Row 8 is the last, so a further walk north would be refused and leave a message, which
        // the check after the loop forbids.
        if (row < 8) {
            walkOff(s, pad::N);
            seen[cellOf(s.g)] = s.g.screen.picture2.tail;
        }
    }
    EXPECT_TRUE(s.host.messages.empty()) << "no step of the walk leaves the world";
    // This must hold before the lookups below, since seen[cell] quietly adds an empty string for a
    // cell that was not visited.
    ASSERT_EQ(seen.size(), 64u);
    for (const auto& [cell, tail] : expected)
        EXPECT_EQ(seen[cell], tail) << "cell " << cell.first << "," << cell.second;

    // How many cells use each picture.
    std::map<std::string, int> counts;
    for (const auto& [cell, tail] : seen)
        ++counts[tail];
    // The listed pictures cover 41 cells, which leaves 64 - 41 = 23 for "gg". Counting what was
    // seen also guards against a slip in the expected table itself.
    const std::map<std::string, int> expectedCounts = {
        {tailOf("gg"), 23}, {tailOf("ew"), 12}, {tailOf("se"), 5},  {tailOf("ns"), 4},
        {tailOf("nw"), 4},  {tailOf("sw"), 4},  {tailOf("e"), 2},   {tailOf("ewn"), 2},
        {tailOf("n"), 2},   {tailOf("ne"), 2},  {tailOf("nse"), 1}, {tailOf("nsw"), 1},
        {tailOf("s"), 1},   {tailOf("w"), 1},
    };
    EXPECT_EQ(counts, expectedCounts);
    EXPECT_EQ(seen[Cell(5, 5)], seen[Cell(1, 1)]) << "5,5 looks like the start";
}

TEST(WorldMap, EveryDrawReadsTheHeroAndTheScreenAgain) {
    StartedGame s;
    standOn(s, {1, 4});
    // The load numbers are noted after standOn has drawn the cell once, so the next mapdraw
    // repeats a draw of unchanged pictures.
    const std::uint64_t hero = s.g.screen.Picture1.picture.load;
    const std::uint64_t screen = s.g.screen.picture2.load;
    // Reads made by the start and by standOn are dropped, so that the exact list below belongs to
    // one draw alone.
    s.host.reads.clear();
    mapdraw(s.g);
    EXPECT_EQ(s.host.reads, (std::vector<std::string>{std::string(pics::hero1), tailOf("ew")}))
        << "the hero first, then the screen";
    EXPECT_EQ(s.g.screen.Picture1.picture.load, hero) << "unchanged files: the same loads";
    EXPECT_EQ(s.g.screen.picture2.load, screen);

    // 1,4 and 1,5 share a picture: walking across reads it again, and shows
    // it as it is on disk now.
    s.host.decoded[tailOf("ew")] = std::make_shared<test::FakeBitmap>("repainted");
    walkOff(s, pad::E);
    ASSERT_EQ(cellOf(s.g), Cell(1, 5));
    EXPECT_EQ(s.g.screen.picture2.tail, tailOf("ew"));
    // The load number has to rise although the tail is the same. It is what tells a changed
    // picture from an unchanged one when the name cannot.
    EXPECT_GT(s.g.screen.picture2.load, screen);
    EXPECT_EQ(s.g.screen.picture2.bitmap, s.host.decoded[tailOf("ew")]);
}

TEST(WorldMap, AMissingScreenPictureEmptiesTheBoxAndTheGameGoesOn) {
    StartedGame s;
    s.host.missing.insert(tailOf("ns"));
    walkOff(s, pad::N);
    EXPECT_EQ(cellOf(s.g), Cell(2, 1));
    // The tail names the new screen even though its picture could not be read; only the bitmap is
    // null. Code that needs the image must therefore test the bitmap, not the tail.
    EXPECT_EQ(s.g.screen.picture2.tail, tailOf("ns"));
    EXPECT_EQ(s.g.screen.picture2.bitmap, nullptr);
    // The picture of 3,1 is present, so this shows that a failed read does not keep the box empty
    // on later screens.
    walkOff(s, pad::N);
    EXPECT_EQ(cellOf(s.g), Cell(3, 1));
    EXPECT_NE(s.g.screen.picture2.bitmap, nullptr);
}

// ---- The edges of the world ------------------------------------------------

TEST(WorldEdges, AStepOffTheWorldIsTurnedBackWithOneMessage) {
    struct Edge {
        Cell from;
        Pad d;
        const char* message;
        bool vertical;
        int spriteAfter; // Top for north and south, Left for east and west
    };
    // The corners 1,1, 8,1 and 8,8 appear once for each of two directions, so each of their two
    // edges is tried. The sprite places are the ones a successful step would have given: 2730
    // after north, 210 after south or east, 4095 after west.
    const Edge cases[] = {
        {{8, 1}, pad::N, "You can go no further north!", true, 2730},
        {{8, 6}, pad::N, "You can go no further north!", true, 2730},
        {{8, 8}, pad::N, "You can go no further north!", true, 2730},
        {{1, 1}, pad::S, "You can go no further south!", true, 210},
        {{1, 5}, pad::S, "You can go no further south!", true, 210},
        {{1, 8}, pad::E, "You can go no further east!", false, 210},
        {{8, 8}, pad::E, "You can go no further east!", false, 210},
        {{4, 8}, pad::E, "You can go no further east!", false, 210},
        {{1, 1}, pad::W, "You can go no further west!", false, 4095},
        {{8, 1}, pad::W, "You can go no further west!", false, 4095},
        {{5, 1}, pad::W, "You can go no further west!", false, 4095},
    };
    for (const Edge& c : cases) {
        SCOPED_TRACE(std::string(padName(c.d)) + " from " + std::to_string(c.from.first) + "," +
                     std::to_string(c.from.second));
        StartedGame s;
        standOn(s, c.from);
        const std::string screen = s.g.screen.picture2.tail;
        // Walk up to the edge; the last press is the one turned back.
        int presses = 0;
        std::uint64_t loadBefore = 0;
        std::size_t readsInBox = 0;
        Var frameBefore;
        // From the sprite's starting place the refused press is the third going north, the fourth
        // south, the fifth east and the sixth west. The limit of 20 only stops a walk that never
        // meets the edge.
        while (s.host.messages.empty() && presses < 20) {
            // The load, the frame and the list of reads are taken afresh before every press. When
            // the loop ends they therefore describe the moment just before the refused one.
            loadBefore = s.g.screen.picture2.load;
            frameBefore = s.g.vars.walkframe;
            s.host.reads.clear();
            int open = 0;
            // The handler is set again for each press because it refers to that press's own
            // counter, open. It runs while the step is still in progress, which lets it see the
            // state between the refusal and the redraw.
            s.host.onMessage = [&](const std::string&) {
                ++open;
                readsInBox = s.host.reads.size();
                // While the box is open the coordinate is already back and
                // the screen has not been touched.
                EXPECT_EQ(cellOf(s.g), c.from);
                EXPECT_EQ(s.g.screen.picture2.load, loadBefore);
                EXPECT_EQ(s.g.screen.picture2.tail, screen);
            };
            s.press(c.d);
            ++presses;
            ASSERT_EQ(cellOf(s.g), c.from) << "the step stays on the same screen";
            EXPECT_LE(open, 1);
        }
        ASSERT_EQ(s.host.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(s.g.screen.picture2.tail, screen);
        EXPECT_EQ(s.g.screen.picture2.load, loadBefore) << "the same screen, unchanged";
        // The search skips the reads already made when the box opened. Finding the screen's name
        // anywhere in the list would not prove that it was read after the message.
        EXPECT_NE(std::find(s.host.reads.begin() + static_cast<std::ptrdiff_t>(readsInBox),
                            s.host.reads.end(), screen),
                  s.host.reads.end())
            << "the same screen is drawn again after the box";
        EXPECT_EQ(s.g.vars.walkframe, frameBefore == 1 ? 2 : 1) << "the frame still flips";
        const Sprite& hero = s.g.screen.Picture1;
        EXPECT_EQ(c.vertical ? hero.top : hero.left, c.spriteAfter)
            << "the sprite stays at the opposite side";
        // The coordinate across the direction of walking is untouched by the refusal: Left stays
        // 2310 for north and south, Top stays 1155 for east and west.
        EXPECT_EQ(c.vertical ? hero.left : hero.top, c.vertical ? 2310 : 1155);
        // Text1 holds the row and Text2 the column, and both must show the cell after it was put
        // back, not the one outside the world.
        EXPECT_EQ(s.g.screen.Text1.text, std::to_string(c.from.first));
        EXPECT_EQ(s.g.screen.Text2.text, std::to_string(c.from.second));
        EXPECT_EQ(s.g.vars.encroll, 1) << "the encounter is still rolled";
    }
}

// ---- Walking ---------------------------------------------------------------

TEST(Walking, FirstPressesFromTheStart) {
    struct Case {
        Pad d;
        std::vector<int> places; // the moving coordinate after each press on the first screen
        Cell cellAfter;
        int placeAfter;
        const char* message; // of the press that leaves the screen, if refused
    };
    // A step is 420. Going south from Top 1155 gives 1575, 1995 and 2415; the next would be 2835,
    // past the limit of 2800, so the sprite goes to 210 and, as row 1 has nothing to the south,
    // the message comes.
    const Case cases[] = {
        {pad::N, {735, 315}, {2, 1}, 2730, nullptr},
        {pad::E, {2730, 3150, 3570, 3990}, {1, 2}, 210, nullptr},
        {pad::S, {1575, 1995, 2415}, {1, 1}, 210, "You can go no further south!"},
        {pad::W, {1890, 1470, 1050, 630, 210}, {1, 1}, 4095, "You can go no further west!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(padName(c.d));
        StartedGame s;
        const bool vertical = c.d == pad::N || c.d == pad::S;
        // The lambdas read the sprite anew at each call, so moving() follows the presses, while
        // stillBefore keeps the value from before them.
        auto moving = [&] { return vertical ? s.g.screen.Picture1.top : s.g.screen.Picture1.left; };
        auto still = [&] { return vertical ? s.g.screen.Picture1.left : s.g.screen.Picture1.top; };
        const int stillBefore = still();
        for (int expected : c.places) {
            s.press(c.d);
            EXPECT_EQ(moving(), expected);
            EXPECT_EQ(cellOf(s.g), Cell(1, 1));
        }
        // One press more than the listed places: this is the one that leaves the screen or is
        // refused.
        s.press(c.d);
        EXPECT_EQ(cellOf(s.g), c.cellAfter);
        EXPECT_EQ(moving(), c.placeAfter);
        EXPECT_EQ(still(), stillBefore);
        if (c.message)
            EXPECT_EQ(s.host.messages, std::vector<std::string>{c.message});
        else
            EXPECT_TRUE(s.host.messages.empty());
        EXPECT_EQ(s.g.screen.Picture1.picture.tail, pics::hero1);
    }
}

// The edge tests are strict, and the south one is 2800 rather than the
// entry place 2730 (the sprite is put on the boundary by hand; walking
// never stops there).
TEST(Walking, TheSpriteMayStandOnTheEdgeLines) {
    struct Case {
        Pad d;
        // A pointer to member lets one table cover both axes; only the chosen coordinate is set by
        // hand, the other stays where the game put it.
        int Sprite::*axis;
        int from, to;
    };
    // Each press ends exactly on a limit or on an entry place: 630 - 420 = 210, 2380 + 420 = 2800,
    // 3675 + 420 = 4095. A test with "or equal" at a limit would change the screen here.
    const Case cases[] = {
        {pad::N, &Sprite::top, 630, 210},    {pad::S, &Sprite::top, 2380, 2800},
        {pad::S, &Sprite::top, 2310, 2730},  {pad::W, &Sprite::left, 630, 210},
        {pad::E, &Sprite::left, 3675, 4095},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(padName(c.d)) + " from " + std::to_string(c.from));
        StartedGame s;
        s.g.screen.Picture1.*c.axis = c.from;
        s.press(c.d);
        EXPECT_EQ(s.g.screen.Picture1.*c.axis, c.to);
        EXPECT_EQ(cellOf(s.g), Cell(1, 1));
        EXPECT_TRUE(s.host.messages.empty());
    }
}

TEST(Walking, TheSpriteOnlyEverStandsOnTheReachablePlaces) {
    // Steps of 420 keep the sprite on a fixed grid until a screen change moves it to another. The
    // start gives Tops 315 to 2415; entry at 210 or 2730 gives 210 to 2730. Lefts run 210 to 3990
    // from the start or after going east, and 315 to 4095 after going west.
    std::set<int> topsAtStart, tops, lefts, leftsAfterWest;
    for (int k = 0; k < 6; ++k)
        topsAtStart.insert(315 + 420 * k);
    for (int k = 0; k < 7; ++k)
        tops.insert(210 + 420 * k);
    for (int k = 0; k < 10; ++k) {
        lefts.insert(210 + 420 * k);
        leftsAfterWest.insert(315 + 420 * k);
    }

    StartedGame s;
    bool verticalChange = false;
    bool westward = false;
    unsigned seed = 12345;
    for (int i = 0; i < 4000; ++i) {
        // The fixed seed makes every run the same, so the press number in a failure can be found
        // again. Unsigned overflow wraps by definition. The direction comes from the upper bits
        // because the lowest bits of such a generator repeat after a few values.
        seed = seed * 1103515245u + 12345u;
        const Pad d = pad::all[(seed >> 16) % 4];
        const Cell before = cellOf(s.g);
        const std::size_t said = s.host.messages.size();
        s.press(d);
        // A refused step counts as a change too, since it also puts the sprite at the opposite
        // side and so onto the other grid.
        const bool changed = cellOf(s.g) != before || s.host.messages.size() != said;
        if (changed && (d == pad::N || d == pad::S))
            verticalChange = true;
        // Only the latest change east or west matters, so this flag can go back and forth. The
        // vertical one stays set, because both entry Tops lie on the same grid.
        if (changed && d == pad::E)
            westward = false;
        if (changed && d == pad::W)
            westward = true;

        const Sprite& hero = s.g.screen.Picture1;
        // The sets are chosen after the flags are updated, because the press just made may already
        // have moved the sprite to its new grid.
        const std::set<int>& topSet = verticalChange ? tops : topsAtStart;
        const std::set<int>& leftSet = westward ? leftsAfterWest : lefts;
        ASSERT_TRUE(topSet.count(hero.top)) << "press " << i << ": Top " << hero.top;
        ASSERT_TRUE(leftSet.count(hero.left)) << "press " << i << ": Left " << hero.left;
        ASSERT_GE(s.g.vars.mapy.num(), 1);
        ASSERT_LE(s.g.vars.mapy.num(), 8);
        ASSERT_GE(s.g.vars.mapx.num(), 1);
        ASSERT_LE(s.g.vars.mapx.num(), 8);
    }
    // Without a vertical change and at least one refusal, the loop could pass while checking
    // little, so the walk has to prove that it met both.
    EXPECT_TRUE(verticalChange);
    EXPECT_FALSE(s.host.messages.empty()) << "the walk met the edges";
}

TEST(Walking, CrossingAScreenTakesSevenPressesUpOrDownAndTenAcross) {
    struct Case {
        Pad d;
        int presses;
        Cell next;
    };
    const Case cases[] = {
        {pad::N, 7, {7, 4}}, {pad::S, 7, {1, 4}}, {pad::E, 10, {4, 7}}, {pad::W, 10, {4, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(padName(c.d));
        StartedGame s;
        standOn(s, {4, 4});
        // This first walk starts in the middle of the screen and is shorter, so its count is not
        // checked. Going north, for example, takes 3 presses from Top 1155, but 7 from the entry
        // at 2730: six steps reach 210 and the seventh leaves.
        walkOff(s, c.d); // onto the entry place of the next screen
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(walkOff(s, c.d), c.presses);
        EXPECT_EQ(cellOf(s.g), c.next);
        // The walk back starts from an entry place and goes towards a cell inside the world, so it
        // must not bring a message either.
        walkOff(s, c.d == pad::N   ? pad::S
                   : c.d == pad::S ? pad::N
                   : c.d == pad::E ? pad::W
                                   : pad::E);
        EXPECT_TRUE(s.host.messages.empty());
    }
}

TEST(Walking, APressBackRightAfterAScreenChangeChangesBackAtOnce) {
    struct Case {
        Pad there, back;
        int entry;      // the sprite's place after the first change
        int placeAfter; // after the press back
    };
    // The entry place lies within one step of the limit behind it. After north the sprite is at
    // 2730, and one press south would give 3150, past 2800, so the old screen returns with the
    // sprite at 210.
    const Case cases[] = {
        {pad::N, pad::S, 2730, 210},
        {pad::S, pad::N, 210, 2730},
        {pad::E, pad::W, 210, 4095},
        {pad::W, pad::E, 4095, 210},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(padName(c.there));
        StartedGame s;
        standOn(s, {4, 4});
        walkOff(s, c.there);
        const bool vertical = c.there == pad::N || c.there == pad::S;
        const Sprite& hero = s.g.screen.Picture1;
        EXPECT_EQ(vertical ? hero.top : hero.left, c.entry);
        ASSERT_NE(cellOf(s.g), Cell(4, 4));
        s.press(c.back);
        EXPECT_EQ(cellOf(s.g), Cell(4, 4)) << "one press goes back";
        EXPECT_EQ(vertical ? hero.top : hero.left, c.placeAfter);
    }
}

TEST(Walking, EveryPressFlipsTheWalkFrame) {
    struct Case {
        Var before;
        std::vector<int> after; // over successive presses
    };
    // The rule is that 1 becomes 2 and anything else becomes 1, including an empty Var, zero, a
    // negative number and values outside the pair. From the second press on, the frame alternates.
    const Case cases[] = {
        {Var(1), {2, 1, 2}}, {Var(2), {1, 2, 1}}, {Var(), {1, 2, 1}}, {Var(0), {1, 2}},
        {Var(3), {1, 2}},    {Var(7), {1, 2}},    {Var(-1), {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::show(c.before));
        StartedGame s;
        s.g.vars.walkframe = c.before;
        for (int expected : c.after) {
            s.press(pad::S); // south of the start: also the refused step
            EXPECT_EQ(s.g.vars.walkframe, expected);
        }
    }
}

TEST(Walking, AFlightRollInTheWalkFrameIsFlippedByTheNextPress) {
    struct Case {
        long long roll; // of the flight, 0..7
        bool fled;
        int afterPress;
    };
    // The flight and the walk share walkframe, so a roll stays behind as a frame number. Rolls 5
    // and 7 get away here, while 0, 1 and 2 do not, and only roll 1 is followed by frame 2.
    const Case cases[] = {{1, false, 2}, {0, false, 1}, {2, false, 1}, {5, true, 1}, {7, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.roll);
        StartedGame s;
        s.fightNow(1, 1);
        // The roll counts from 0 and rollOf is asked for one more: for roll 5 it is rollOf(6, 8),
        // and walkframe then holds 5.
        s.host.draws.push_back(rollOf(c.roll + 1, 8));
        test::click(s.g, "run away");
        ASSERT_EQ(s.g.vars.walkframe, c.roll);
        ASSERT_EQ(s.g.screen.Frame4, !c.fled);
        // The tick picks the hero's picture from the leftover roll before any press has put it
        // right: 1 shows hero1, every other roll in the table hero2.
        Timer1_Timer(s.g);
        EXPECT_EQ(s.g.screen.Picture1.picture.tail, c.roll == 1 ? pics::hero1 : pics::hero2);
        s.press(pad::N);
        EXPECT_EQ(s.g.vars.walkframe, c.afterPress);
    }
}

// The same presses give the same steps, screens and messages whatever panel
// is shown over the world view.
TEST(Walking, ThePadWorksTheSameInBattleAndWithTheItemsOpen) {
    struct Step {
        int left, top;
        Cell cell;
        std::size_t messages;
        bool operator==(const Step&) const = default;
    };
    // The sixth press west is refused and leaves the sprite at Left 4095. The third north enters
    // 2,1, the press east passes the limit at once into 2,2, and the first south drops back to
    // 1,2, where the last three stay.
    const std::vector<Pad> script = {pad::W, pad::W, pad::W, pad::W, pad::W, pad::W, pad::N,
                                     pad::N, pad::N, pad::E, pad::S, pad::S, pad::S, pad::S};
    auto run = [&](bool battle, bool items) {
        StartedGame s;
        if (battle)
            s.fightNow(1, 2);
        if (items)
            test::click(s.g, "open the items");
        // A battle's opening message is dropped, so that the message counts in the steps start
        // from zero in every run.
        s.host.messages.clear();
        std::vector<Step> steps;
        for (Pad d : script) {
            s.press(d);
            steps.push_back({s.g.screen.Picture1.left, s.g.screen.Picture1.top, cellOf(s.g),
                             s.host.messages.size()});
        }
        // The panels must still be as they were set up. If a step had closed one, the runs would
        // agree without testing the pad under it.
        EXPECT_EQ(s.g.screen.Frame4, battle);
        EXPECT_EQ(s.g.screen.Frame5, items);
        return std::make_pair(steps, s.host.messages);
    };
    const auto plain = run(false, false);
    EXPECT_EQ(plain.second, (std::vector<std::string>{"You can go no further west!"}));
    EXPECT_EQ(plain.first.back().cell, Cell(1, 2));
    EXPECT_TRUE(plain.first == run(true, false).first);
    EXPECT_EQ(plain.second, run(true, false).second);
    EXPECT_TRUE(plain.first == run(false, true).first);
    EXPECT_TRUE(plain.first == run(true, true).first);
    EXPECT_EQ(plain.second, run(true, true).second);
}

TEST(Walking, ANewGameTakesTheHeroHomeButLeavesTheSpriteWhereItStands) {
    StartedGame s;
    // Four presses reach Left 3990 and the fifth enters 1,2 at Left 210. The press north then
    // moves Top off its starting value, so a new game that reset the sprite would be noticed on
    // both axes.
    for (int i = 0; i < 5; ++i)
        s.press(pad::E);
    s.press(pad::N);
    ASSERT_EQ(cellOf(s.g), Cell(1, 2));
    // This is a copy, not a reference; a reference would follow the sprite and make the
    // comparisons below true whatever the new game did.
    const Sprite before = s.g.screen.Picture1;
    newgame_Click(s.g);
    EXPECT_EQ(cellOf(s.g), Cell(1, 1));
    EXPECT_EQ(s.g.screen.picture2.tail, tailOf("n"));
    EXPECT_EQ(s.g.screen.Picture1.left, before.left);
    EXPECT_EQ(s.g.screen.Picture1.top, before.top);
    // At Left 210 one press west leaves the screen, and the first screen has
    // nothing to the west.
    EXPECT_EQ(s.g.screen.Picture1.left, 210);
    s.press(pad::W);
    EXPECT_EQ(s.host.messages, std::vector<std::string>{"You can go no further west!"});
}

} // namespace
} // namespace tarvokia
