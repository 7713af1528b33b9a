// SPDX-License-Identifier: GPL-3.0-or-later
// The test buttons along the bottom of the main window.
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

using test::rollOf;
using test::StartedGame;

// One click adds 49, so two clicks give 98 and leave the level alone. The third gives 147, and the
// level only rises when the status tick finds that above 100: 147 - 100 = 47 is carried into level
// 2.
TEST(DevControls, ThreeExpClicksGiveALevelAtTheNextTick) {
    StartedGame s;
    test::SimClock clock(s.g.screen, test::gameTimers(s.g));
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
    // The level-up takes its two draws inside the tick, aim first and then attack, so the script
    // must be in place before the clock moves.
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
    // This first tick replaces the start-up caption of Label5 with 40, the value the check after
    // the click relies on.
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
    // A click adds 20 and the next tick cuts the sum to maxhp: 0 gives 20, -5 gives 15, and 0 with
    // a maxhp of 12 gives 20, cut to 12.
    for (const Case& c : {Case{0, 40, 20}, Case{-5, 40, 15}, Case{0, 12, 12}}) {
        SCOPED_TRACE(c.hpBefore);
        StartedGame s;
        test::SimClock clock(s.g.screen, test::gameTimers(s.g));
        s.g.player.maxhp = c.maxhp;
        s.g.player.hp = c.hpBefore;
        // The defeat runs in this tick, while hp is still 0 or below, so the click has to revive a
        // hero whose defeat was already handled.
        clock.advance(2);
        test::click(s.g, "more hit points");
        clock.advance(2);
        EXPECT_EQ(s.g.player.hp, c.hpAfter);
        s.fightNow(1, 1);
        // The status tick comes every 2 units, so it passes several times here. It would close the
        // battle if it still took the hero for fallen.
        clock.advance(20);
        EXPECT_TRUE(s.g.screen.Frame4) << "the battle is not closed again";
        EXPECT_TRUE(s.g.screen.Timer3.running);
        EXPECT_TRUE(s.g.screen.Command7);
    }
}

// The sums are held inside the 16-bit range instead of wrapping: 32760 + 49 and 32750 + 20 both
// end at 32767, while -32768 + 20 is an ordinary -32748. No tick runs here, so neither a level-up
// nor the cut to maxhp alters the results.
TEST(DevControls, SumsStopAtTheTopOfTheRange) {
    StartedGame s;
    s.g.player.exp = 32760;
    s.g.player.nextexp = 32767;
    test::click(s.g, "more experience");
    EXPECT_EQ(s.g.player.exp, 32767);
    test::click(s.g, "more experience");
    EXPECT_EQ(s.g.player.exp, 32767);
    s.g.player.hp = 32750;
    test::click(s.g, "more hit points");
    EXPECT_EQ(s.g.player.hp, 32767);
    s.g.player.hp = -32768;
    test::click(s.g, "more hit points");
    EXPECT_EQ(s.g.player.hp, -32748);
}

} // namespace
} // namespace tarvokia
