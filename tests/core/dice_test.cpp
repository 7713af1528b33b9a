// SPDX-License-Identifier: GPL-3.0-or-later
// The random draws: the shape of every roll, when the generator is re-seeded,
// and the generator itself.
#include "battle/combat.h"
#include "core/dice.h"
#include "items/items.h"
#include "play/statustick.h"
#include "support/started_game.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace tarvokia {
namespace {

using test::Pad;
namespace pad = test::pad;
using test::StartedGame;

// The largest double below 1, so a scaled draw comes as close to its upper end as it can without
// reaching it: 25 x top still floors to 24, and the roll is 25 rather than 26.
const double top = std::nextafter(1.0, 0.0);

// Which rule draws what, and whether it re-seeds first ('R' a re-seed,
// 'd' a draw).
TEST(RandomDraws, EachRuleReseedsAndDrawsAsStated) {
    // Only what act does is compared with trace, letter by letter and in order; an empty trace
    // states that the action neither re-seeds nor draws.
    struct Case {
        const char* what;
        std::function<void(StartedGame&)> prepare, act;
        const char* trace;
    };
    auto none = [](StartedGame&) {};
    // Leaves the turn with the hero, which the tick case on the hero's turn relies on to expect an
    // empty trace.
    auto inBattle = [](StartedGame& s) { s.fightNow(1, 3); };
    const Case cases[] = {
        {"a press", none, [](StartedGame& s) { s.press(pad::N); }, "Rd"},
        {"a refused press", [](StartedGame& s) { s.g.screen.Picture1.top = 2415; },
         [](StartedGame& s) { s.press(pad::S); }, "Rd"},
        {"fight now, the hero first", none, [](StartedGame& s) { s.fightNow(1, 2); }, "RdRd"},
        {"fight now, the monster first", none, [](StartedGame& s) { s.fightNow(2, 2); }, "RdRdRRd"},
        {"the hero's attack", inBattle, [](StartedGame& s) { test::click(s.g, "attack"); }, "RdRd"},
        {"the monster's attack", inBattle,
         [](StartedGame& s) {
             // Hands the turn to the monster by hand; without it the tick would do what the next
             // case shows and draw nothing.
             s.g.vars.turn = 2;
             Timer3_Timer(s.g);
         },
         "RRd"},
        {"a monster tick on the hero's turn", inBattle, [](StartedGame& s) { Timer3_Timer(s.g); },
         ""},
        {"run", inBattle, [](StartedGame& s) { test::click(s.g, "run away"); }, "Rd"},
        {"a level at the status tick", [](StartedGame& s) { s.g.player.exp = 101; },
         [](StartedGame& s) { Timer1_Timer(s.g); }, "dRd"},
        {"a status tick without a level", none, [](StartedGame& s) { Timer1_Timer(s.g); }, ""},
        {"the picture and label ticks", inBattle,
         [](StartedGame& s) {
             Timer2_Timer(s.g);
             Timer4_Timer(s.g);
         },
         ""},
        {"items", none,
         [](StartedGame& s) {
             test::click(s.g, "open the items");
             test::click(s.g, "use a healing herb");
             test::click(s.g, "use an antidote");
             test::click(s.g, "use a tent");
             Timer5_Timer(s.g);
             Timer6_Timer(s.g);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartedGame s;
        c.prepare(s);
        // Starting a fight in prepare re-seeds and draws too, so its letters are dropped here or
        // they would stand in front of those of act.
        s.host.trace.clear();
        c.act(s);
        EXPECT_EQ(s.host.trace, c.trace);
    }
}

// Every roll is floor(n x r) + 1 over its own range (the flight roll has no
// + 1, the hero's damage adds attack instead).
TEST(RandomDraws, EveryRollHasItsShape) {
    struct Case {
        const char* what;
        std::function<void(StartedGame&, double)> roll;
        std::function<long long(const Game&)> value;
        // With 25 sides, r = 0.5 gives floor(12.5) + 1 = 13; with 30 it gives 15 + 1 = 16. The
        // flight roll has no + 1, so it gives floor(8 x 0.5) = 4, and the damage gives floor(5 x
        // 0.5) + 5 = 7.
        long long atZero, atTop, atMiddle; // for r = 0, just below 1, and 0.5
    };
    const Case cases[] = {
        {"encounter 1..25",
         [](StartedGame& s, double r) {
             s.host.draws = {r};
             test::click(s.g, pad::N);
         },
         [](const Game& g) { return g.vars.encroll.num(); }, 1, 25, 13},
        {"first strike 1..2",
         [](StartedGame& s, double r) {
             // The scripted draws are used in order: first strike, monster kind, then the hit roll
             // of a monster that strikes at once. The third is needed because r = 0.5 and r = top
             // both roll a 2, which gives the monster the first blow.
             s.host.draws = {r, 0.0, 0.0};
             test::click(s.g, "fight now");
         },
         [](const Game& g) { return g.vars.firstroll.num(); }, 1, 2, 2},
        {"monster kind 1..3",
         [](StartedGame& s, double r) {
             // The leading 0.0 rolls a first strike of 1, so the hero begins and the monster kind
             // is the last draw made.
             s.host.draws = {0.0, r};
             test::click(s.g, "fight now");
         },
         [](const Game& g) { return g.vars.montype.num(); }, 1, 3, 2},
        {"hero's damage 5..9",
         [](StartedGame& s, double r) {
             s.fightNow(1, 3);
             // Set after the fight has begun, since starting it makes draws of its own. An attack
             // draws the damage first and the hit roll second, so the next case puts r in the
             // second place.
             s.host.draws = {r, 0.0};
             test::click(s.g, "attack");
         },
         [](const Game& g) { return g.vars.damage.num(); }, 5, 9, 7},
        {"hero's hit roll 1..30",
         [](StartedGame& s, double r) {
             s.fightNow(1, 3);
             s.host.draws = {0.0, r};
             test::click(s.g, "attack");
         },
         [](const Game& g) { return g.vars.hitroll.num(); }, 1, 30, 16},
        {"monster's hit roll 1..25",
         [](StartedGame& s, double r) {
             s.fightNow(1, 2);
             s.g.vars.turn = 2;
             s.host.draws = {r};
             Timer3_Timer(s.g);
         },
         [](const Game& g) { return g.vars.hitroll.num(); }, 1, 25, 13},
        {"flight 0..7",
         [](StartedGame& s, double r) {
             s.fightNow(1, 2);
             s.host.draws = {r};
             test::click(s.g, "run away");
         },
         [](const Game& g) { return g.vars.walkframe.num(); }, 0, 7, 4},
        {"aim grows 1..2",
         [](StartedGame& s, double r) {
             s.g.player.exp = 101;
             // A level draws for aim first and for attack second. The values read back are
             // growths, taken from the starting aim of 30 and attack of 5.
             s.host.draws = {r, 0.0};
             Timer1_Timer(s.g);
         },
         [](const Game& g) { return g.player.aim - 30LL; }, 1, 2, 2},
        {"attack grows 1..6",
         [](StartedGame& s, double r) {
             s.g.player.exp = 101;
             s.host.draws = {0.0, r};
             Timer1_Timer(s.g);
         },
         [](const Game& g) { return g.player.attack - 5LL; }, 1, 6, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::array<std::pair<double, long long>, 3> draws = {
            {{0.0, c.atZero}, {top, c.atTop}, {0.5, c.atMiddle}}};
        for (const auto& [r, expected] : draws) {
            SCOPED_TRACE(r);
            // A new game for each r, so that a fight begun or a level gained with one draw can't
            // shift the result of the next.
            StartedGame s;
            c.roll(s, r);
            EXPECT_EQ(c.value(s.g), expected);
        }
    }
}

// ---- The generator ---------------------------------------------------------

TEST(Dice, DrawsLieInTheUnitInterval) {
    Dice d;
    double lo = 1, hi = 0;
    for (int i = 0; i < 100000; ++i) {
        const double r = d.draw();
        lo = std::min(lo, r);
        hi = std::max(hi, r);
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
    }
    // The bounds above would also hold for a generator stuck near the middle; with 100000 uniform
    // draws, missing either outer thousandth has a chance of about e to the -100.
    EXPECT_LT(lo, 0.001);
    EXPECT_GT(hi, 0.999);
}

TEST(Dice, ReseedingWithTheSameClockNeverRepeatsADraw) {
    // Re-seeds within one tick of the clock, with and without draws between.
    Dice d;
    std::set<double> seen;
    for (int i = 0; i < 20000; ++i) {
        // The clock is the same every time, so only state carried over from before can make the
        // draws differ. If a re-seed started afresh from the clock alone, the draw of i = 1 would
        // already repeat that of i = 0.
        d.reseed(5000);
        if (i % 3 == 0)
            d.reseed(5000);
        ASSERT_TRUE(seen.insert(d.draw()).second) << "draw " << i << " repeated";
    }
    // Two generators in different states stay apart on the same clock.
    Dice a, b;
    // Both generators start out alike, so this discarded draw is what sets their states apart
    // before they get the same clock.
    b.draw();
    a.reseed(7);
    b.reseed(7);
    EXPECT_NE(a.draw(), b.draw());
}

TEST(Dice, TheSameStateAndClockGiveTheSameDraws) {
    Dice a, b;
    // The two generators keep their state from one clock value to the next, so they must stay in
    // step through the whole series, the smallest and largest clocks included.
    for (std::uint64_t clock : {0ull, 1ull, 1ull << 40, ~0ull}) {
        a.reseed(clock);
        b.reseed(clock);
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(a.draw(), b.draw());
    }
    // The clock counts, its high half too.
    Dice c = a, e = a, f = a;
    // The three copies share one state, so a difference between their draws can come only from the
    // clock.
    c.reseed(1);
    e.reseed(2);
    // The low 32 bits equal those of the clock given to c, so a re-seed that dropped the high half
    // would make both draw the same.
    f.reseed(1 + (1ull << 32));
    const double x = c.draw();
    EXPECT_NE(x, e.draw());
    EXPECT_NE(x, f.draw());
}

// The hero's damage and hit rolls over many attacks with the real generator:
// each is uniform, and neither depends on the other (they come from two
// re-seeds within the same tick of the clock).
TEST(Dice, DamageAndHitRollsAreUniformAndIndependent) {
    constexpr int damages = 5;   // 5..9 at attack 5
    constexpr int hitrolls = 30; // aim 30
    constexpr int attacks = 60000;
    for (bool clockMoves : {true, false}) {
        SCOPED_TRACE(clockMoves ? "the clock moves a millisecond per attack"
                                : "the clock stands still");
        StartedGame s;
        s.fightNow(1, 3);
        // Scripted draws left over would be used in place of the real generator and spoil the
        // counts.
        ASSERT_TRUE(s.host.draws.empty());
        std::array<std::array<double, hitrolls>, damages> joint{};
        for (int i = 0; i < attacks; ++i) {
            if (clockMoves)
                s.host.clock = 1000 + static_cast<std::uint64_t>(i);
            // Refilled before each attack so that the monster outlives all 60000 and the battle
            // goes on.
            s.g.monster.monhp = 30000;
            test::click(s.g, "attack");
            const long long d = s.g.vars.damage.num() - 5;
            const long long h = s.g.vars.hitroll.num() - 1;
            // These checks come before the counting because d and h become array indices; a roll
            // out of range ends the test instead of writing outside the table.
            ASSERT_GE(d, 0);
            ASSERT_LT(d, damages);
            ASSERT_GE(h, 0);
            ASSERT_LT(h, hitrolls);
            joint[static_cast<std::size_t>(d)][static_cast<std::size_t>(h)] += 1;
        }
        // The monster's hit roll goes into the same variable as the hero's, so a strike of its own
        // could have put a foreign value among the counts.
        ASSERT_EQ(s.g.player.hp, 40) << "the monster never struck";

        std::array<double, damages> rows{};
        std::array<double, hitrolls> cols{};
        for (std::size_t d = 0; d < damages; ++d)
            for (std::size_t h = 0; h < hitrolls; ++h) {
                // The row and column sums give each roll's own distribution, whatever the other
                // roll was.
                rows[d] += joint[d][h];
                cols[h] += joint[d][h];
            }
        // Pearson's chi-square against equal counts: 60000 attacks should give about 12000 for
        // each damage and 2000 for each hit roll. Larger results mean a less even spread.
        auto uniformity = [](const auto& counts, double n) {
            const double expected = n / static_cast<double>(counts.size());
            double chi = 0;
            for (double o : counts)
                chi += (o - expected) * (o - expected) / expected;
            return chi;
        };
        double independence = 0;
        for (std::size_t d = 0; d < damages; ++d)
            for (std::size_t h = 0; h < hitrolls; ++h) {
                // The count to expect if the rolls are independent, taken from the observed sums:
                // near 12000 x 2000 / 60000 = 400 a cell. A damage or hit roll that never came up
                // would make this 0 and the sum not a number, which fails the bounds below.
                const double expected = rows[d] * cols[h] / attacks;
                independence += (joint[d][h] - expected) * (joint[d][h] - expected) / expected;
            }
        // Degrees of freedom 4, 29 and 116; each bound lies far beyond the
        // one-in-a-million point of its distribution.
        EXPECT_LT(uniformity(rows, attacks), 40.0);
        EXPECT_LT(uniformity(cols, attacks), 80.0);
        EXPECT_LT(independence, 200.0);
        // And not suspiciously perfect either.
        EXPECT_GT(uniformity(cols, attacks), 5.0);
        // Cells that all matched their expected counts exactly would sum to 0, while independent
        // random rolls scatter around 116, the degrees of freedom.
        EXPECT_GT(independence, 40.0);
    }
}

} // namespace
} // namespace tarvokia
