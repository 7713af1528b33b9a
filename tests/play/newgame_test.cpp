// SPDX-License-Identifier: GPL-3.0-or-later
// New Game: the defaults, the name asked, and a new game in a battle.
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

namespace pad = test::pad;
using test::rollOf;
using test::StartedGame;
using test::varsOf;

// Each case first spoils the player, items and position, then compares whole objects with the
// new-game values, so a default that is not restored shows up even if no line names its field.
TEST(NewGame, RestoresTheDefaultsAndTakesTheNameAsTyped) {
    const std::string longName(300, 'x');
    struct Case {
        const char* what;
        bool answered;
        std::string answer;
    };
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
        // A cancelled prompt is one for which the host has no answer queued. The name ends up
        // empty then, just as for an empty answer; the old name does not come back.
        if (c.answered)
            s.host.answers.push_back(c.answer);
        newgame_Click(s.g);
        // The whole list is compared, so asking twice would fail as well as asking with other
        // words.
        ASSERT_EQ(s.host.prompts, std::vector<std::string>{"Enter your players name now."});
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

// New Game works in two steps: the defaults go in first, the name only once the prompt has
// returned. The handler looks at the game between the two, when hp is already 40 but the name is
// still the old one.
TEST(NewGame, DefaultsAreInPlaceWhileTheNameIsAsked) {
    StartedGame s;
    s.g.player.name = "Old";
    s.g.player.hp = 1;
    s.g.vars.mapy = 3;
    // The checks inside the handler count only if it ran. Without this flag, a New Game that never
    // asked would skip them unnoticed.
    bool asked = false;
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

// New Game writes the player, items, position and area picture, and leaves the opponent, the other
// variables, the timers and the panels alone. The test therefore takes a snapshot in the middle of
// a battle and compares everything outside the defaults with it.
TEST(NewGame, DuringABattleEndsNothingAndResetsOnlyTheDefaults) {
    StartedGame s;
    test::SimClock clock(s.g.screen, test::gameTimers(s.g));
    s.fightNow(1, 3);                    // Red Rouge, the hero strikes first
    s.host.draws = {rollOf(1, 5), 0.99}; // hero hits for 5
    test::click(s.g, "attack");
    // The rest of the test leans on this 60: it is the value the opponent must keep through New
    // Game and still show at the end.
    ASSERT_EQ(s.g.monster.monhp, 60);
    for (int i = 0; i < 4; ++i)
        s.press(pad::E);
    s.press(pad::N);
    test::click(s.g, "open the items in battle"); // the items panel over the battle
    // These values differ from the defaults, so what is reset and what is kept can be told apart:
    // poison and sparetext must survive, while name, hp and exp must not.
    s.g.vars.poison = 1;
    s.g.player.name = "Kept?";
    s.g.player.sparetext = "note";
    s.g.player.hp = 7;
    s.g.player.exp = 60;
    // One unit lets the timer with interval 1 run, but not yet the status tick, which is due at 2.
    clock.advance(1);

    // Monster and Screen are copied here, not referenced, so New Game cannot change what it is
    // compared with.
    const Monster monster = s.g.monster;
    auto vars = varsOf(s.g.vars);
    const Screen before = s.g.screen;

    s.host.answers.emplace_back("Ann");
    newgame_Click(s.g);

    EXPECT_EQ(s.g.monster, monster) << "the opponent keeps its current hit points";
    // Only the two position entries are rewritten to what New Game sets; the other entries must
    // match the snapshot exactly.
    for (auto& [name, value] : vars)
        if (name == "mapy" || name == "mapx")
            value = "1";
    EXPECT_EQ(varsOf(s.g.vars), vars) << "inbattle, turn, walkframe and poison are kept";
    Player expected = test::newGamePlayer();
    expected.name = "Ann";
    // Unlike the name, sparetext is not among the defaults, so the note written before New Game is
    // expected afterwards.
    expected.sparetext = "note";
    EXPECT_EQ(s.g.player, expected);

    const Screen& sc = s.g.screen;
    EXPECT_EQ(sc.Picture1.left, before.Picture1.left);
    EXPECT_EQ(sc.Picture1.top, before.Picture1.top);
    EXPECT_TRUE(sc.Frame4);
    EXPECT_TRUE(sc.Frame5);
    EXPECT_EQ(sc.Command7, before.Command7);
    EXPECT_EQ(sc.Command12, before.Command12);
    // Both halves of a timer are compared, since a timer restarted with another interval would
    // still count as running.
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
    // The turn is handed to the monster by hand. It comes back as 1 once the monster has acted,
    // which shows that the battle timers still work after New Game.
    s.g.vars.turn = 2;
    clock.advance(10);
    EXPECT_EQ(s.g.vars.turn, 1);
    EXPECT_TRUE(s.g.screen.Frame4);
    EXPECT_EQ(s.g.screen.Label21, "60");
}

// The hero falls at once, 4 - 12 being below zero. New Game then restores hp to 40 but does not
// touch inbattle, which keeps its 1, and the items panel opened afterwards still has Command12
// off.
TEST(NewGame, AfterADefeatTheTentStaysWithheld) {
    StartedGame s;
    s.g.player.hp = 4;
    s.fightNow(2, 3, 30); // Red Rouge strikes first and hits for 12
    ASSERT_FALSE(s.g.screen.Frame4);
    Timer1_Timer(s.g);
    // No answer is queued, so the prompt counts as cancelled; the defaults are restored all the
    // same.
    newgame_Click(s.g);
    EXPECT_EQ(s.g.player.hp, 40);
    EXPECT_EQ(s.g.vars.inbattle, 1);
    test::click(s.g, "open the items");
    EXPECT_FALSE(s.g.screen.Command12);
}

} // namespace
} // namespace tarvokia
