// SPDX-License-Identifier: GPL-3.0-or-later
// Levels: when they come, what they raise and how the maxima are rounded.
#include "battle/levelup.h"
#include "play/statustick.h"
#include "support/started_game.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <vector>

namespace tarvokia {
namespace {

using test::rollOf;
using test::StartedGame;

// One level at the status tick, as experience past the threshold gives it.
void levelUp(StartedGame& s) {
    // One past the threshold is the least that gives a level, and it leaves a surplus of 1. With
    // the starting threshold of 100 this stores 101; the sum has to fit an i16.
    s.g.player.exp = static_cast<i16>(s.g.player.nextexp + 1);
    const i16 lvl = s.g.player.lvl;
    Timer1_Timer(s.g);
    // A fatal assertion in a helper returns from the helper alone, so the calling test goes on
    // after a failure here.
    ASSERT_EQ(s.g.player.lvl, lvl + 1);
}

// One row holds both maxima before and after a single level. The hit point maximum grows by a
// factor of 1.17 and the other by 1.13, each rounded to a whole number.
struct GrowthCase {
    i16 maxhp, maxmp;
    i16 maxhpAfter, maxmpAfter;
};
// The tie rows tell ties-to-even from half-up, which would turn 292.5 into 293. The negative rows
// mirror the positive ones: -58.5 goes to -58, where rounding half down would give -59.
const GrowthCase growthCases[] = {
    {50, 50, 58, 56},       // 58.5 is a tie; 50 x 1.13 lies just below 56.5
    {250, 150, 292, 169},   // 292.5 is a tie; 150 x 1.13 lies just below 169.5
    {5250, 250, 6142, 282}, // 6142.5 and 282.5 are ties
    // The factors times 150 and 950 lie just below 175.5 and 1073.5, but
    // in double precision the products are those ties, which round up.
    {150, 950, 176, 1074},
    {40, 20, 47, 23}, // 46.8 and 22.6
    {47, 23, 55, 26}, // 54.99 and 25.99
    {0, 1, 0, 1},     // 1.13 rounds down
    {-50, -50, -58, -56},
    {-150, -950, -176, -1074},
};

TEST(LevelUp, MaximaGrowRoundedToTheNearestWithTiesToEven) {
    for (const GrowthCase& c : growthCases) {
        SCOPED_TRACE(std::to_string(c.maxhp) + " and " + std::to_string(c.maxmp));
        StartedGame s;
        s.g.player.maxhp = c.maxhp;
        s.g.player.maxmp = c.maxmp;
        s.g.player.hp = 0; // nothing for the ceiling to do
        levelUp(s);
        EXPECT_EQ(s.g.player.maxhp, c.maxhpAfter);
        EXPECT_EQ(s.g.player.maxmp, c.maxmpAfter);
        // The one tick in levelUp both raises the maxima and shows them, so the labels must hold
        // the new values already, not those from before the level.
        EXPECT_EQ(s.g.screen.Label8, std::to_string(c.maxhpAfter));
        EXPECT_EQ(s.g.screen.Label9, std::to_string(c.maxmpAfter));
    }
}

// Whatever rounding mode the processor is in, a level rounds as in the
// default one.
TEST(LevelUp, MaximaRoundTheSameInEveryRoundingMode) {
    // Its destructor puts the mode back even when an ASSERT leaves the test early; otherwise later
    // tests in the same process would compute in the mode left behind. It has to be created before
    // the loop changes the mode.
    struct RestoreMode {
        int mode = std::fegetround();
        ~RestoreMode() { std::fesetround(mode); }
    } restore;
    for (int mode : {FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO, FE_TONEAREST}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(std::fesetround(mode), 0);
        // The near-tie rows matter most here. The factor times 150 lies just below 175.5, so a
        // plain product taken under FE_DOWNWARD would stay below the tie and give 175 instead of
        // 176.
        for (const GrowthCase& c : growthCases) {
            SCOPED_TRACE(std::to_string(c.maxhp) + " and " + std::to_string(c.maxmp));
            StartedGame s;
            s.g.player.maxhp = c.maxhp;
            s.g.player.maxmp = c.maxmp;
            s.g.player.hp = 0;
            levelUp(s);
            EXPECT_EQ(s.g.player.maxhp, c.maxhpAfter);
            EXPECT_EQ(s.g.player.maxmp, c.maxmpAfter);
        }
    }
}

// Each level grows from the maximum already rounded, so the rounding accumulates: 40, 46.8 as 47,
// 54.99 as 55, and so on to 194. Applying 1.17 ten times to 40 without rounding would end near
// 192.
TEST(LevelUp, TheDefaultChainOfMaxima) {
    const std::vector<int> maxhp = {40, 47, 55, 64, 75, 88, 103, 121, 142, 166, 194};
    const std::vector<int> maxmp = {20, 23, 26, 29, 33, 37, 42, 47, 53, 60, 68};
    StartedGame s;
    for (std::size_t level = 1; level <= 11; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(s.g.player.lvl, static_cast<int>(level));
        EXPECT_EQ(s.g.player.maxhp, maxhp[level - 1]);
        EXPECT_EQ(s.g.player.maxmp, maxmp[level - 1]);
        EXPECT_EQ(s.g.player.nextexp, 100);
        if (level < 11)
            levelUp(s);
    }
}

TEST(LevelUp, MaximaStopAtTheTopOfTheRange) {
    StartedGame s;
    while (s.g.player.lvl < 43)
        levelUp(s);
    EXPECT_EQ(s.g.player.maxhp, 29523);
    EXPECT_EQ(s.g.player.hp, 40) << "a level never heals";
    // 29523 x 1.17 would be 34542.
    levelUp(s);
    // The result stops at the i16 maximum; wrapped to 16 bits, 34542 would come out as -30994.
    EXPECT_EQ(s.g.player.maxhp, 32767);
    levelUp(s);
    EXPECT_EQ(s.g.player.maxhp, 32767);
    while (s.g.player.lvl < 61)
        levelUp(s);
    EXPECT_EQ(s.g.player.maxmp, 30439);
    // 30439 x 1.13 would be 34396.
    levelUp(s);
    EXPECT_EQ(s.g.player.maxmp, 32767);
    levelUp(s);
    EXPECT_EQ(s.g.player.maxmp, 32767);
    EXPECT_EQ(s.g.player.maxhp, 32767);
    EXPECT_EQ(s.g.player.lvl, 63);
    EXPECT_EQ(s.g.player.nextexp, 100);
}

TEST(LevelUp, AimAndAttackGrowByTheirRolls) {
    // The largest double below 1 checks the upper end of both rolls: the floor of 6 times it is 5,
    // so the roll is 6 and not 7.
    const double top = std::nextafter(1.0, 0.0);
    struct Case {
        double aimDraw, attackDraw;
        int aimUp, attackUp;
    };
    // A roll is the floor of the draw times the number of sides, plus 1. With two sides for aim,
    // 0.4999 gives 1 and 0.5 gives 2.
    const Case cases[] = {
        {0.0, 0.0, 1, 1},          {0.4999, rollOf(1, 6), 1, 1},
        {0.5, rollOf(2, 6), 2, 2}, {rollOf(1, 2), rollOf(4, 6), 1, 4},
        {top, top, 2, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.aimDraw) + ", " + std::to_string(c.attackDraw));
        StartedGame s;
        // Draws are used in this order, aim before attack.
        s.host.draws = {c.aimDraw, c.attackDraw};
        s.g.player.exp = 101;
        Timer1_Timer(s.g);
        EXPECT_EQ(s.g.player.aim, 30 + c.aimUp);
        EXPECT_EQ(s.g.player.attack, 5 + c.attackUp);
        EXPECT_EQ(s.host.trace, "dRd") << "aim goes on from the current sequence, attack re-seeds";
    }
}

TEST(LevelUp, TheAimDrawContinuesTheGeneratorsSequence) {
    for (std::uint64_t clock : {1u, 77u, 1000000u}) {
        SCOPED_TRACE(clock);
        StartedGame s;
        s.host.clock = clock;
        s.fightNow(1, 1); // the generator has been used and re-seeded
        s.host.draws.clear();
        // The copy must be taken before the tick: it replays the draws from the same state without
        // advancing the game's own generator.
        Dice expected = s.host.dice;
        const long long aim = static_cast<long long>(std::floor(2 * expected.draw())) + 1;
        // Attack is drawn after a re-seed from the clock, so its roll depends on the clock value
        // alone, while the aim roll depends on the draws before it.
        expected.reseed(clock);
        const long long attack = static_cast<long long>(std::floor(6 * expected.draw())) + 1;
        s.g.player.exp = 150;
        Timer1_Timer(s.g);
        EXPECT_EQ(s.g.player.aim, 30 + aim);
        EXPECT_EQ(s.g.player.attack, 5 + attack);
    }
}

TEST(LevelUp, OneLevelCarriesTheSurplusAndTouchesNothingElse) {
    StartedGame s;
    s.g.player.exp = 101;
    s.g.player.hp = 12;
    s.g.player.mp = 3;
    s.g.player.name = "Ann";
    const Player before = s.g.player;
    const Items items = s.g.items;
    s.host.draws = {0.0, 0.0};
    checklvl(s.g);
    // Comparing the whole player catches a change to any field not listed below, such as hp, mp,
    // name or nextexp.
    Player expected = before;
    expected.lvl = 2;
    expected.exp = 1;
    expected.aim = 31;
    expected.attack = 6;
    expected.maxhp = 47;
    expected.maxmp = 23;
    EXPECT_EQ(s.g.player, expected);
    EXPECT_EQ(s.g.items, items);
    EXPECT_EQ(s.g.vars.carryexp, 1);
}

TEST(LevelUp, NothingHappensUntilExperienceIsPastTheThreshold) {
    struct Case {
        i16 exp, nextexp;
    };
    // The comparison is strict: experience equal to the threshold gives no level, even at the
    // bottom of the i16 range.
    for (const Case& c : {Case{100, 100}, Case{99, 100}, Case{0, 100}, Case{-5, 100}, Case{50, 50},
                          Case{-32768, -32768}}) {
        SCOPED_TRACE(std::to_string(c.exp) + " of " + std::to_string(c.nextexp));
        StartedGame s;
        s.g.player.exp = c.exp;
        s.g.player.nextexp = c.nextexp;
        const Player before = s.g.player;
        for (int i = 0; i < 3; ++i)
            checklvl(s.g);
        EXPECT_EQ(s.g.player, before);
        // An empty trace shows that no draw was taken, so a check without a level leaves the
        // generator's sequence alone.
        EXPECT_EQ(s.host.trace, "");
        EXPECT_TRUE(s.g.vars.carryexp.empty());
    }
}

TEST(LevelUp, EachCallRaisesOneLevelAtMost) {
    StartedGame s;
    // The surplus goes 250, 150, 50; the third call finds 50 against 100 and changes nothing.
    s.g.player.exp = 250;
    checklvl(s.g);
    EXPECT_EQ(s.g.player.lvl, 2);
    EXPECT_EQ(s.g.player.exp, 150);
    EXPECT_EQ(s.g.vars.carryexp, 150);
    checklvl(s.g);
    EXPECT_EQ(s.g.player.lvl, 3);
    EXPECT_EQ(s.g.player.exp, 50);
    checklvl(s.g);
    EXPECT_EQ(s.g.player.lvl, 3);
    EXPECT_EQ(s.g.vars.carryexp, 50) << "kept until the next level";
}

TEST(LevelUp, TheSurplusIsExactUntilItIsStored) {
    StartedGame s;
    s.g.player.exp = 32767;
    s.g.player.nextexp = -100; // from a saved game
    s.g.player.lvl = 32767;
    s.g.player.aim = 32767;
    s.g.player.attack = 32766;
    // These draws give +2 and +6, so aim and attack would both pass 32767 and must stop there.
    s.host.draws = {0.9, 0.9};
    checklvl(s.g);
    // 32767 - (-100) is 32867, too large for an i16: carryexp keeps the full value, while exp is
    // held at 32767.
    EXPECT_EQ(s.g.vars.carryexp, 32867);
    EXPECT_EQ(s.g.player.exp, 32767);
    EXPECT_EQ(s.g.player.lvl, 32767);
    EXPECT_EQ(s.g.player.aim, 32767);
    EXPECT_EQ(s.g.player.attack, 32767);
}

} // namespace
} // namespace tarvokia
