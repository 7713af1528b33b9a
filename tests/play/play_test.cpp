// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up, the new game, closing, the status tick and the test buttons.
#include "battle/combat.h"
#include "core/pictures.h"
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

using test::Pad;
namespace pad = test::pad;
using test::rollOf;
using test::show;
using test::StartedGame;

// Exercises the game from construction to closing through its own handlers and reads the outcome
// from the player, items, variables and screen. Apart from the checks on bare variables and on
// construction, the tests put their state into a StartedGame, then call a handler directly or
// advance a simulated clock that fires the timers when due. The status tick is the meeting point:
// it applies level-ups, the hit point ceiling, defeat and cured poison and fills the status
// labels, so these wait for it after a click. Names, random draws and pictures come from a
// scripted host.
std::vector<std::pair<std::string, std::string>> varsOf(const GameVars& v) {
    std::vector<std::pair<std::string, std::string>> named;
    // Text instead of values lets whole states be compared and printed by name, and it keeps empty
    // apart from 0, which == on Var does not.
    eachVar(v, [&](const char* name, const Var& x) { named.emplace_back(name, show(x)); });
    return named;
}

// The rules compare an empty variable as 0; the checks that compare a whole
// state tell the two apart.
TEST(GameVariables, EmptyEqualsZeroForTheRulesButIsNotIdentical) {
    // The column equal is what == must give in both directions, same is what identical must give;
    // they part only where one side is empty and the other 0.
    struct Case {
        Var a, b;
        bool equal, same;
    };
    const Case cases[] = {
        {Var(), Var(), true, true},     {Var(), Var(0), true, false},
        {Var(0), Var(0), true, true},   {Var(), Var(1), false, false},
        {Var(-1), Var(), false, false}, {Var(40000), Var(40000), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(c.a) + " and " + show(c.b));
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.b == c.a, c.equal);
        EXPECT_EQ(identical(c.a, c.b), c.same);
    }
    EXPECT_TRUE(Var() == 0);
    EXPECT_FALSE(Var() == 1);

    GameVars a, b;
    // An explicit 0 against an empty variable: equal for the rules, yet firstDifference names it,
    // so it works with the strict comparison.
    b.poison = 0;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(identical(a, b));
    EXPECT_EQ(firstDifference(a, b), "poison");
    // Emptying poison removes the first difference. Now mapx and turn both differ, and mapx must
    // be reported since it comes earlier in the order of the variables.
    b.poison.clear();
    b.mapx = 0;
    b.turn = 0;
    EXPECT_EQ(firstDifference(a, b), "mapx") << "the first in their order";
    EXPECT_TRUE(identical(a, a));
}

// One expected timer state. The pointer to member lets a row be applied to whichever Screen a test
// has, and name only labels a failure.
struct TimerCase {
    const char* name;
    TimerState Screen::*timer;
    int interval;
    bool running;
};

// ---- Start-up --------------------------------------------------------------

TEST(Startup, TheWindowIsCreatedWithZerosAndTimersWithoutIntervals) {
    // No start-up call is made on this game, so the checks see construction alone.
    test::ScriptedHost host;
    Game g(host);
    EXPECT_EQ(g.player, Player{});
    EXPECT_EQ(g.items, Items{});
    EXPECT_EQ(g.monster, Monster{});
    for (const auto& [name, value] : varsOf(g.vars))
        EXPECT_EQ(value, "empty") << name;
    // At creation all six timers run; only Timer5 and Timer6 have an interval, and start-up later
    // raises Timer5 from 1 to 5.
    const TimerCase created[] = {
        {"Timer1", &Screen::Timer1, 0, true}, {"Timer2", &Screen::Timer2, 0, true},
        {"Timer3", &Screen::Timer3, 0, true}, {"Timer4", &Screen::Timer4, 0, true},
        {"Timer5", &Screen::Timer5, 1, true}, {"Timer6", &Screen::Timer6, 9000, true},
    };
    for (const TimerCase& c : created) {
        EXPECT_EQ((g.screen.*c.timer).interval, c.interval) << c.name;
        EXPECT_EQ((g.screen.*c.timer).running, c.running) << c.name;
    }
}

TEST(Startup, GivesTheNewGameValuesWithoutAskingForAName) {
    StartedGame s;
    EXPECT_EQ(s.g.player, test::newGamePlayer());
    EXPECT_EQ(s.g.player.name, "");
    EXPECT_EQ(s.g.player.sparetext, "");
    EXPECT_EQ(s.g.items, test::newGameItems());
    EXPECT_EQ(s.g.monster, Monster{});
    EXPECT_TRUE(s.host.prompts.empty());
    EXPECT_TRUE(s.host.messages.empty());
    EXPECT_EQ(s.host.trace, "") << "start-up rolls nothing";
}

TEST(Startup, GameVariablesAreEmptyButTheWalkFrameAndThePosition) {
    StartedGame s;
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"mapy", "1"},          {"mapx", "1"},         {"walkframe", "1"},  {"inbattle", "empty"},
        {"encroll", "empty"},   {"hitrange", "empty"}, {"damage", "empty"}, {"montype", "empty"},
        {"firstroll", "empty"}, {"carryexp", "empty"}, {"turn", "empty"},   {"hitroll", "empty"},
        {"poison", "empty"},
    };
    EXPECT_EQ(varsOf(s.g.vars), expected);
}

TEST(Startup, TimersGetTheirIntervalsAndTheBattleTimersStop) {
    StartedGame s;
    const TimerCase cases[] = {
        {"Timer1", &Screen::Timer1, 2, true},  {"Timer2", &Screen::Timer2, 10, false},
        {"Timer3", &Screen::Timer3, 5, false}, {"Timer4", &Screen::Timer4, 1, true},
        {"Timer5", &Screen::Timer5, 5, true},  {"Timer6", &Screen::Timer6, 9000, true},
    };
    for (const TimerCase& c : cases) {
        EXPECT_EQ((s.g.screen.*c.timer).interval, c.interval) << c.name;
        EXPECT_EQ((s.g.screen.*c.timer).running, c.running) << c.name;
    }
}

TEST(Startup, ShowsTheFirstScreenAndTheHeroWithThePanelsHidden) {
    StartedGame s;
    const Screen& sc = s.g.screen;
    EXPECT_FALSE(sc.Frame4);
    EXPECT_FALSE(sc.Frame5);
    EXPECT_EQ(sc.picture2.tail, "\\bmp\\n.bmp");
    EXPECT_NE(sc.picture2.bitmap, nullptr);
    EXPECT_EQ(sc.Picture1.picture.tail, "\\bmp\\yorlf1.bmp");
    EXPECT_EQ(sc.Picture1.left, 2310);
    EXPECT_EQ(sc.Picture1.top, 1155);
    EXPECT_TRUE(sc.Command7);
    EXPECT_TRUE(sc.Command12);
    EXPECT_EQ(sc.Text1.text, "");
    EXPECT_EQ(sc.Text1.writes, 0u);
    EXPECT_EQ(sc.Text2.text, "");
    EXPECT_EQ(sc.Text2.writes, 0u);
}

TEST(Startup, StatusCaptionsStayOnlyUntilTheFirstStatusTick) {
    StartedGame s;
    // The timers for the battle picture, the status and the item counts have intervals of 1, 2 and
    // 5, so steps 1, 2 and 5 of this clock each bring one new group of changes.
    test::SimClock clock(s.g.screen, test::gameTimers(s.g));
    clock.advance(1); // only the battle picture timer is due
    EXPECT_EQ(s.g.screen.Label5, "$HP$");
    EXPECT_EQ(s.g.screen.Label11, "$name$");
    EXPECT_EQ(s.g.screen.Label17, "$exp");
    EXPECT_FALSE(s.g.screen.Command7) << "no battle: the Attack button is disabled";
    clock.advance(1);
    const Screen& sc = s.g.screen;
    EXPECT_EQ(sc.Label5, "40");
    EXPECT_EQ(sc.Label6, "20");
    EXPECT_EQ(sc.Label8, "40");
    EXPECT_EQ(sc.Label9, "20");
    EXPECT_EQ(sc.Label13, "1");
    EXPECT_EQ(sc.Label11, "");
    EXPECT_EQ(sc.Label15, "100");
    EXPECT_EQ(sc.Label17, "0");
    // The item counts wait for their own timer.
    EXPECT_EQ(sc.Label26, "$amount");
    clock.advance(3);
    EXPECT_EQ(sc.Label26, "2");
}

TEST(Closing, ExitAndQuitCloseTheWindowAndChangeNothing) {
    for (auto close : {&Command5_Click, &Quit_Click}) {
        StartedGame s;
        // A battle is opened first, which leaves exactly one message; a closing handler that asked
        // for confirmation would raise that count or fill the prompts.
        s.fightNow(1, 3);
        const Player before = s.g.player;
        close(s.g);
        EXPECT_EQ(s.host.closes, 1);
        EXPECT_EQ(s.g.player, before);
        EXPECT_EQ(s.host.messages.size(), 1u) << "only the attack; closing asks nothing";
        EXPECT_TRUE(s.host.prompts.empty());
    }
}

// ---- New game --------------------------------------------------------------

TEST(NewGame, RestoresTheDefaultsAndTakesTheNameAsTyped) {
    const std::string longName(300, 'x');
    struct Case {
        const char* what;
        bool answered;
        std::string answer;
    };
    // In the cancelled row the answer column is only the expectation, as nothing is queued for the
    // host. Both it and the empty answer must wipe the old name.
    const Case cases[] = {
        {"cancelled", false, ""},
        {"empty answer", true, ""},
        {"a name", true, "Ombrelin"},
        {"a long name", true, longName + "yz"},
        {"letters beyond ASCII", true, "\xc3\x85sa \xe2\x82\xac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartedGame s;
        Player& p = s.g.player;
        p.name = "old";
        p.hp = 3;
        p.maxhp = 99;
        p.gold = 777;
        p.lvl = 9;
        p.aim = 44;
        p.nextexp = 50;
        s.g.items.herb = 0;
        s.g.items.either = 6;
        s.g.vars.mapy = 5;
        s.g.vars.mapx = 7;
        if (c.answered)
            s.host.answers.push_back(c.answer);
        newgame_Click(s.g);
        ASSERT_EQ(s.host.prompts, std::vector<std::string>{"Enter your players name now."});
        // p refers to the live player, so it already holds the state after the click; the expected
        // one differs from the defaults by the name alone.
        Player expected = test::newGamePlayer();
        expected.name = c.answer;
        EXPECT_EQ(p, expected);
        EXPECT_EQ(s.g.items, test::newGameItems());
        EXPECT_EQ(s.g.vars.mapy, 1);
        EXPECT_EQ(s.g.vars.mapx, 1);
        EXPECT_EQ(s.g.screen.picture2.tail, "\\bmp\\n.bmp");
        EXPECT_TRUE(s.host.messages.empty());
        // The status tick shows the name whole.
        Timer1_Timer(s.g);
        EXPECT_EQ(s.g.screen.Label11, c.answer);
        EXPECT_EQ(s.g.screen.Label5, "40");
    }
}

TEST(NewGame, DefaultsAreInPlaceWhileTheNameIsAsked) {
    StartedGame s;
    s.g.player.name = "Old";
    s.g.player.hp = 1;
    s.g.vars.mapy = 3;
    bool asked = false;
    // Checks inside the prompt see the game half way through the click: hp, map position and
    // picture are reset already, while the name changes only once the prompt returns.
    s.host.onPrompt = [&](const std::string&) {
        asked = true;
        EXPECT_EQ(s.g.player.hp, 40);
        EXPECT_EQ(s.g.vars.mapy, 1);
        EXPECT_EQ(s.g.screen.picture2.tail, "\\bmp\\n.bmp");
        EXPECT_EQ(s.g.player.name, "Old");
    };
    s.host.answers.emplace_back("Ann");
    newgame_Click(s.g);
    EXPECT_TRUE(asked);
    EXPECT_EQ(s.g.player.name, "Ann");
}

TEST(NewGame, DuringABattleEndsNothingAndResetsOnlyTheDefaults) {
    StartedGame s;
    test::SimClock clock(s.g.screen, test::gameTimers(s.g));
    s.fightNow(1, 3);                    // Red Rouge, the hero strikes first
    s.host.draws = {rollOf(1, 5), 0.99}; // hero hits for 5
    test::click(s.g, "attack");
    // 60 hit points, below the opponent's full strength, are what the new game must leave alone.
    ASSERT_EQ(s.g.monster.monhp, 60);
    for (int i = 0; i < 4; ++i)
        s.press(pad::E);
    s.press(pad::N);
    test::click(s.g, "open the items in battle"); // the items panel over the battle
    s.g.vars.poison = 1;
    s.g.player.name = "Kept?";
    s.g.player.sparetext = "note";
    s.g.player.hp = 7;
    s.g.player.exp = 60;
    // The battle picture timer gets its turn before the snapshot, so a button it updates is not
    // mistaken for a change made by the click.
    clock.advance(1);

    const Monster monster = s.g.monster;
    auto vars = varsOf(s.g.vars);
    const Screen before = s.g.screen;

    s.host.answers.emplace_back("Ann");
    newgame_Click(s.g);

    EXPECT_EQ(s.g.monster, monster) << "the opponent keeps its current hit points";
    // The expectation is built from the state before the click by changing mapy and mapx alone, so
    // any other variable that moved is caught.
    for (auto& [name, value] : vars)
        if (name == "mapy" || name == "mapx")
            value = "1";
    EXPECT_EQ(varsOf(s.g.vars), vars) << "inbattle, turn, walkframe and poison are kept";
    Player expected = test::newGamePlayer();
    expected.name = "Ann";
    expected.sparetext = "note";
    EXPECT_EQ(s.g.player, expected);

    const Screen& sc = s.g.screen;
    EXPECT_EQ(sc.Picture1.left, before.Picture1.left);
    EXPECT_EQ(sc.Picture1.top, before.Picture1.top);
    EXPECT_TRUE(sc.Frame4);
    EXPECT_TRUE(sc.Frame5);
    EXPECT_EQ(sc.Command7, before.Command7);
    EXPECT_EQ(sc.Command12, before.Command12);
    for (auto timer : {&Screen::Timer1, &Screen::Timer2, &Screen::Timer3, &Screen::Timer4,
                       &Screen::Timer5, &Screen::Timer6}) {
        EXPECT_EQ((sc.*timer).running, (before.*timer).running);
        EXPECT_EQ((sc.*timer).interval, (before.*timer).interval);
    }
    EXPECT_EQ(sc.Picture7.load, before.Picture7.load) << "the backdrop changes only in battle";
    EXPECT_EQ(sc.Text1.writes, before.Text1.writes);
    EXPECT_EQ(sc.Text2.writes, before.Text2.writes);
    EXPECT_EQ(sc.picture2.tail, "\\bmp\\n.bmp");
    EXPECT_EQ(sc.Picture1.picture.tail, "\\bmp\\yorlf1.bmp");

    // The battle goes on against the same opponent.
    s.host.draws = {rollOf(1, 30)}; // the monster misses
    // Handing the turn to the monster makes the battle go on by itself: one missed strike brings
    // turn back to 1, and Label21 still shows the 60 points from before.
    s.g.vars.turn = 2;
    clock.advance(10);
    EXPECT_EQ(s.g.vars.turn, 1);
    EXPECT_TRUE(s.g.screen.Frame4);
    EXPECT_EQ(s.g.screen.Label21, "60");
}

TEST(NewGame, AfterADefeatTheTentStaysWithheld) {
    StartedGame s;
    s.g.player.hp = 4;
    s.fightNow(2, 3, 30); // Red Rouge strikes first and hits for 12
    ASSERT_FALSE(s.g.screen.Frame4);
    Timer1_Timer(s.g);
    newgame_Click(s.g);
    EXPECT_EQ(s.g.player.hp, 40);
    // inbattle outlives both the defeat and the new game, and while it is 1 the items panel offers
    // no tent, though hp is back at 40.
    EXPECT_EQ(s.g.vars.inbattle, 1);
    test::click(s.g, "open the items");
    EXPECT_FALSE(s.g.screen.Command12);
}

// ---- Status tick -----------------------------------------------------------

TEST(StatusTick, ReadsTheWalkingPictureOfTheFrameOnEveryTick) {
    struct Case {
        Var walkframe;
        std::string_view tail;
    };
    // Only frame 1 selects the first picture. Empty, 0, 2 and numbers beyond the two frames fall
    // to the second.
    const Case cases[] = {
        {Var(), pics::hero2},  {Var(1), pics::hero1}, {Var(2), pics::hero2},
        {Var(0), pics::hero2}, {Var(5), pics::hero2}, {Var(7), pics::hero2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(c.walkframe));
        StartedGame s;
        s.g.vars.walkframe = c.walkframe;
        Timer1_Timer(s.g);
        // load identifies which load of the file is on show; the first tick sets the mark for the
        // repeats.
        const std::uint64_t first = s.g.screen.Picture1.picture.load;
        for (int i = 0; i < 3; ++i) {
            // Clearing the list each round proves one read per tick, although the unchanged file
            // does not count as a new load.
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

TEST(StatusTick, LabelsShowTheValuesAfterTheRules) {
    struct Case {
        const char* what;
        i16 hp, maxhp, exp, gold, mp;
        const char *l5, *l8, *l13, *l17, *l15, *l6;
    };
    // In the second row 101 is above 100: the tick raises the level first, leaving exp 1 and a
    // maxhp of 47, and only then cuts hp from 50 to 47. Cutting first would have shown 40. mp has
    // no such ceiling, so 99 stays.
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
        // Only the row with 101 experience levels up and consumes these; the others leave them
        // queued.
        s.host.draws = {0.0, 0.0}; // aim and attack of a level-up
        Timer1_Timer(s.g);
        const Screen& sc = s.g.screen;
        EXPECT_EQ(sc.Label5, c.l5);
        EXPECT_EQ(sc.Label8, c.l8);
        EXPECT_EQ(sc.Label13, c.l13);
        EXPECT_EQ(sc.Label17, c.l17);
        EXPECT_EQ(sc.Label15, c.l15);
        EXPECT_EQ(sc.Label6, c.l6);
        EXPECT_EQ(sc.Label9, dec(p.maxmp));
        // The label and the stored number must agree, so the cut applies to the player itself and
        // not just to the display.
        EXPECT_EQ(sc.Label5, dec(p.hp));
    }
}

TEST(StatusTick, ExperienceEqualToTheThresholdChangesNothing) {
    StartedGame s;
    s.g.player.exp = 100;
    const Player before = s.g.player;
    // Exactly 100 is not above the threshold, and repeating the tick fifty times shows that
    // nothing builds up either.
    for (int i = 0; i < 50; ++i)
        Timer1_Timer(s.g);
    EXPECT_EQ(s.g.player, before);
    EXPECT_EQ(s.g.screen.Label17, "100");
    EXPECT_EQ(s.g.screen.Label13, "1");
    EXPECT_EQ(s.host.trace, "") << "no level-up, no draw";
    EXPECT_TRUE(s.g.vars.carryexp.empty());
}

TEST(StatusTick, ASurplusOfSeveralLevelsIsWorkedOffOneLevelPerTick) {
    struct Case {
        i16 exp;
        std::vector<int> expPerTick; // exp after each tick
    };
    // Each level costs 100 and one tick grants at most one: 350 becomes 250, 150 and 50, reaching
    // level 4, and the further ticks stay at 50.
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
            // Taken before the tick, which lowers exp and would hide that a level was due.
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

TEST(StatusTick, PoisonCuredStopsThePoisonTimerForGood) {
    struct Case {
        Var poison;
        bool stops;
    };
    // 2 is the value for cured, and it alone stops Timer6; empty, 0, 1 and 3 leave it running.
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
    // 20000 steps would cover two periods of 9000, yet the count stays 0 and the hero loses
    // nothing although poison is 1.
    clock.advance(20000);
    EXPECT_EQ(clock.fired(6), 0u);
    EXPECT_FALSE(s.g.screen.Timer6.running);
    EXPECT_EQ(s.g.player.hp, 40);
}

TEST(StatusTick, AFallenHeroRunsTheDefeatOnEveryTick) {
    StartedGame s;
    s.g.player.hp = 0;
    s.g.vars.inbattle = 2;
    // State is dirtied anew in every round; a defeat that ran only once would pass the first round
    // and fail the second.
    for (int i = 0; i < 3; ++i) {
        // Whatever a battle left behind is closed again by the next tick.
        s.g.vars.turn = 2;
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

// ---- Test buttons ----------------------------------------------------------

TEST(DevControls, ThreeExpClicksGiveALevelAtTheNextTick) {
    StartedGame s;
    test::SimClock clock(s.g.screen, test::gameTimers(s.g));
    // Each click adds 49. Both 49 and 98 lie under 100, so the ticks after them update the label
    // but not the level.
    for (int expected : {49, 98}) {
        test::click(s.g, "more experience");
        EXPECT_EQ(s.g.player.exp, expected);
        clock.advance(2);
        EXPECT_EQ(s.g.player.lvl, 1);
        EXPECT_EQ(s.g.screen.Label17, dec(expected));
    }
    test::click(s.g, "more experience");
    EXPECT_EQ(s.g.player.exp, 147);
    EXPECT_EQ(s.g.player.lvl, 1) << "the click itself raises no level";
    // Queued before the clock moves, as the tick draws twice for the level-up; 147 less 100 leaves
    // 47.
    s.host.draws = {rollOf(2, 2), rollOf(3, 6)};
    clock.advance(2);
    EXPECT_EQ(s.g.player.lvl, 2);
    EXPECT_EQ(s.g.player.exp, 47);
    EXPECT_EQ(s.g.player.aim, 32);
    EXPECT_EQ(s.g.player.attack, 8);
    EXPECT_EQ(s.g.screen.Label13, "2");
    EXPECT_EQ(s.g.screen.Label17, "47");
}

TEST(DevControls, HpClickAtFullHealthIsBroughtBackByTheTick) {
    StartedGame s;
    Timer1_Timer(s.g);
    test::click(s.g, "more hit points");
    EXPECT_EQ(s.g.player.hp, 60);
    EXPECT_EQ(s.g.screen.Label5, "40") << "labels wait for the tick";
    Timer1_Timer(s.g);
    EXPECT_EQ(s.g.player.hp, 40);
    EXPECT_EQ(s.g.screen.Label5, "40");
}

TEST(DevControls, HpClickRevivesAFallenHeroWhoCanFightAgain) {
    struct Case {
        i16 hpBefore, maxhp, hpAfter;
    };
    // -5 + 20 gives 15, so the click adds to the negative number instead of counting from 0; in
    // the last row the tick cuts 20 to 12.
    for (const Case& c : {Case{0, 40, 20}, Case{-5, 40, 15}, Case{0, 12, 12}}) {
        SCOPED_TRACE(c.hpBefore);
        StartedGame s;
        test::SimClock clock(s.g.screen, test::gameTimers(s.g));
        s.g.player.maxhp = c.maxhp;
        s.g.player.hp = c.hpBefore;
        clock.advance(2);
        test::click(s.g, "more hit points");
        clock.advance(2);
        EXPECT_EQ(s.g.player.hp, c.hpAfter);
        s.fightNow(1, 1);
        // Twenty steps hold ten status ticks; with hp above 0 again, not one of them may run the
        // defeat and close Frame4.
        clock.advance(20);
        EXPECT_TRUE(s.g.screen.Frame4) << "the battle is not closed again";
        EXPECT_TRUE(s.g.screen.Timer3.running);
        EXPECT_TRUE(s.g.screen.Command7);
    }
}

TEST(DevControls, SumsStopAtTheTopOfTheRange) {
    StartedGame s;
    s.g.player.exp = 32760;
    s.g.player.nextexp = 32767;
    // 32760 + 49 is past 32767, so the sum stops there, and a further click leaves it unchanged.
    test::click(s.g, "more experience");
    EXPECT_EQ(s.g.player.exp, 32767);
    test::click(s.g, "more experience");
    EXPECT_EQ(s.g.player.exp, 32767);
    s.g.player.hp = 32750;
    test::click(s.g, "more hit points");
    EXPECT_EQ(s.g.player.hp, 32767);
    // At the lower end there is room for the sum, so -32768 + 20 is exact.
    s.g.player.hp = -32768;
    test::click(s.g, "more hit points");
    EXPECT_EQ(s.g.player.hp, -32748);
}

} // namespace
} // namespace tarvokia
