// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and closing of the main window.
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

using test::StartedGame;
using test::varsOf;

// One row of a timer table. The pointer to member lets the same loop check any timer of whichever
// Screen it is applied to, and the name only labels a failure.
struct TimerCase {
    const char* name;
    TimerState Screen::*timer;
    int interval;
    bool running;
};

// A Game is built here directly, without start-up, to fix the state that start-up begins from.
// Timer5 and Timer6 already have an interval at this point, the other four hold 0, and all six
// count as running.
TEST(Startup, TheWindowIsCreatedWithZerosAndTimersWithoutIntervals) {
    test::ScriptedHost host;
    Game g(host);
    EXPECT_EQ(g.player, Player{});
    EXPECT_EQ(g.items, Items{});
    EXPECT_EQ(g.monster, Monster{});
    for (const auto& [name, value] : varsOf(g.vars))
        EXPECT_EQ(value, "empty") << name;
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
    // The host's trace would hold any draw, so an empty one shows that the new-game values are
    // fixed and not rolled.
    EXPECT_EQ(s.host.trace, "") << "start-up rolls nothing";
}

// Empty is a state of its own, distinct from 0. The list is compared whole and in order, so a
// variable added to varsOf needs its entry here at the same place.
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

// Timer2 and Timer3 get their intervals although they are stopped, so a battle can start them
// without setting one. Timer5 goes from 1 to 5, and Timer6 keeps the 9000 it was created with.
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
    // The tail alone only names the picture; the bitmap shows that it was really loaded.
    EXPECT_NE(sc.picture2.bitmap, nullptr);
    EXPECT_EQ(sc.Picture1.picture.tail, "\\bmp\\yorlf1.bmp");
    EXPECT_EQ(sc.Picture1.left, 2310);
    EXPECT_EQ(sc.Picture1.top, 1155);
    EXPECT_TRUE(sc.Command7);
    EXPECT_TRUE(sc.Command12);
    EXPECT_EQ(sc.Text1.text, "");
    // An empty text could also come from writing an empty string. The count of writes rules that
    // out.
    EXPECT_EQ(sc.Text1.writes, 0u);
    EXPECT_EQ(sc.Text2.text, "");
    EXPECT_EQ(sc.Text2.writes, 0u);
}

// The clock is moved to 1, 2 and 5 units in turn, where the timers with intervals 1, 2 and 5 first
// come due. Each group of captions must stay until its own timer has fired.
TEST(Startup, StatusCaptionsStayOnlyUntilTheFirstStatusTick) {
    StartedGame s;
    test::SimClock clock(s.g.screen, test::gameTimers(s.g));
    clock.advance(1); // only the battle picture timer is due
    EXPECT_EQ(s.g.screen.Label5, "$HP$");
    EXPECT_EQ(s.g.screen.Label11, "$name$");
    EXPECT_EQ(s.g.screen.Label17, "$exp");
    // Start-up leaves Command7 on; the timer with interval 1 turns it off at its first firing.
    EXPECT_FALSE(s.g.screen.Command7) << "no battle: the Attack button is disabled";
    clock.advance(1);
    // This is a reference, so the checks after the next advance see the labels as they are then.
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
    // 1 + 1 + 3 = 5 units, the first time Timer5 is due.
    clock.advance(3);
    EXPECT_EQ(sc.Label26, "2");
}

// Both handlers have the same signature, so one loop runs them, each on a fresh game and in the
// middle of a battle. Closing must neither ask for confirmation nor touch the player.
TEST(Closing, ExitAndQuitCloseTheWindowAndChangeNothing) {
    for (auto close : {&Command5_Click, &Quit_Click}) {
        StartedGame s;
        s.fightNow(1, 3);
        const Player before = s.g.player;
        close(s.g);
        EXPECT_EQ(s.host.closes, 1);
        EXPECT_EQ(s.g.player, before);
        // The one message was there before closing, from the fight that was started above.
        EXPECT_EQ(s.host.messages.size(), 1u) << "only the attack; closing asks nothing";
        EXPECT_TRUE(s.host.prompts.empty());
    }
}

} // namespace
} // namespace tarvokia
