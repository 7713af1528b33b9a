// The six timers on the simulated game clock: their cadence after start-up,
// the order of timers due together, and late timers.
#include "battle/combat.h"
#include "support/started_game.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvokia {
namespace {

using test::SimClock;
using test::StartedGame;

TEST(Timers, AfterStartUpEachTimerTicksAtItsInterval) {
    StartedGame s;
    SimClock clock(s.g.screen, test::gameTimers(s.g));
    clock.advance(18000);
    const std::uint64_t expected[] = {9000, 0, 0, 18000, 3600, 2};
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(clock.fired(n), expected[n - 1]) << "Timer" << n;
}

TEST(Timers, TimersDueTogetherFireInOrderAndAStopAtTheSameMomentCounts) {
    Screen sc;
    sc.Timer1 = {2, true};
    sc.Timer2 = {10, true};
    sc.Timer3 = {5, true};
    sc.Timer4 = {1, true};
    sc.Timer5 = {5, false};
    sc.Timer6 = {10, true};
    std::vector<std::string> log;
    SimClock clock(sc, [&](int n) {
        log.push_back(std::to_string(clock.now()) + ":" + std::to_string(n));
        if (n == 3 && clock.now() == 5) {
            sc.Timer4.running = false; // due at this very moment: it does not fire
            sc.Timer5.running = true;  // started now: due 5 ms later
        }
    });
    clock.advance(10);
    const std::vector<std::string> expected = {"1:4",  "2:1",  "2:4",  "3:4", "4:1",
                                               "4:4",  "5:3",  "6:1",  "8:1", "10:1",
                                               "10:2", "10:3", "10:5", "10:6"};
    EXPECT_EQ(log, expected);
}

TEST(Timers, ALateTimerFiresOnceAndKeepsItsCadence) {
    Screen sc;
    sc.Timer1 = {2, true};
    sc.Timer2 = {0, false};
    sc.Timer3 = {0, false};
    sc.Timer4 = {3, true};
    sc.Timer5 = {0, true}; // no interval: never ticks
    sc.Timer6 = {0, true};
    std::vector<std::string> log;
    SimClock clock(
        sc, [&](int n) { log.push_back(std::to_string(clock.now()) + ":" + std::to_string(n)); });
    clock.skip(10); // the loop was busy (a dialog, say)
    EXPECT_EQ(log, (std::vector<std::string>{"10:1", "10:4"}));
    log.clear();
    clock.advance(3);
    EXPECT_EQ(log, (std::vector<std::string>{"12:1", "12:4"}));
}

TEST(Timers, AStartedOrRetimedTimerCountsFromThatMoment) {
    Screen sc;
    sc.Timer1 = {0, false};
    sc.Timer2 = {0, false};
    sc.Timer3 = {5, false};
    sc.Timer4 = {0, false};
    sc.Timer5 = {0, false};
    sc.Timer6 = {0, false};
    std::vector<std::uint64_t> at;
    SimClock clock(sc, [&](int) { at.push_back(clock.now()); });
    clock.advance(7);
    sc.Timer3.running = true; // started by an event at 7
    clock.advance(6);
    EXPECT_EQ(at, std::vector<std::uint64_t>{12});
    sc.Timer3.interval = 2; // a new interval starts it afresh
    clock.advance(4);
    EXPECT_EQ(at, (std::vector<std::uint64_t>{12, 15, 17}));
}

// The order matters to the game: the monster's blow on Timer3 and the
// picture tick of the same moment see the turn as the blow left it.
TEST(Timers, TheMonstersTurnAndThePictureTickOfTheSameMoment) {
    StartedGame s;
    s.fightNow(1, 1);
    s.host.draws = {0.0, test::rollOf(1, 30)};
    Command7_Click(s.g);
    std::vector<std::string> log;
    SimClock watch(s.g.screen, [&](int n) {
        test::gameTimers(s.g)(n);
        log.push_back(std::to_string(n) + (s.g.screen.Command7 ? "+" : "-"));
    });
    s.host.draws = {test::rollOf(1, 20)};
    watch.advance(5);
    EXPECT_EQ(log,
              (std::vector<std::string>{"4-", "1-", "4-", "4-", "1-", "4-", "3-", "4+", "5+"}));
}

} // namespace
} // namespace tarvokia
