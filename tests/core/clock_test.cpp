// SPDX-License-Identifier: GPL-3.0-or-later
// The six timers on the simulated game clock: their cadence after start-up,
// the order of timers due together, and late timers.
#include "battle/combat.h"
#include "core/clock.h"
#include "core/picturenames.h"
#include "support/started_game.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tarvokia {
namespace {

using test::SimClock;
using test::StartedGame;

// A tick of the started game for a sleeping clock: it runs the timer's
// handler and tells whether that changed anything, as the window's tick does.
SimClock::Tick witnessedTick(StartedGame& s) {
    return [&s](int n) {
        const TickWitness before(s.g, s.host.calls);
        test::gameTimers(s.g)(n);
        return before.changed(s.g, s.host.calls);
    };
}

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
    test::click(s.g, "attack");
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

// A sleeping clock: a tick that changed nothing settles its timer, any
// change unsettles all, and a wake-up resumes each on its schedule.
TEST(SleepingTimers, SettleOnATickThatChangedNothingAndResumeOnTheirSchedule) {
    Screen sc;
    sc.Timer1 = {2, true};
    sc.Timer2 = {0, false};
    sc.Timer3 = {0, false};
    sc.Timer4 = {3, true};
    sc.Timer5 = {0, false};
    sc.Timer6 = {0, false};
    std::vector<std::string> log;
    std::uint64_t changeAt = 0; // Timer4 changes something at this moment
    SimClock clock(
        sc,
        [&](int n) {
            log.push_back(std::to_string(clock.now()) + ":" + std::to_string(n));
            return n == 4 && clock.now() == changeAt;
        },
        SimClock::Sleeping{});
    changeAt = 6;
    clock.advance(20);
    // 2:1 and 3:4 change nothing and settle; 4:1 does not come. But nothing
    // is woken either, so the change planned at 6 never happens.
    EXPECT_EQ(log, (std::vector<std::string>{"2:1", "3:4"}));
    EXPECT_EQ(clock.wakeups(), 2u);
    EXPECT_FALSE(clock.clock().next().has_value()) << "no wake-up is set";

    // A click at 20: both resume at their next due time of the schedule,
    // 21 and 22. The change at 21 lets each tick once more, then both settle.
    log.clear();
    changeAt = 21;
    clock.wake();
    clock.advance(10);
    EXPECT_EQ(log, (std::vector<std::string>{"21:4", "22:1", "24:4"}));
}

TEST(SleepingTimers, ATickThatChangesSomethingLetsTheLaterTimersOfThatMomentFire) {
    Screen sc;
    sc.Timer1 = {2, true};
    sc.Timer2 = {2, true};
    sc.Timer3 = {0, false};
    sc.Timer4 = {0, false};
    sc.Timer5 = {0, false};
    sc.Timer6 = {0, false};
    std::vector<std::string> log;
    SimClock clock(
        sc,
        [&](int n) {
            log.push_back(std::to_string(clock.now()) + ":" + std::to_string(n));
            return n == 1 && clock.now() == 4;
        },
        SimClock::Sleeping{});
    clock.advance(2); // both settle at 2
    clock.wake();     // at 2, after the ticks of 2
    clock.advance(6);
    // 4:2 comes after the change of 4:1; 6:1 then settles Timer1 again, and
    // Timer2, which saw the changed state at 4 and changed nothing, sleeps.
    EXPECT_EQ(log, (std::vector<std::string>{"2:1", "2:2", "4:1", "4:2", "6:1"}));
}

// Timer2 (every 10 ms) changes one thing at 10 and another at 20; Timer5
// (every 5 ms) reacts to the second once it sees it. Asleep, Timer5 has
// settled and missed its due times while Timer2 ran on; when Timer2's
// change unsettles it, it must come back on its own schedule, at the very
// moment it would have ticked running free, never at Timer2's.
TEST(SleepingTimers, ASettledTimerResumesOnItsOwnScheduleInARoundWithAChange) {
    struct Row {
        std::uint64_t timer5Start;
        std::vector<std::string> changes; // the ticks that changed anything
    };
    const Row rows[] = {
        {3, {"10:2", "20:2", "23:5"}}, // 8, 13, 18, 23: none at 20
        {0, {"10:2", "20:2", "20:5"}}, // 20 is one of its own due times
    };
    for (const Row& row : rows) {
        for (const bool sleeps : {false, true}) {
            Screen sc;
            sc.Timer1 = {0, false};
            sc.Timer2 = {10, true};
            sc.Timer3 = {0, false};
            sc.Timer4 = {0, false};
            sc.Timer5 = {5, false};
            sc.Timer6 = {0, false};
            int written = 0; // what Timer2 wrote last for Timer5
            int seen = 0;    // what Timer5 saw last
            std::vector<std::string> changes;
            std::unique_ptr<SimClock> clock;
            auto tick = [&](int n) {
                const std::uint64_t t = clock->now();
                bool changed = false;
                if (n == 2) {
                    changed = t == 10 || t == 20;
                    if (t == 20)
                        written = 1;
                } else if (n == 5 && seen != written) {
                    seen = written;
                    changed = true;
                }
                if (changed)
                    changes.push_back(std::to_string(t) + ":" + std::to_string(n));
                return changed;
            };
            if (sleeps)
                clock = std::make_unique<SimClock>(sc, tick, SimClock::Sleeping{});
            else
                clock = std::make_unique<SimClock>(sc, [&](int n) { tick(n); });
            clock->advance(row.timer5Start);
            sc.Timer5.running = true;
            clock->advance(30 - row.timer5Start);
            EXPECT_EQ(changes, row.changes) << (sleeps ? "asleep" : "free-running")
                                            << ", Timer5 started at " << row.timer5Start;
        }
    }
}

// Timer6 (every 9 ms) changes something on each tick, as the poison does;
// the status tick (Timer1, every 2 ms) then shows it once; Timer4 (every
// 1 ms) never changes anything. Looking ahead after each round, the
// sleeping clock wakes only for the ticks that change something, and they
// come at the moments they do running free.
TEST(SleepingTimers, LookingAheadSettlesATimerWithoutWakingForIt) {
    struct Run {
        std::vector<std::string> changes;
        std::uint64_t wakeups = 0;
        std::uint64_t nextAfterNine = 0; // the clock's next tick after the round at 9
    };
    auto run = [](bool sleeps, bool looks) {
        Screen sc;
        sc.Timer1 = {2, true};
        sc.Timer2 = {0, false};
        sc.Timer3 = {0, false};
        sc.Timer4 = {1, true};
        sc.Timer5 = {0, false};
        sc.Timer6 = {9, true};
        bool unseen = false; // Timer6 changed something the status tick has not shown
        Run r;
        std::unique_ptr<SimClock> clock;
        auto tick = [&](int n) {
            bool changed = n == 6 || (n == 1 && unseen);
            if (n == 6)
                unseen = true;
            else if (n == 1)
                unseen = false;
            if (changed)
                r.changes.push_back(std::to_string(clock->now()) + ":" + std::to_string(n));
            return changed;
        };
        if (sleeps)
            clock = std::make_unique<SimClock>(sc, tick, SimClock::Sleeping{});
        else
            clock = std::make_unique<SimClock>(sc, [&](int n) { tick(n); });
        if (looks)
            clock->wouldChange = [&](int n) { return n == 6 || (n == 1 && unseen); };
        clock->advance(9);
        r.nextAfterNine = clock->clock().next().value_or(0);
        clock->advance(27);
        r.wakeups = clock->wakeups();
        return r;
    };
    const Run free = run(false, false);
    const Run settling = run(true, false);
    const Run looking = run(true, true);
    EXPECT_EQ(settling.changes, free.changes);
    EXPECT_EQ(looking.changes, free.changes);
    EXPECT_EQ(looking.nextAfterNine, 10u) << "Timer4 at 10 settled without a wake-up";
    EXPECT_EQ(settling.nextAfterNine, 10u);
    // The first tick, at 1, wakes before anything was looked at; after it
    // the clock wakes only for the moments of a change.
    std::set<std::string> moments;
    for (const std::string& c : free.changes)
        moments.insert(c.substr(0, c.find(':')));
    EXPECT_EQ(looking.wakeups, 1 + moments.size());
    EXPECT_GT(settling.wakeups, looking.wakeups);
}

// A poisoned hero, on a game whose timers run free and on one whose timers
// sleep and look ahead as the window's do: after every millisecond both
// hold the same game. Every 9 s the poison tick takes 2 hit points and the
// status tick shows them 2 ms later; the sleeping game wakes for those two
// moments and sleeps in between. Then an antidote cures him, the next
// status tick stops the poison, and he loses nothing more.
TEST(SleepingTimers, APoisonedHeroLosesTheSameHitPointsAsleepAsRunningFree) {
    StartedGame free;
    StartedGame asleep;
    for (StartedGame* s : {&free, &asleep}) {
        s->g.vars.poison = 1;
        s->g.items.antidote = 1;
    }
    // Both take their pictures from one store, so that their screens
    // compare picture for picture.
    asleep.host.decoded = free.host.decoded;
    asleep.g.screen = free.g.screen;
    SimClock freeClock(free.g.screen, test::gameTimers(free.g));
    SimClock asleepClock(asleep.g.screen, witnessedTick(asleep), SimClock::Sleeping{});
    asleepClock.wouldChange = [&](int n) { return tickWouldChange(asleep.g, timer(n).handler); };

    auto difference = [&]() -> std::string {
        if (!(asleep.g.player == free.g.player))
            return "the hero, with " + std::to_string(asleep.g.player.hp) + " hit points against " +
                   std::to_string(free.g.player.hp);
        if (std::string v = firstDifference(asleep.g.vars, free.g.vars); !v.empty())
            return v;
        if (!(asleep.g.items == free.g.items))
            return "the items";
        if (!(asleep.g.screen == free.g.screen))
            return "the screen, Label5 showing " + asleep.g.screen.Label5 + " against " +
                   free.g.screen.Label5;
        return {};
    };
    // Both clocks run to `until`, the games compared after each millisecond.
    auto runTo = [&](std::uint64_t until) {
        while (freeClock.now() < until) {
            freeClock.advance(1);
            asleepClock.advance(1);
            const std::string d = difference();
            if (!d.empty())
                return "at " + std::to_string(freeClock.now()) +
                       " ms the sleeping game differs in " + d;
        }
        return std::string();
    };

    ASSERT_EQ(runTo(9002), "");
    EXPECT_EQ(free.g.player.hp, 38);
    EXPECT_EQ(free.g.screen.Label5, "38");
    ASSERT_EQ(runTo(17999), "");
    const std::uint64_t beforeSecond = asleepClock.wakeups();
    ASSERT_EQ(runTo(18010), "");
    EXPECT_EQ(asleepClock.wakeups() - beforeSecond, 2u) << "the poison tick and the status tick";
    EXPECT_EQ(free.g.screen.Label5, "36");
    const std::uint64_t afterSecond = asleepClock.wakeups();
    ASSERT_EQ(runTo(26999), "");
    EXPECT_EQ(asleepClock.wakeups(), afterSecond) << "asleep between two poison ticks";
    ASSERT_EQ(runTo(27010), "");

    // The items panel and the antidote, on both.
    for (StartedGame* s : {&free, &asleep}) {
        control("Command8_1")->handler(s->g);
        control("Command13")->handler(s->g);
        EXPECT_EQ(s->g.vars.poison, 2);
    }
    freeClock.wake();
    asleepClock.wake();
    ASSERT_EQ(runTo(45000), "");
    EXPECT_FALSE(free.g.screen.Timer6.running) << "the status tick stopped the poison";
    EXPECT_EQ(free.g.player.hp, 34) << "three poison ticks, at 9, 18 and 27 s";
    EXPECT_EQ(free.g.screen.Label5, "34");
    EXPECT_LT(asleepClock.wakeups() * 100, freeClock.wakeups());
}

// The game at rest sleeps: once every running timer has ticked without a
// change no tick runs, and a step wakes them.
TEST(SleepingTimers, TheGameAtRestSleepsAndAStepWakesIt) {
    StartedGame s;
    SimClock clock(s.g.screen, witnessedTick(s), SimClock::Sleeping{});
    clock.advance(100);
    EXPECT_LE(clock.wakeups(), 12u) << "the first ticks copy the values, then all settle";
    clock.advance(9000); // the poison tick's first tick changes nothing either
    const std::uint64_t atRest = clock.wakeups();
    EXPECT_LE(atRest, 13u);
    clock.advance(20000);
    EXPECT_EQ(clock.wakeups(), atRest) << "no tick at rest";
    EXPECT_EQ(s.g.screen.Label5, "40");

    s.host.draws = {0.5}; // no encounter
    s.press(test::pad::N);
    clock.wake();
    clock.advance(10);
    EXPECT_GT(clock.wakeups(), atRest);
    EXPECT_EQ(s.g.screen.Picture1.picture.tail, std::string(pics::hero2))
        << "the status tick showed the step's walking frame";
}

} // namespace
} // namespace tarvokia
