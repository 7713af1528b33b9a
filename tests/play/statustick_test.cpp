// SPDX-License-Identifier: GPL-3.0-or-later
// The status tick: the rules that hold at all times, and the status panel.
#include "battle/combat.h"
#include "core/picturenames.h"
#include "items/items.h"
#include "play/devcontrols.h"
#include "play/newgame.h"
#include "play/startup.h"
#include "play/statustick.h"
#include "support/new_game_values.h"
#include "support/started_game.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tarvokia {
namespace {

using test::show;
using test::StartedGame;

// Only frame 1 selects hero1; empty, 0, 2 and numbers outside the two frames all fall to hero2.
// The file is read anew at each tick, but its load number rises only when the decoded picture
// differs, so a load number that stays put means nothing changed.
TEST(StatusTick, ReadsTheWalkingPictureOfTheFrameOnEveryTick) {
    struct Case {
        Var walkframe;
        std::string_view tail;
    };
    const Case cases[] = {
        {Var(), pics::hero2},  {Var(1), pics::hero1}, {Var(2), pics::hero2},
        {Var(0), pics::hero2}, {Var(5), pics::hero2}, {Var(7), pics::hero2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(c.walkframe));
        StartedGame s;
        s.g.vars.walkframe = c.walkframe;
        Timer1_Timer(s.g);
        // The first tick may switch pictures, because start-up showed frame 1. The load number is
        // therefore taken after it, as the base for the ticks that follow.
        const std::uint64_t first = s.g.screen.Picture1.picture.load;
        for (int i = 0; i < 3; ++i) {
            // Clearing the list before each tick lets the check below prove exactly one read per
            // tick.
            s.host.reads.clear();
            Timer1_Timer(s.g);
            EXPECT_EQ(s.g.screen.Picture1.picture.tail, c.tail);
            EXPECT_EQ(s.host.reads, std::vector<std::string>{std::string(c.tail)});
            EXPECT_EQ(s.g.screen.Picture1.picture.load, first)
                << "the file is unchanged: the same load";
        }
        // The file changed on disk: the next tick shows it as a new load.
        s.host.decoded[std::string(c.tail)] = std::make_shared<test::FakeBitmap>("changed");
        Timer1_Timer(s.g);
        EXPECT_GT(s.g.screen.Picture1.picture.load, first);
        EXPECT_EQ(s.g.screen.Picture1.picture.bitmap, s.host.decoded[std::string(c.tail)]);
    }
}

// The order inside a tick is level-up, then the cut to maxhp, then the labels. With hp 50 and exp
// 101 the level-up raises maxhp from 40 to 47 and leaves exp at 1, so hp is cut to 47. Cutting
// before the level-up would give 40, and writing the labels first would show 50.
TEST(StatusTick, LabelsShowTheValuesAfterTheRules) {
    struct Case {
        const char* what;
        i16 hp, maxhp, exp, gold, mp;
        const char *l5, *l8, *l13, *l17, *l15, *l6;
    };
    const Case cases[] = {
        {"hp above maxhp is cut back before it is shown", 60, 40, 0, 100, 20, "40", "40", "1", "0",
         "100", "20"},
        {"the ceiling is the maxhp that the level-up just raised", 50, 40, 101, 100, 20, "47", "47",
         "2", "1", "100", "20"},
        {"hp at maxhp stays", 40, 40, 100, 100, 20, "40", "40", "1", "100", "100", "20"},
        {"negative numbers keep their sign", -3, 40, -20, -5, -7, "-3", "40", "1", "-20", "-5",
         "-7"},
        {"mp above maxmp is not cut back", 40, 40, 0, 32767, 99, "40", "40", "1", "0", "32767",
         "99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartedGame s;
        Player& p = s.g.player;
        p.hp = c.hp;
        p.maxhp = c.maxhp;
        p.exp = c.exp;
        p.gold = c.gold;
        p.mp = c.mp;
        // Only the case with exp 101 passes the threshold and uses these draws; the others leave
        // them untouched.
        s.host.draws = {0.0, 0.0}; // aim and attack of a level-up
        Timer1_Timer(s.g);
        const Screen& sc = s.g.screen;
        EXPECT_EQ(sc.Label5, c.l5);
        EXPECT_EQ(sc.Label8, c.l8);
        EXPECT_EQ(sc.Label13, c.l13);
        EXPECT_EQ(sc.Label17, c.l17);
        EXPECT_EQ(sc.Label15, c.l15);
        EXPECT_EQ(sc.Label6, c.l6);
        // p refers to the live player, so these two lines compare the labels with the values after
        // the tick. The cut must reach hp itself and not just its label.
        EXPECT_EQ(sc.Label9, dec(p.maxmp));
        EXPECT_EQ(sc.Label5, dec(p.hp));
    }
}

// The threshold must be passed, not merely reached: 100 stays at level 1 for any number of ticks,
// while 101 would rise and leave 1.
TEST(StatusTick, ExperienceEqualToTheThresholdChangesNothing) {
    StartedGame s;
    s.g.player.exp = 100;
    const Player before = s.g.player;
    for (int i = 0; i < 50; ++i)
        Timer1_Timer(s.g);
    EXPECT_EQ(s.g.player, before);
    EXPECT_EQ(s.g.screen.Label17, "100");
    EXPECT_EQ(s.g.screen.Label13, "1");
    EXPECT_EQ(s.host.trace, "") << "no level-up, no draw";
    // carryexp was empty after start-up and must still be, as a sign that no part of a level-up
    // ran.
    EXPECT_TRUE(s.g.vars.carryexp.empty());
}

// A tick takes off 100 at most once. From 350 the ticks leave 250, 150 and 50 at levels 2, 3 and
// 4, and after that nothing moves, since 50 is below the threshold. The threshold itself stays at
// 100 from level to level.
TEST(StatusTick, ASurplusOfSeveralLevelsIsWorkedOffOneLevelPerTick) {
    struct Case {
        i16 exp;
        std::vector<int> expPerTick; // exp after each tick
    };
    const Case cases[] = {
        {147, {47, 47}},
        {101, {1, 1}},
        {350, {250, 150, 50, 50, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exp);
        StartedGame s;
        s.g.player.exp = c.exp;
        int level = 1;
        for (int expAfter : c.expPerTick) {
            // This has to be read before the tick, which lowers exp.
            const bool rises = s.g.player.exp > 100;
            Timer1_Timer(s.g);
            if (rises)
                ++level;
            EXPECT_EQ(s.g.player.exp, expAfter);
            EXPECT_EQ(s.g.player.lvl, level);
            EXPECT_EQ(s.g.screen.Label17, dec(expAfter));
            EXPECT_EQ(s.g.screen.Label13, dec(level));
        }
    }
}

// Only the value 2 stops Timer6. Empty, 0, 1 and 3 leave it running, so the rule is a test for
// exactly 2 and not for any value above 1.
TEST(StatusTick, PoisonCuredStopsThePoisonTimerForGood) {
    struct Case {
        Var poison;
        bool stops;
    };
    const Case cases[] = {
        {Var(), false}, {Var(0), false}, {Var(1), false}, {Var(3), false}, {Var(2), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(show(c.poison));
        StartedGame s;
        s.g.vars.poison = c.poison;
        Timer1_Timer(s.g);
        EXPECT_EQ(s.g.screen.Timer6.running, !c.stops);
    }

    // Once stopped, nothing starts it again: not poison, not a new game.
    StartedGame s;
    test::SimClock clock(s.g.screen, test::gameTimers(s.g));
    s.g.vars.poison = 2;
    clock.advance(2);
    ASSERT_FALSE(s.g.screen.Timer6.running);
    s.g.vars.poison = 1;
    newgame_Click(s.g);
    // 20000 units would hold two firings of a running Timer6, at 9000 and 18000, so a count of 0
    // really means that it stayed stopped.
    clock.advance(20000);
    EXPECT_EQ(clock.fired(6), 0u);
    EXPECT_FALSE(s.g.screen.Timer6.running);
    EXPECT_EQ(s.g.player.hp, 40);
}

// The defeat depends on hp alone and is repeated for as long as hp is not above 0. Each pass gives
// the turn back to 1, hides Frame4 and stops Timer2 and Timer3, while inbattle, hp and Timer4 are
// left as they are.
TEST(StatusTick, AFallenHeroRunsTheDefeatOnEveryTick) {
    StartedGame s;
    s.g.player.hp = 0;
    s.g.vars.inbattle = 2;
    for (int i = 0; i < 3; ++i) {
        // Whatever a battle left behind is closed again by the next tick.
        s.g.vars.turn = 2;
        // The battle state is set up again in each pass. Otherwise the second and third tick would
        // find everything closed already and prove nothing.
        s.g.screen.Frame4 = true;
        s.g.screen.Timer2.running = true;
        s.g.screen.Timer3.running = true;
        Timer1_Timer(s.g);
        EXPECT_EQ(s.g.vars.turn, 1);
        EXPECT_FALSE(s.g.screen.Frame4);
        EXPECT_FALSE(s.g.screen.Timer2.running);
        EXPECT_FALSE(s.g.screen.Timer3.running);
        EXPECT_TRUE(s.g.screen.Timer4.running);
        EXPECT_EQ(s.g.vars.inbattle, 2);
        EXPECT_EQ(s.g.player.hp, 0);
        EXPECT_EQ(s.g.screen.Label5, "0");
    }
    EXPECT_TRUE(s.host.messages.empty()) << "a defeat shows nothing";
}

} // namespace
} // namespace tarvokia
