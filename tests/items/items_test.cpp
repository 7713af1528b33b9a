// SPDX-License-Identifier: GPL-3.0-or-later
// The items panel, the five items and poison.
#include "battle/combat.h"
#include "core/inventory.h"
#include "items/items.h"
#include "play/statustick.h"
#include "support/started_game.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvokia {
namespace {

using test::rollOf;
using test::show;
using test::SimClock;
using test::StartedGame;

// Names the item a case of the table below uses, so that one loop can run every item's rules.
// click turns a value into the button to press and countOf into the field that button spends. The
// tests after the table set the game's state directly, press buttons by their text or call the
// handlers, and then read the fields, the panel flags and the host's messages. Where time matters
// a SimClock stands in for waiting and is moved by hand.
enum class Use { herb, antidote, elixer, either, tent };

// There is no default branch: a value added to Use without a case here would press nothing, and
// its table rows would fail on the count rather than on a missing button.
void click(Game& g, Use u) {
    switch (u) {
    case Use::herb:
        test::click(g, "use a healing herb");
        break;
    case Use::antidote:
        test::click(g, "use an antidote");
        break;
    case Use::elixer:
        test::click(g, "use an elixer");
        break;
    case Use::either:
        test::click(g, "use an either");
        break;
    case Use::tent:
        test::click(g, "use a tent");
        break;
    }
}

// The count of the item that a button uses.
i16 Items::*countOf(Use u) {
    switch (u) {
    case Use::herb:
        return &Items::herb;
    case Use::antidote:
        return &Items::antidote;
    case Use::elixer:
        return &Items::elixer;
    case Use::either:
        return &Items::either;
    case Use::tent:
        break;
    }
    return &Items::tent;
}

// The messages are compared whole, so spelling and punctuation are part of what the tests hold
// fixed.
const std::string notEnough = "You do not have enough!";
const std::string noNeed = "You dont need any.";
const std::string notPoisoned = "You are not poisoned";

// The table holds these rules. A herb adds 20 hit points without stopping at maxhp (40 becomes 60)
// and is refused only above it, before the count is looked at. An elixer adds 20 magic points,
// also past maxmp. Both stop at 32767: 32760 + 20 gives 32767. An either sets mp to maxmp, even
// downwards (99 becomes 20), and a tent does the same for hp (50 becomes 40). The antidote's two
// checks are independent, so having none and not being poisoned gives both messages, in that
// order.
TEST(Items, EachUseAndEachRefusal) {
    // Each case sets the count of the item it uses (the other items stay at
    // the new game's counts), hit points and magic points (maxmp is the new
    // game's 20), poison and the battle; then it expects whether the tent is
    // offered, the messages, the item's count, hp, mp and poison.
    struct Case {
        const char* what;
        Use use;
        i16 count, hp, maxhp, mp;
        Var poison, inbattle;
        // Expected:
        bool tentOffered;
        // In the order they are shown; an empty list means the item was used, or that the tent's
        // button was disabled and not pressed.
        std::vector<std::string> messages;
        i16 countAfter, hpAfter, mpAfter;
        Var poisonAfter;
    };
    using enum Use;
    // herb, tent, spareitem, antidote, elixer, either
    const Items newGame{2, 1, 0, 1, 1, 0};
    // In poison, 1 is poisoned and 2 is cured; in inbattle, 1 is a battle going on and 2 one that
    // is over. Both 2s must behave like the unset value here: a cured hero gets the "not poisoned"
    // message, and a finished battle does not withhold the tent.
    const Var none, poisoned(1), cured(2), inBattle(1), battleOver(2);
    // clang-format off
    const Case cases[] = {
        // what                                  use       count  hp     maxhp  mp     poison    inbattle    tent   messages                  count  hp     mp     poison
        // Healing Herb
        {"herb at full health",                herb,     2,     40,    40,    20,    none,     none,       true,  {},                       1,     60,    20,    none},
        {"herb when hurt",                     herb,     2,     10,    40,    20,    none,     none,       true,  {},                       1,     30,    20,    none},
        {"herb above maxhp",                   herb,     2,     41,    40,    20,    none,     none,       true,  {noNeed},                 2,     41,    20,    none},
        {"herb above maxhp with none left",    herb,     0,     41,    40,    20,    none,     none,       true,  {noNeed},                 0,     41,    20,    none},
        {"no herb left",                       herb,     0,     10,    40,    20,    none,     none,       true,  {notEnough},              0,     10,    20,    none},
        {"a negative herb count",              herb,     -3,    10,    40,    20,    none,     none,       true,  {notEnough},              -3,    10,    20,    none},
        {"herb in battle",                     herb,     2,     10,    40,    20,    none,     inBattle,   false, {},                       1,     30,    20,    none},
        {"herb at the top of the range",       herb,     2,     32767, 32767, 20,    none,     none,       true,  {},                       1,     32767, 20,    none},
        // Antidote
        {"antidote, not poisoned",             antidote, 1,     40,    40,    20,    none,     none,       true,  {notPoisoned},            1,     40,    20,    none},
        {"antidote, already cured",            antidote, 1,     40,    40,    20,    cured,    none,       true,  {notPoisoned},            1,     40,    20,    cured},
        {"antidote, poisoned",                 antidote, 1,     40,    40,    20,    poisoned, none,       true,  {},                       0,     40,    20,    cured},
        {"no antidote, not poisoned",          antidote, 0,     40,    40,    20,    none,     none,       true,  {notEnough, notPoisoned}, 0,     40,    20,    none},
        {"no antidote, poisoned",              antidote, 0,     40,    40,    20,    poisoned, none,       true,  {notEnough},              0,     40,    20,    poisoned},
        {"a negative antidote count",          antidote, -1,    40,    40,    20,    Var(0),   none,       true,  {notEnough, notPoisoned}, -1,    40,    20,    Var(0)},
        // Elixer
        {"elixer at full mp",                  elixer,   1,     40,    40,    20,    none,     none,       true,  {},                       0,     40,    40,    none},
        {"elixer at the top of the range",     elixer,   1,     40,    40,    32760, none,     none,       true,  {},                       0,     40,    32767, none},
        {"no elixer left",                     elixer,   0,     40,    40,    5,     none,     none,       true,  {notEnough},              0,     40,    5,     none},
        {"a negative elixer count",            elixer,   -2,    40,    40,    5,     none,     none,       true,  {notEnough},              -2,    40,    5,     none},
        // Either
        {"the new game's either",              either,   0,     40,    40,    5,     none,     none,       true,  {notEnough},              0,     40,    5,     none},
        {"either when low",                    either,   1,     40,    40,    3,     none,     none,       true,  {},                       0,     40,    20,    none},
        {"either above maxmp",                 either,   1,     40,    40,    99,    none,     none,       true,  {},                       0,     40,    20,    none},
        {"a negative either count",            either,   -1,    40,    40,    3,     none,     none,       true,  {notEnough},              -1,    40,    3,     none},
        // Tent
        {"tent when hurt",                     tent,     1,     5,     40,    20,    none,     none,       true,  {},                       0,     40,    20,    none},
        {"tent at full health",                tent,     1,     40,    40,    20,    none,     none,       true,  {},                       0,     40,    20,    none},
        {"tent above maxhp",                   tent,     1,     50,    40,    20,    none,     none,       true,  {},                       0,     40,    20,    none},
        {"no tent left",                       tent,     0,     5,     40,    20,    none,     none,       true,  {notEnough},              0,     5,     20,    none},
        {"a negative tent count",              tent,     -1,    5,     40,    20,    none,     none,       true,  {notEnough},              -1,    5,     20,    none},
        {"tent withheld in battle",            tent,     1,     5,     40,    20,    none,     inBattle,   false, {},                       1,     5,     20,    none},
        {"tent offered once a battle is over", tent,     1,     5,     40,    20,    none,     battleOver, true,  {},                       0,     40,    20,    none},
    };
    // clang-format on
    int opener = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartedGame s;
        Items& it = s.g.items;
        it = newGame;
        // Must follow the assignment of the whole pack, which would otherwise put the new game's
        // count back.
        it.*countOf(c.use) = c.count;
        // Starts from the same pack and differs in one field, so the comparisons below also catch
        // a button that spends some other item.
        Items want = newGame;
        want.*countOf(c.use) = c.countAfter;
        Player& p = s.g.player;
        p.hp = c.hp;
        p.maxhp = c.maxhp;
        p.mp = c.mp;
        p.maxmp = 20;
        s.g.vars.poison = c.poison;
        s.g.vars.inbattle = c.inbattle;
        s.g.vars.turn = 2;
        // The case sets inbattle without starting a fight, so the battle panel is compared with
        // what it was rather than with a fixed value.
        const bool battlePanel = s.g.screen.Frame4;
        const Player before = p;

        // The index alternates 0, 1, 0, 1 over the cases. The click has to come after inbattle is
        // set, because the tent is offered or withheld at the moment the panel opens.
        Command8_Click(s.g, opener++ % 2); // either Items button
        ASSERT_TRUE(s.g.screen.Frame5);
        EXPECT_EQ(s.g.screen.Command12, c.tentOffered);
        // A disabled button takes no click.
        if (c.use != Use::tent || s.g.screen.Command12)
            click(s.g, c.use);

        EXPECT_EQ(s.host.messages, c.messages);
        EXPECT_EQ(it.herb, want.herb);
        EXPECT_EQ(it.antidote, want.antidote);
        EXPECT_EQ(it.tent, want.tent);
        EXPECT_EQ(it.elixer, want.elixer);
        EXPECT_EQ(it.either, want.either);
        EXPECT_EQ(it.spareitem, 0);
        EXPECT_EQ(p.hp, c.hpAfter);
        EXPECT_EQ(p.mp, c.mpAfter);
        EXPECT_EQ(show(s.g.vars.poison), show(c.poisonAfter));
        // Nothing else moves: not the turn, not the panels, not the maxima.
        EXPECT_EQ(s.g.vars.turn, 2);
        EXPECT_TRUE(s.g.screen.Frame5);
        EXPECT_EQ(s.g.screen.Frame4, battlePanel);
        EXPECT_EQ(p.maxhp, before.maxhp);
        EXPECT_EQ(p.maxmp, before.maxmp);
        EXPECT_EQ(p.exp, before.exp);
        EXPECT_EQ(s.host.trace, "");
    }
}

TEST(Items, TheCountsAreShownOnlyWhileTheRefreshRuns) {
    StartedGame s;
    SimClock clock(s.g.screen, test::gameTimers(s.g));
    // The five labelled counts all differ, so two labels showing each other's item would be
    // noticed. The negative count and 32767 check that the number is shown as it is, without being
    // cut to a range.
    s.g.items = {-4, 3, 7, 5, 6, 32767}; // herb, tent, spareitem, antidote, elixer, either
    clock.advance(5);                    // the refresh runs from start-up
    const Screen& sc = s.g.screen;
    EXPECT_EQ(sc.Label26, "-4");
    EXPECT_EQ(sc.Label27, "5");
    EXPECT_EQ(sc.Label28, "3");
    EXPECT_EQ(sc.Label32, "6");
    EXPECT_EQ(sc.Label33, "32767");

    // The refresh has been running since start-up although the panel was never opened; it is Back
    // that stops it.
    test::click(s.g, "open the items");
    test::click(s.g, "close the items"); // Back
    EXPECT_FALSE(sc.Frame5);
    EXPECT_FALSE(sc.Timer5.running);
    s.g.items.herb = 9;
    // Ten refresh periods of 5 ms, so an unchanged label means a stopped timer and not one that is
    // merely late.
    clock.advance(50);
    EXPECT_EQ(sc.Label26, "-4") << "no refresh while the panel is closed";

    test::click(s.g, "open the items in battle");
    EXPECT_TRUE(sc.Frame5);
    EXPECT_TRUE(sc.Timer5.running);
    // Opening starts a full new period: after 4 ms the old text still stands, and the fifth brings
    // the 9 set while the panel was closed.
    clock.advance(4);
    EXPECT_EQ(sc.Label26, "-4");
    clock.advance(1);
    EXPECT_EQ(sc.Label26, "9");
}

// Each item's row pairs its button, its field and its label: the button
// spends that item and no other, and the refresh shows it on that label and
// on no other.
TEST(Items, EachRowsButtonSpendsItsItemAndItsLabelShowsIt) {
    for (const ItemRow& row : itemRows) {
        SCOPED_TRACE(row.name);
        StartedGame s;
        // Every count is zero but this row's. A button wired to another item would find none of
        // it, so this row's 1 would remain and a refusal would be among the messages.
        s.g.items = {};
        s.g.items.*row.count = 1;
        s.g.player.hp = 10;  // low enough for a herb
        s.g.vars.poison = 1; // poisoned, for an antidote
        test::click(s.g, "open the items");
        // Called directly, so the labels are filled without a clock.
        Timer5_Timer(s.g);
        for (const ItemRow& other : itemRows) {
            if (other.label) {
                // Both loops refer into the same table, so comparing addresses tells whether this
                // is the row under test, whatever the rows contain.
                EXPECT_EQ(s.g.screen.*other.label, &other == &row ? "1" : "0") << other.name;
            }
        }
        // A row without a button has had its count checked against the labels above, and has
        // nothing to press.
        if (!row.button)
            continue;
        const ControlRow* button = control(row.button);
        ASSERT_NE(button, nullptr);
        button->handler(s.g);
        EXPECT_EQ(s.g.items, Items{}) << "its use spends the one there is";
        EXPECT_EQ(s.host.messages, std::vector<std::string>{});
    }
}

TEST(Items, TheTentIsDecidedWhenThePanelOpens) {
    StartedGame s;
    test::click(s.g, "open the items");
    ASSERT_TRUE(s.g.screen.Command12);
    // The fight starts while the panel is already open, so the button keeps the state it got
    // before the battle.
    s.fightNow(1, 3);
    EXPECT_TRUE(s.g.screen.Command12) << "opened before the battle: still offered";
    s.g.player.hp = 9;
    test::click(s.g, "use a tent");
    EXPECT_EQ(s.g.player.hp, 40);
    EXPECT_EQ(s.g.items.tent, 0);

    // Opening again in battle, from either button, withholds it.
    for (int button : {0, 1}) {
        Command8_Click(s.g, button);
        EXPECT_FALSE(s.g.screen.Command12);
        // Closed each time, so that the second button really opens the panel instead of finding it
        // open.
        test::click(s.g, "close the items");
    }
    // Still withheld after a defeat, offered again after a victory.
    s.g.player.hp = 0;
    // The status tick sees the hero at 0 hit points and ends the fight as a defeat. That leaves
    // inbattle at 1, not 2, which is why the tent is still withheld when the panel opens next.
    Timer1_Timer(s.g);
    // Only the hit points are put back, so the withheld tent cannot be due to a fallen hero.
    s.g.player.hp = 40;
    test::click(s.g, "open the items");
    EXPECT_FALSE(s.g.screen.Command12);
    s.fightNow(1, 1);
    // With 1 hit point left, a single hit wins the fight; the scripted draws below make the
    // attack's outcome certain.
    s.g.monster.monhp = 1;
    s.host.draws = {0.0, rollOf(3, 30)};
    test::click(s.g, "attack");
    ASSERT_EQ(s.g.vars.inbattle, 2);
    EXPECT_FALSE(s.g.screen.Command12) << "until the panel is opened again";
    test::click(s.g, "open the items in battle");
    EXPECT_TRUE(s.g.screen.Command12);
}

TEST(Items, BackUncoversTheBattleAndNothingElseClosesThePanel) {
    StartedGame s;
    s.fightNow(1, 2);
    test::click(s.g, "open the items in battle");
    test::click(s.g, "open the items in battle"); // opening again changes nothing
    EXPECT_TRUE(s.g.screen.Frame5);
    // The items panel lies over the battle panel without closing it, so Back has only its own
    // panel to hide.
    EXPECT_TRUE(s.g.screen.Frame4);
    test::click(s.g, "close the items");
    EXPECT_FALSE(s.g.screen.Frame5);
    EXPECT_TRUE(s.g.screen.Frame4) << "the battle is seen again";
    EXPECT_TRUE(s.g.screen.Timer3.running);
}

// The loss is not held at zero (3 becomes 1, then -1, then -3) but stops at the lowest 16-bit
// value: -32767 less 2 gives -32768, and the next tick leaves it there. Unset, 0 and 2 all lose
// nothing.
TEST(Items, PoisonTakesTwoHitPointsEveryNineSeconds) {
    struct Case {
        Var poison;
        i16 hp;
        std::vector<int> hpAfterEachTick;
    };
    const Case cases[] = {
        {Var(1), 40, {38, 36, 34}}, {Var(1), 3, {1, -1, -3}}, {Var(1), -32767, {-32768, -32768}},
        {Var(), 40, {40, 40}},      {Var(0), 40, {40, 40}},   {Var(2), 40, {40, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(c.poison) + " from " + std::to_string(c.hp));
        StartedGame s;
        // Only the poison timer, so no other rule touches hp.
        SimClock clock(s.g.screen, [&](int n) {
            if (n == 6)
                Timer6_Timer(s.g);
        });
        s.g.player.hp = c.hp;
        s.g.vars.poison = c.poison;
        // One millisecond short of the period. Each round then steps 1 ms onto the tick, and 8999
        // ms to just before the next, so a tick that is early or late by 1 ms fails.
        clock.advance(8999);
        EXPECT_EQ(s.g.player.hp, c.hp);
        for (int expected : c.hpAfterEachTick) {
            clock.advance(1);
            EXPECT_EQ(s.g.player.hp, expected);
            clock.advance(8999);
        }
        EXPECT_TRUE(s.host.messages.empty());
    }
}

TEST(Items, AnAntidoteEndsThePoisonForGood) {
    StartedGame s;
    SimClock clock(s.g.screen, test::gameTimers(s.g));
    s.g.vars.poison = 1;
    clock.advance(9000);
    EXPECT_EQ(s.g.player.hp, 38);
    test::click(s.g, "open the items");
    test::click(s.g, "use an antidote");
    EXPECT_EQ(s.g.vars.poison, 2);
    // The timer is checked after the other timers have had 2 ms to run, not straight after the
    // click.
    clock.advance(2);
    EXPECT_FALSE(s.g.screen.Timer6.running);
    // Long enough for three more poison ticks if the timer still ran; the count of one shows that
    // none came, which unchanged hit points alone would not.
    clock.advance(30000);
    EXPECT_EQ(clock.fired(6), 1u);
    EXPECT_EQ(s.g.player.hp, 38);
}

TEST(Items, PoisonMayFellTheHeroAndTheStatusTickClosesTheBattle) {
    StartedGame s;
    SimClock clock(s.g.screen, test::gameTimers(s.g));
    s.g.vars.poison = 1;
    // One poison tick takes exactly these 2 points, so the hero falls at 9000 ms without any blow
    // from the monster.
    s.g.player.hp = 2;
    s.fightNow(1, 1);
    clock.advance(9000);
    EXPECT_EQ(s.g.player.hp, 0);
    EXPECT_TRUE(s.g.screen.Frame4) << "the poison tick itself closes nothing";
    clock.advance(2);
    EXPECT_FALSE(s.g.screen.Frame4);
    // A defeat closes the battle panel but does not mark the battle as over; 2 is what a victory
    // sets.
    EXPECT_EQ(s.g.vars.inbattle, 1);
}

} // namespace
} // namespace tarvokia
