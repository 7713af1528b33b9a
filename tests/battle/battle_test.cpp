// SPDX-License-Identifier: GPL-3.0-or-later
// Encounters, the rounds of a battle and its end.
#include "battle/battleend.h"
#include "battle/combat.h"
#include "battle/encounters.h"
#include "battle/monsters.h"
#include "core/picturenames.h"
#include "items/items.h"
#include "play/newgame.h"
#include "play/statustick.h"
#include "support/started_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tarvokia {
namespace {

using test::Pad;
namespace pad = test::pad;
using test::rollOf;
using test::show;
using test::SimClock;
using test::StartedGame;

// Plays battles from the encounter roll to their end in a simulated game with chosen random
// numbers. A test queues draws in the host in the order the rules take them, then presses or
// clicks a control by its role, and compares the game's variables, the screen fields and the
// host's log. Time stands still until a SimClock is advanced or a timer handler is called by hand,
// so the state between two ticks can be checked. Draws must be queued before the click or tick
// that takes them. The announcement is compared letter for letter, double space included.
const std::string attacked = "You are  being atacked!";

// The state a battle is in, as the end rules leave it.
struct Closed {
    Var inbattle;
    bool panel, timer2, timer3, timer4;
};

void expectState(const Game& g, const Closed& c) {
    // Compared as text, so that a value not set yet, shown as "empty", is told apart from a
    // number.
    EXPECT_EQ(show(g.vars.inbattle), show(c.inbattle));
    EXPECT_EQ(g.screen.Frame4, c.panel);
    EXPECT_EQ(g.screen.Timer2.running, c.timer2);
    EXPECT_EQ(g.screen.Timer3.running, c.timer3);
    EXPECT_EQ(g.screen.Timer4.running, c.timer4);
}

// In order: inbattle, the battle panel, then Timer2, Timer3 and Timer4.
const Closed inBattle{Var(1), true, true, true, true};
// A victory or an escape: inbattle goes to 2 and all three timers stop.
const Closed overByFightover{Var(2), false, false, false, false};
// A defeat keeps inbattle at 1 and the picture timer running, which is how the tests tell the two
// ends apart.
const Closed overByDefeat{Var(1), false, false, false, true};

// ---- Encounter roll --------------------------------------------------------

TEST(Encounters, OnlyARollOf22StartsABattle) {
    // The ends of the range, 1 and 25, and both neighbours of 22 are among the rolls that may
    // start nothing.
    for (long long encroll : {1, 2, 21, 22, 23, 25}) {
        SCOPED_TRACE(encroll);
        StartedGame s;
        // The encounter roll, then the first strike and the kind of monster. The last two are left
        // untaken when no battle starts.
        s.host.draws = {rollOf(encroll, 25), rollOf(1, 2), rollOf(1, 3)};
        test::click(s.g, "walk north");
        EXPECT_EQ(s.g.vars.encroll, encroll);
        const bool starts = encroll == 22;
        EXPECT_EQ(s.host.messages.size(), starts ? 1u : 0u);
        EXPECT_EQ(s.g.screen.Frame4, starts);
        EXPECT_EQ(show(s.g.vars.inbattle), starts ? "1" : "empty");
        // R is a reseed and d a draw: a press without a battle costs one pair, a press with one
        // costs three.
        EXPECT_EQ(s.host.trace, starts ? "RdRdRd" : "Rd");
    }
}

// Text and write counter are checked together, because a repeated value alone would not show
// whether the press wrote it again.
TEST(Encounters, EveryPressWritesThePositionIntoTheBoxes) {
    StartedGame s;
    struct Step {
        Pad d;
        const char *y, *x;
    };
    // Up and back down on the first screen, then a refused step south: the
    // values repeat, but each press writes them again.
    const Step steps[] = {{pad::N, "1", "1"}, {pad::S, "1", "1"}, {pad::S, "1", "1"},
                          {pad::S, "1", "1"}, {pad::S, "1", "1"}, {pad::S, "1", "1"},
                          {pad::N, "2", "1"}};
    std::uint64_t writes = 0;
    for (const Step& st : steps) {
        // Setting the text directly leaves the counter alone, so the count below grows by the
        // presses only.
        s.g.screen.Text1.text = "typed"; // the player may type into the boxes
        s.press(st.d);
        ++writes;
        EXPECT_EQ(s.g.screen.Text1.text, st.y);
        EXPECT_EQ(s.g.screen.Text2.text, st.x);
        EXPECT_EQ(s.g.screen.Text1.writes, writes);
        EXPECT_EQ(s.g.screen.Text2.writes, writes);
    }
    // One message in seven presses: just one of the steps was refused.
    ASSERT_EQ(s.host.messages, std::vector<std::string>{"You can go no further south!"});

    // A new game, a battle and the ticks leave the boxes alone.
    newgame_Click(s.g);
    s.fightNow(1, 1);
    Timer1_Timer(s.g);
    // The new game has set mapy back to 1, yet the box still shows the 2 of the last press.
    EXPECT_EQ(s.g.screen.Text1.writes, writes);
    EXPECT_EQ(s.g.screen.Text1.text, "2");
}

TEST(Encounters, TheBoxesShowThePositionBeforeTheBattleStarts) {
    StartedGame s;
    s.press(pad::N);
    s.press(pad::N);
    // Runs while the announcement is up. The third press has already written the boxes by then,
    // hence 3 writes.
    s.host.onMessage = [&](const std::string&) {
        EXPECT_EQ(s.g.screen.Text1.text, "2");
        EXPECT_EQ(s.g.screen.Text1.writes, 3u);
    };
    s.host.draws = {rollOf(22, 25), rollOf(1, 2), rollOf(1, 3)};
    test::click(s.g, pad::N);
    // This also shows that a message came, without which the checks in the callback would not have
    // run.
    EXPECT_EQ(s.host.messages, std::vector<std::string>{attacked});
}

// ---- Setting a battle up ---------------------------------------------------

TEST(Encounters, TheAnnouncementComesBeforeAnythingIsSetUp) {
    StartedGame s;
    // The second round starts over the battle the first one left, so the values before it are
    // those of a running battle.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first battle" : "over a running battle");
        const Monster monster = s.g.monster;
        const Var inbattle = s.g.vars.inbattle, turn = s.g.vars.turn;
        const Var firstroll = s.g.vars.firstroll, montype = s.g.vars.montype;
        // A full copy, because the battle changes the screen itself once the message is closed.
        const Screen before = s.g.screen;
        const std::uint64_t loads = s.g.loads;
        const int reseeds = s.host.reseeds;
        const std::size_t reads = s.host.reads.size();
        int open = 0;
        // Replaced in each round, since it refers to that round's copies.
        s.host.onMessage = [&](const std::string& text) {
            ++open;
            EXPECT_EQ(text, attacked);
            EXPECT_EQ(s.g.monster, monster);
            EXPECT_EQ(show(s.g.vars.inbattle), show(inbattle));
            EXPECT_EQ(show(s.g.vars.turn), show(turn));
            EXPECT_EQ(show(s.g.vars.firstroll), show(firstroll));
            EXPECT_EQ(show(s.g.vars.montype), show(montype));
            EXPECT_EQ(s.g.screen.Frame4, before.Frame4);
            EXPECT_EQ(s.g.screen.Timer2.running, before.Timer2.running);
            EXPECT_EQ(s.g.screen.Timer3.running, before.Timer3.running);
            EXPECT_EQ(s.g.screen.Command7, before.Command7);
            EXPECT_EQ(s.g.screen.Picture7.load, before.Picture7.load);
            EXPECT_EQ(s.g.loads, loads);
            EXPECT_EQ(s.host.reseeds, reseeds);
            EXPECT_EQ(s.host.reads.size(), reads);
        };
        // The second round takes another first strike and another monster than the first, so a
        // value set too early would differ from its copy.
        s.fightNow(round == 0 ? 1 : 2, round == 0 ? 3 : 1);
        // Without this count a missing announcement would pass, as the comparisons sit inside the
        // callback.
        EXPECT_EQ(open, 1);
    }
}

TEST(Encounters, EachKindOfMonsterComesFromItsRow) {
    struct Case {
        long long montype;
        const char* name;
        i16 hp, dmg, aim, exp, gold, spare;
        std::string_view picture;
    };
    // The numbers are written out here and not taken from the monster table, so a changed row in
    // the table fails the test.
    const Case cases[] = {
        {1, "Green Slime", 22, 5, 20, 5, 4, 6, pics::greenSlime},
        {2, "Red Slime", 33, 6, 25, 8, 7, 7, pics::redSlime},
        {3, "Red Rouge", 65, 12, 30, 20, 45, 10, pics::redRouge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartedGame s;
        s.press(pad::E); // a screen other than the start for the backdrop
        // Noted after the step east, so that the new screen's own loads are not counted with the
        // battle's.
        const std::uint64_t loads = s.g.loads;
        s.host.reads.clear();
        s.fightNow(1, c.montype);
        const Monster& m = s.g.monster;
        EXPECT_EQ(s.g.vars.montype, c.montype);
        EXPECT_EQ(m.monname, c.name);
        EXPECT_EQ(m.monhp, c.hp);
        EXPECT_EQ(m.monmaxhp, c.hp);
        EXPECT_EQ(m.mondmg, c.dmg);
        EXPECT_EQ(m.monaim, c.aim);
        EXPECT_EQ(m.monexp, c.exp);
        EXPECT_EQ(m.mongold, c.gold);
        EXPECT_EQ(m.monspare, c.spare);
        // The monster's picture is read once, only for its load number.
        EXPECT_EQ(s.host.reads, std::vector<std::string>{std::string(c.picture)});
        EXPECT_EQ(s.g.loads, loads + 1);
        // The load number is kept as text: after 7 loads, the monster's picture is "8".
        EXPECT_EQ(m.monpic, std::to_string(loads + 1));
        EXPECT_EQ(s.g.screen.Picture6.load, 0u) << "the set-up shows no monster picture";
        // The backdrop is the very picture of the world screen.
        EXPECT_EQ(s.g.screen.Picture7.load, s.g.screen.picture2.load);
        EXPECT_EQ(s.g.screen.Picture7.tail, s.g.screen.picture2.tail);
        EXPECT_EQ(s.g.screen.Picture7.bitmap, s.g.screen.picture2.bitmap);
        expectState(s.g, inBattle);
    }
}

TEST(Encounters, AnyOtherMonsterTypeIsTheGreenSlime) {
    for (long long montype : {-1LL, 0LL, 4LL, 100LL, 1LL}) {
        SCOPED_TRACE(montype);
        // Asked directly, because the rolled kinds are 1 to 3 and would not reach the other
        // values. The 1 at the end is the row they fall back to.
        const MonsterKind& k = monsterKind(montype);
        EXPECT_EQ(k.name, "Green Slime");
        EXPECT_EQ(k.hp, 22);
        EXPECT_EQ(k.picture, pics::greenSlime);
    }
}

TEST(Encounters, AMissingMonsterPictureStillSetsTheBattleUp) {
    StartedGame s;
    // Must come before the fight, which reads the picture during the set-up.
    s.host.missing.insert(std::string(pics::redSlime));
    s.fightNow(1, 2);
    EXPECT_EQ(s.g.monster.monname, "Red Slime");
    // The monster still gets the latest load number, although its file could not be read.
    EXPECT_EQ(s.g.monster.monpic, std::to_string(s.g.loads));
    Timer4_Timer(s.g);
    // The box takes the name of the missing picture but holds no bitmap.
    EXPECT_EQ(s.g.screen.Picture6.tail, pics::redSlime);
    EXPECT_EQ(s.g.screen.Picture6.bitmap, nullptr);
}

TEST(Encounters, WhoeverWinsTheFirstStrikeRollActsFirst) {
    // The hero first: the Attack button is enabled and the monster waits.
    {
        StartedGame s;
        SimClock clock(s.g.screen, test::gameTimers(s.g));
        // The first argument is the first-strike roll, 1 for the hero and 2 for the monster; the
        // second is the kind.
        s.fightNow(1, 3);
        EXPECT_EQ(s.g.vars.firstroll, 1);
        EXPECT_EQ(s.g.vars.turn, 1);
        EXPECT_TRUE(s.g.screen.Command7);
        EXPECT_EQ(s.host.trace, "RdRd");
        // Time enough for many ticks of the monster's timer, which leave the hero alone while the
        // turn is 1.
        clock.advance(100);
        EXPECT_EQ(s.g.player.hp, 40);
        EXPECT_EQ(s.host.trace, "RdRd") << "no attack until the hero's";
        EXPECT_TRUE(s.g.screen.Command7);
    }
    // The monster first: it strikes once within the encounter, and the
    // Attack button is enabled by the next picture tick.
    {
        StartedGame s;
        SimClock clock(s.g.screen, test::gameTimers(s.g));
        s.fightNow(2, 3, 30); // Red Rouge hits for 12
        EXPECT_EQ(s.g.vars.firstroll, 2);
        // 40 less 12, struck before fightNow returns and without any timer.
        EXPECT_EQ(s.g.player.hp, 28);
        EXPECT_EQ(s.g.vars.turn, 1);
        // The turn is back with the hero, but the button is written by the picture tick, and none
        // has run yet.
        EXPECT_FALSE(s.g.screen.Command7);
        EXPECT_EQ(s.host.trace, "RdRdRRd") << "set-up, then one monster attack";
        clock.advance(1);
        EXPECT_TRUE(s.g.screen.Command7);
        clock.advance(100);
        // The first strike is not repeated by the monster's timer.
        EXPECT_EQ(s.g.player.hp, 28);
    }
}

TEST(Encounters, ANewEncounterDuringABattleReplacesTheMonster) {
    StartedGame s;
    SimClock clock(s.g.screen, test::gameTimers(s.g));
    s.fightNow(1, 3);
    // The damage is attack plus 0 to 4: here 5 + 4, which takes the Red Rouge from 65 to 56.
    s.host.draws = {rollOf(5, 5), 0.99}; // 9 damage
    test::click(s.g, "attack");
    ASSERT_EQ(s.g.monster.monhp, 56);
    clock.advance(10);
    ASSERT_EQ(s.g.screen.Label21, "56");
    // The load number of the old backdrop, to tell it from the one the next encounter sets.
    const std::uint64_t backdrop = s.g.screen.Picture7.load;
    for (int i = 0; i < 5; ++i)
        s.press(pad::E); // onto the next screen

    // "fight now" over the running battle: the Green Slime, striking first.
    s.host.messages.clear();
    // The third argument is the monster's hit roll; 1 is a miss.
    s.fightNow(2, 1, 1);
    EXPECT_EQ(s.host.messages, std::vector<std::string>{attacked});
    EXPECT_EQ(s.g.monster.monname, "Green Slime");
    EXPECT_EQ(s.g.monster.monhp, 22);
    EXPECT_EQ(s.g.monster.monmaxhp, 22);
    EXPECT_EQ(s.g.player.exp, 0) << "the old monster gives no reward";
    EXPECT_EQ(s.g.player.gold, 100);
    EXPECT_EQ(s.g.vars.turn, 1) << "the monster struck first and passed the turn";
    EXPECT_NE(s.g.screen.Picture7.load, backdrop);
    EXPECT_EQ(s.g.screen.Picture7.load, s.g.screen.picture2.load);
    expectState(s.g, inBattle);

    // A roll of 22 on a press does the same.
    s.host.draws = {rollOf(22, 25), rollOf(1, 2), rollOf(2, 3)};
    test::click(s.g, pad::N);
    EXPECT_EQ(s.host.messages, (std::vector<std::string>{attacked, attacked}));
    EXPECT_EQ(s.g.monster.monname, "Red Slime");
    // The labels follow at the next label tick, not at the encounter.
    clock.advance(10);
    EXPECT_EQ(s.g.screen.Label18, "Red Slime");
    EXPECT_EQ(s.g.screen.Label21, "33");
}

TEST(Encounters, AFallenHeroSeesEveryBattleClosedAgain) {
    // The hero strikes first: the panel is shown until the next status tick.
    {
        StartedGame s;
        SimClock clock(s.g.screen, test::gameTimers(s.g));
        // The encounter does not look at the hero's hit points, so the battle opens as usual.
        s.g.player.hp = 0;
        s.fightNow(1, 2);
        expectState(s.g, inBattle);
        // The status tick comes on the second step, finds hp at 0 and runs playerdead.
        clock.advance(2);
        expectState(s.g, overByDefeat);
        EXPECT_EQ(s.g.vars.turn, 1);
        EXPECT_EQ(s.g.player.exp, 0);
        EXPECT_EQ(s.g.player.gold, 100);
    }
    // The monster strikes first: closed before the encounter ends, the turn
    // left with the monster until the status tick.
    for (long long hit : {1, 20}) {
        SCOPED_TRACE(hit == 1 ? "the first strike misses" : "the first strike hits");
        StartedGame s;
        // Already below zero, so the hero counts as fallen after the strike whether it hits or
        // misses.
        s.g.player.hp = -4;
        s.fightNow(2, 1, hit);
        expectState(s.g, overByDefeat);
        EXPECT_EQ(s.g.vars.turn, 2);
        // Runs playerdead once more, as hp is still not above 0. It hands the turn to the hero and
        // changes nothing else compared here.
        Timer1_Timer(s.g);
        EXPECT_EQ(s.g.vars.turn, 1);
        expectState(s.g, overByDefeat);
    }
}

// ---- Rounds ----------------------------------------------------------------

TEST(Combat, AVictoryGivesItsRewardsOnceAndMayRaiseALevel) {
    struct Case {
        long long montype;
        i16 expBefore;
        i16 expAfter, goldAfter, lvlAfter;
    };
    // A level costs the 100 of nextexp: 96 + 5 = 101 leaves 1, and 90 + 20 = 110 leaves 10. Gold
    // starts at 100, so a Red Rouge's 45 gives 145.
    const Case cases[] = {
        {1, 0, 5, 104, 1},   {2, 0, 8, 107, 1},
        {3, 0, 20, 145, 1},  {1, 96, 1, 104, 2}, // 101: a level in the same event
        {3, 90, 10, 145, 2},                     // 110
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.montype) + " from exp " + std::to_string(c.expBefore));
        StartedGame s;
        SimClock clock(s.g.screen, test::gameTimers(s.g));
        s.g.player.exp = c.expBefore;
        s.fightNow(1, c.montype);
        // Few enough for one blow: 3 less 8 gives the -5 below.
        s.g.monster.monhp = 3;
        // Lets the label tick show the 3 before the blow, so that it can be seen to stay
        // afterwards.
        clock.advance(10);
        ASSERT_EQ(s.g.screen.Label21, "3");
        // Leaves just the attack's own draws to compare.
        s.host.trace.clear();
        s.host.draws = {rollOf(4, 5), rollOf(3, 30), 0.0, 0.0}; // 8 damage, a hit; aim, attack
        test::click(s.g, "attack");
        EXPECT_EQ(s.g.monster.monhp, -5);
        EXPECT_EQ(s.g.player.exp, c.expAfter);
        EXPECT_EQ(s.g.player.gold, c.goldAfter);
        EXPECT_EQ(s.g.player.lvl, c.lvlAfter);
        // The level-up adds two draws, for aim and attack, with one reseed between them.
        EXPECT_EQ(s.host.trace, c.lvlAfter == 2 ? "RdRddRd" : "RdRd");
        EXPECT_EQ(s.g.vars.turn, 1);
        expectState(s.g, overByFightover);
        // The felled monster does not strike back.
        EXPECT_EQ(s.g.player.hp, 40);

        // Nothing of the battle runs any more; its labels keep their values.
        clock.advance(100);
        EXPECT_EQ(s.g.screen.Label21, "3");
        EXPECT_EQ(s.g.player.gold, c.goldAfter);
        EXPECT_EQ(s.g.monster.monhp, -5) << "the monster is left as the battle ended";
        EXPECT_EQ(s.g.screen.Label13, std::to_string(c.lvlAfter));
    }
}

// The damage is attack plus the whole part of r times attack, which gives 5 to 9 for an attack of
// 5. The Red Rouge's 65 hit points outlast each case.
TEST(Combat, TheHeroDealsAttackToTwiceAttackLessOne) {
    struct Case {
        i16 attack;
        double r;
        long long damage;
    };
    // Traced: 5 + 2 = 7 for roll 3 of 5, 5 + 4 = 9 at the top, 1 + 0 = 1, and 12 + 6 = 18 at r
    // 0.5.
    const Case cases[] = {
        {5, 0.0, 5}, {5, rollOf(3, 5), 7}, {5, 0.9999999, 9}, {1, 0.9999999, 1}, {12, 0.5, 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.attack) + " at r " + std::to_string(c.r));
        StartedGame s;
        s.fightNow(1, 3);
        s.g.player.attack = c.attack;
        // Damage is drawn first, then the hit roll; 3 is the lowest roll that hits.
        s.host.draws = {c.r, rollOf(3, 30)};
        test::click(s.g, "attack");
        EXPECT_EQ(s.g.vars.damage, c.damage);
        EXPECT_EQ(s.g.vars.hitrange, 30);
        EXPECT_EQ(s.g.vars.hitroll, 3);
        EXPECT_EQ(s.g.monster.monhp, 65 - c.damage);
        EXPECT_EQ(s.g.vars.turn, 2);
    }
}

TEST(Combat, RollsOfTwoOrLessMissAndTheTurnStillPasses) {
    struct Case {
        const char* what;
        i16 aim;
        double hit; // the hit-roll draw
        bool hits;
    };
    // The range is the hero's aim. A range of 2 or less cannot give a 3, so even the highest draw
    // misses.
    const Case cases[] = {
        {"roll 1", 30, rollOf(1, 30), false}, {"roll 2", 30, rollOf(2, 30), false},
        {"roll 3", 30, rollOf(3, 30), true},  {"range 3, top roll", 3, 0.9999, true},
        {"range 2", 2, 0.9999, false},        {"range 1", 1, 0.9999, false},
        {"range 0", 0, 0.9999, false},        {"negative range", -7, 0.9999, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartedGame s;
        s.fightNow(1, 3);
        s.g.player.aim = c.aim;
        s.g.player.exp = 101; // the level check follows every attack
        // A draw of 0.0 gives the least damage, 5, so a hit leaves 60. The last two draws are for
        // the level-up.
        s.host.draws = {0.0, c.hit, 0.0, 0.0};
        test::click(s.g, "attack");
        EXPECT_EQ(s.g.monster.monhp, c.hits ? 60 : 65);
        EXPECT_EQ(s.g.vars.turn, 2);
        EXPECT_EQ(s.g.player.lvl, 2);
    }
    // The monster's range is its aim.
    for (i16 monaim : {i16{2}, i16{1}, i16{0}}) {
        SCOPED_TRACE(monaim);
        StartedGame s;
        s.fightNow(1, 3);
        s.g.monster.monaim = monaim;
        // Set by hand so that the monster's tick acts without a hero's attack before it.
        s.g.vars.turn = 2;
        // Close to the top of the range, so the miss is due to the range and not to the draw.
        s.host.draws = {0.9999};
        Timer3_Timer(s.g);
        EXPECT_EQ(s.g.vars.hitrange, monaim);
        EXPECT_EQ(s.g.player.hp, 40);
        EXPECT_EQ(s.g.vars.turn, 1);
    }
}

TEST(Combat, TheMonsterHitsForExactlyItsDamage) {
    for (long long montype : {1, 2, 3}) {
        const MonsterKind& k = monsterKind(montype);
        SCOPED_TRACE(std::string(k.name));
        StartedGame s;
        SimClock clock(s.g.screen, test::gameTimers(s.g));
        s.fightNow(1, montype);
        s.host.draws = {0.0, rollOf(1, 30)}; // the hero misses
        test::click(s.g, "attack");
        s.host.trace.clear();
        // The highest roll of the monster's own range, which hits for each of the three kinds.
        s.host.draws = {rollOf(k.aim, k.aim)};
        // Five steps hold one tick of the monster's timer, so it strikes once.
        clock.advance(5);
        // Two reseeds but a single draw, the hit roll; the damage comes straight from the
        // monster's row.
        EXPECT_EQ(s.host.trace, "RRd") << "no damage draw for the monster";
        EXPECT_EQ(s.g.vars.damage, k.dmg);
        EXPECT_EQ(s.g.vars.hitrange, k.aim);
        EXPECT_EQ(s.g.player.hp, 40 - k.dmg);
        EXPECT_EQ(s.g.vars.turn, 1);
    }
}

TEST(Combat, AttackIsEnabledExactlyOnTheHerosTurn) {
    // An unset turn and the values 0 and 3 must disable the button just as the monster's 2 does.
    for (Var turn : {Var(), Var(1), Var(2), Var(0), Var(3)}) {
        SCOPED_TRACE(show(turn));
        StartedGame s;
        s.g.vars.turn = turn;
        // Starts as the opposite of what is expected, so that a tick which leaves the button alone
        // fails.
        s.g.screen.Command7 = !(turn == 1);
        Timer4_Timer(s.g);
        EXPECT_EQ(s.g.screen.Command7, turn == 1);
    }

    // One round on the clock.
    StartedGame s;
    SimClock clock(s.g.screen, test::gameTimers(s.g));
    s.fightNow(1, 3);
    // The attack then falls one step into the monster timer's interval.
    clock.advance(1);
    ASSERT_EQ(clock.now(), 1u);
    s.host.draws = {0.0, rollOf(1, 30)};
    test::click(s.g, "attack");
    EXPECT_TRUE(s.g.screen.Command7) << "until the next picture tick";
    clock.advance(1);
    EXPECT_FALSE(s.g.screen.Command7);
    s.host.draws = {rollOf(1, 30)};
    // Stops at the monster's first tick. It comes at 5, four steps after the attack: the timer
    // keeps its own beat and does not start anew with the turn.
    clock.advanceUntil([&] { return clock.fired(3) == 1; }, 10);
    EXPECT_EQ(clock.now(), 5u);
    EXPECT_EQ(s.g.vars.turn, 1);
    EXPECT_TRUE(s.g.screen.Command7) << "the picture tick of the same moment follows";
}

TEST(Combat, AttackHasNoGuardOfItsOwn) {
    StartedGame s;
    s.fightNow(1, 3);
    // Two draws for each of the two attacks: least damage, then a roll that hits.
    s.host.draws = {0.0, rollOf(3, 30), 0.0, rollOf(3, 30)};
    test::click(s.g, "attack");
    ASSERT_EQ(s.g.vars.turn, 2);
    test::click(s.g, "attack"); // before the button was disabled
    // Two blows of 5 from 65. The second is carried out although the turn is already the
    // monster's.
    EXPECT_EQ(s.g.monster.monhp, 55);
    EXPECT_EQ(s.g.vars.turn, 2);
    EXPECT_EQ(s.g.player.hp, 40);
}

TEST(Combat, RunEscapesOnRollsAboveTwo) {
    for (long long roll = 0; roll <= 7; ++roll) {
        SCOPED_TRACE(roll);
        StartedGame s;
        SimClock clock(s.g.screen, test::gameTimers(s.g));
        s.fightNow(1, 2);
        s.host.trace.clear();
        // The run roll counts from 0, so roll 0 is the first of eight equal parts and roll 7 the
        // last.
        s.host.draws = {rollOf(roll + 1, 8)};
        test::click(s.g, "run away");
        EXPECT_EQ(s.host.trace, "Rd");
        // The roll is kept in walkframe, the same variable the status tick takes the walking
        // picture from.
        EXPECT_EQ(s.g.vars.walkframe, roll);
        EXPECT_EQ(s.g.vars.turn, 1);
        if (roll > 2) {
            EXPECT_TRUE(s.host.messages.size() == 1) << "only the attack";
            expectState(s.g, overByFightover);
        } else {
            EXPECT_EQ(s.host.messages.back(), "You cant run");
            expectState(s.g, inBattle);
        }
        // Several ticks of the monster's timer pass. The turn stayed with the hero, so a failed
        // run costs no hit points.
        clock.advance(50);
        EXPECT_EQ(s.g.player.hp, 40) << "no extra attack for the monster";
        EXPECT_EQ(s.g.player.exp, 0);
        EXPECT_EQ(s.g.player.gold, 100);
    }
}

TEST(Combat, RunOnTheMonstersTurnClosesTheBattleBeforeItActs) {
    StartedGame s;
    SimClock clock(s.g.screen, test::gameTimers(s.g));
    s.fightNow(1, 3);
    s.host.draws = {0.0, rollOf(1, 30)}; // the hero misses
    test::click(s.g, "attack");
    ASSERT_EQ(s.g.vars.turn, 2);
    s.host.draws = {rollOf(6, 8)}; // 5
    test::click(s.g, "run away");
    EXPECT_EQ(s.g.vars.walkframe, 5);
    // The escape works on the monster's turn too, and hands the turn back to the hero.
    expectState(s.g, overByFightover);
    EXPECT_EQ(s.g.vars.turn, 1);
    // The monster's timer would have ticked 20 times in this span if it were still running.
    clock.advance(100);
    EXPECT_EQ(s.g.player.hp, 40);
    EXPECT_EQ(s.g.screen.Picture1.picture.tail, pics::hero2) << "the roll shows frame 2";
}

TEST(Combat, ADefeatOnTheMonstersTickLeavesTheTurnWithTheHero) {
    StartedGame s;
    SimClock clock(s.g.screen, test::gameTimers(s.g));
    s.fightNow(1, 3);
    s.g.player.hp = 3;
    s.host.draws = {0.0, rollOf(1, 30)}; // the hero misses
    test::click(s.g, "attack");
    s.host.draws = {rollOf(30, 30)}; // the monster hits for 12
    // Stops at the monster's own tick, at 5, which falls between the status ticks at 4 and 6: the
    // defeat comes from the blow itself.
    ASSERT_TRUE(clock.advanceUntil([&] { return clock.fired(3) == 1; }, 10));
    // 3 less 12: hit points are not held at 0.
    EXPECT_EQ(s.g.player.hp, -9);
    EXPECT_EQ(s.g.vars.turn, 1);
    expectState(s.g, overByDefeat);
    EXPECT_EQ(s.g.player.exp, 0);
    EXPECT_EQ(s.g.player.gold, 100);
    EXPECT_EQ(s.host.messages.size(), 1u) << "a defeat shows nothing";

    // The picture timer goes on behind the hidden panel.
    const std::uint64_t fired = clock.fired(4);
    s.host.reads.clear();
    clock.advance(3);
    EXPECT_EQ(clock.fired(4), fired + 3);
    // The monster's picture is read again on each of the three ticks, though the panel is hidden.
    EXPECT_EQ(std::count(s.host.reads.begin(), s.host.reads.end(), std::string(pics::redRouge)), 3);
}

TEST(Combat, AFellingFirstStrikeLeavesTheTurnWithTheMonsterUntilTheStatusTick) {
    StartedGame s;
    SimClock clock(s.g.screen, test::gameTimers(s.g));
    // Exactly the damage of the blow, so hp ends at 0, the highest value that counts as fallen.
    s.g.player.hp = 12;
    s.fightNow(2, 3, 3); // Red Rouge hits for 12
    EXPECT_EQ(s.g.player.hp, 0);
    EXPECT_EQ(s.g.vars.turn, 2);
    expectState(s.g, overByDefeat);
    clock.advance(1); // the picture tick
    EXPECT_EQ(s.g.vars.turn, 2);
    // The picture tick follows the turn, which is still 2, so the button stays disabled.
    EXPECT_FALSE(s.g.screen.Command7);
    clock.advance(1); // the status tick
    EXPECT_EQ(s.g.vars.turn, 1);
    clock.advance(1);
    EXPECT_TRUE(s.g.screen.Command7);
    EXPECT_EQ(s.g.player.hp, 0);
}

TEST(Combat, ThePictureTickShowsTheHeroAsOnTheWorldAndTheMonsterByName) {
    struct Case {
        const char* monname;
        std::string_view picture; // empty: none is loaded
    };
    // Names must match to the letter: "red rouge" in small letters and an unknown name load
    // nothing, and the box keeps what it had.
    const Case cases[] = {{"", {}},
                          {"Green Slime", pics::greenSlime},
                          {"Red Slime", pics::redSlime},
                          {"Red Rouge", pics::redRouge},
                          {"red rouge", {}},
                          {"Blue Slime", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.monname);
        StartedGame s;
        s.g.monster.monname = c.monname;
        for (int tick = 0; tick < 2; ++tick) {
            // The hero's picture changes between the two ticks while the monster's stays the same.
            s.g.vars.walkframe = tick == 0 ? 1 : 2;
            // Must come before the picture tick, which copies the hero's picture as the status
            // tick left it.
            Timer1_Timer(s.g);
            const std::uint64_t before = s.g.screen.Picture6.load;
            // Drops the hero's own read, so that just the monster's is left to compare.
            s.host.reads.clear();
            Timer4_Timer(s.g);
            EXPECT_EQ(s.g.screen.Picture5.load, s.g.screen.Picture1.picture.load)
                << "the same load, not a new one";
            EXPECT_EQ(s.g.screen.Picture5.tail, s.g.screen.Picture1.picture.tail);
            EXPECT_EQ(s.g.screen.Picture5.bitmap, s.g.screen.Picture1.picture.bitmap);
            if (c.picture.empty()) {
                EXPECT_TRUE(s.host.reads.empty());
                EXPECT_EQ(s.g.screen.Picture6.load, before);
            } else {
                EXPECT_EQ(s.host.reads, std::vector<std::string>{std::string(c.picture)})
                    << "read again on every tick";
                // On the second tick the file is read again but the load number stays, as the
                // picture is the same.
                EXPECT_EQ(s.g.screen.Picture6.tail, c.picture);
                if (tick == 0)
                    EXPECT_GT(s.g.screen.Picture6.load, before);
                else
                    EXPECT_EQ(s.g.screen.Picture6.load, before) << "unchanged: the same load";
            }
        }
    }
}

TEST(Combat, TheLabelTickShowsTheMonster) {
    StartedGame s;
    s.fightNow(1, 2);
    // Hit points below zero are shown as they are, and the most hit points do not change with
    // them.
    s.g.monster.monhp = -12;
    Timer2_Timer(s.g);
    EXPECT_EQ(s.g.screen.Label18, "Red Slime");
    EXPECT_EQ(s.g.screen.Label21, "-12");
    EXPECT_EQ(s.g.screen.Label22, "33");
}

TEST(Combat, RewardsStopAtTheTopOfTheRange) {
    StartedGame s;
    s.fightNow(1, 3);
    s.g.monster.monhp = 1;
    // 32760 + 20 and 32760 + 45 would both pass 32767, the top of a 16-bit number.
    s.g.player.exp = 32760;
    s.g.player.nextexp = 32767; // no level-up to lower it again
    s.g.player.gold = 32760;
    s.host.draws = {0.0, rollOf(3, 30)};
    test::click(s.g, "attack");
    EXPECT_EQ(s.g.player.exp, 32767);
    EXPECT_EQ(s.g.player.gold, 32767);
    EXPECT_EQ(s.g.player.lvl, 1);

    // A blow far past the monster's hit points stops at the bottom.
    StartedGame t;
    t.fightNow(1, 3);
    // The blow is 32767 + 32766 = 65533, which would lead to -98293; the hit points stop at
    // -32768.
    t.g.monster.monhp = -32760;
    t.g.player.attack = 32767;
    t.host.draws = {0.9999999, rollOf(3, 30)};
    test::click(t.g, "attack");
    EXPECT_EQ(t.g.vars.damage, 65533) << "the damage itself is exact";
    EXPECT_EQ(t.g.monster.monhp, -32768);
    // The victory still counts: 100 and the Red Rouge's 45.
    EXPECT_EQ(t.g.player.gold, 145);
}

// ---- Battle end ------------------------------------------------------------

TEST(BattleEnd, BothEndsGiveTheSameResultWhenRunTwice) {
    struct Case {
        const char* what;
        // Both ends are called directly, so that no roll or blow changes anything besides.
        void (*end)(Game&);
        Closed after;
    };
    const Case cases[] = {{"fightover", &fightover, overByFightover},
                          {"playerdead", &playerdead, overByDefeat}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartedGame s;
        s.fightNow(1, 1);
        s.host.draws = {0.0, rollOf(3, 30)};
        test::click(s.g, "attack"); // the monster's turn
        // Copied after the attack, so that any reward given by the end itself would show below.
        const Player player = s.g.player;
        const Monster monster = s.g.monster;
        c.end(s.g);
        expectState(s.g, c.after);
        EXPECT_EQ(s.g.vars.turn, 1);
        // The button's state is not fixed for either end; it just must not change the second time.
        const bool attack = s.g.screen.Command7;
        c.end(s.g);
        expectState(s.g, c.after);
        EXPECT_EQ(s.g.vars.turn, 1);
        EXPECT_EQ(s.g.screen.Command7, attack);
        EXPECT_EQ(s.g.player, player);
        EXPECT_EQ(s.g.monster, monster);
        // The one message is the announcement of the fight; neither end shows one.
        EXPECT_EQ(s.host.messages.size(), 1u);
    }
}

TEST(BattleEnd, AnEndingBattleLeavesTheItemsPanelOpen) {
    // 7 escapes and ends the battle; 0 fails and leaves it running, for comparison.
    for (long long roll : {7, 0}) {
        StartedGame s;
        s.fightNow(1, 1);
        test::click(s.g, "open the items in battle");
        s.host.draws = {rollOf(roll + 1, 8)};
        test::click(s.g, "run away");
        EXPECT_TRUE(s.g.screen.Frame5);
        // The item counts are still updated on the open panel, as neither outcome stops their
        // timer.
        EXPECT_TRUE(s.g.screen.Timer5.running);
        // The battle panel behind the items goes away with the escape alone.
        EXPECT_EQ(s.g.screen.Frame4, roll <= 2);
    }
}

} // namespace
} // namespace tarvokia
