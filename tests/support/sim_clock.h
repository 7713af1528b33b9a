// SPDX-License-Identifier: GPL-3.0-or-later
// A simulated game clock for headless runs: the game clock of the window
// (core/clock.h) on a time that moves in whole milliseconds at the test's
// command. Each of the six timers of the screen data fires its handler on
// that clock's schedule while it runs (running, with an interval above 0):
// due at its start plus whole intervals, those due together in the order
// Timer1 to Timer6, a late timer once.
//
// Free-running by default, every tick that falls due runs. A sleeping clock
// is told after each tick whether it changed anything and, as the window
// does, runs nothing while every running timer is settled, until `wake`;
// given `wouldChange`, it looks ahead after each round as the window does.
#pragma once

#include "core/clock.h"
#include "core/game.h"

#include <cstdint>
#include <functional>

namespace tarvokia::test {

class SimClock {
  public:
    // Runs the handler of timer n (1..6).
    using Fire = std::function<void(int n)>;
    // Runs the handler of timer n and tells whether it changed anything.
    using Tick = std::function<bool(int n)>;

    SimClock(Screen& screen, Fire fire)
        : clock_(screen, false), tick_([f = std::move(fire)](int n) {
              f(n);
              return true;
          }) {}
    struct Sleeping {};
    SimClock(Screen& screen, Tick tick, Sleeping) : clock_(screen, true), tick_(std::move(tick)) {}

    // Called with the new time whenever the clock moves, before any timer
    // fires (for instance to keep the host's clock in step).
    std::function<void(std::uint64_t)> onTime;

    // For a sleeping clock that looks ahead: whether timer n's tick would
    // change anything in the game as it is now.
    std::function<bool(int)> wouldChange;

    std::uint64_t now() const { return now_; }
    const GameClock& clock() const { return clock_; }

    // How often timer n has fired so far.
    std::uint64_t fired(int n) const { return clock_.fired(n); }
    // How often the clock woke up to run ticks.
    std::uint64_t wakeups() const { return wakeups_; }

    // ms milliseconds, one at a time, firing whatever falls due on the way.
    void advance(std::uint64_t ms) {
        for (std::uint64_t i = 0; i < ms; ++i)
            moveTo(now_ + 1);
    }

    // ms milliseconds pass with no tick in between (the event loop was
    // busy); then every timer that fell due on the way fires once.
    void skip(std::uint64_t ms) { moveTo(now_ + ms); }

    // Advances until pred holds (checked after every millisecond) or limit
    // milliseconds have passed. Returns whether pred came to hold.
    bool advanceUntil(const std::function<bool()>& pred, std::uint64_t limit) {
        for (std::uint64_t i = 0; i < limit; ++i) {
            moveTo(now_ + 1);
            if (pred())
                return true;
        }
        return false;
    }

    // Takes note of timers started, stopped or given a new interval by an
    // event handled outside the clock. Advancing does this by itself.
    void sync() { clock_.sync(now_); }

    // Something came from outside now: an event, a changed picture file.
    void wake() {
        clock_.sync(now_);
        clock_.wake(now_);
    }

  private:
    void moveTo(std::uint64_t t) {
        clock_.sync(now_); // starts and stops made between two moves count from before
        now_ = t;
        if (onTime)
            onTime(now_);
        // Without `wouldChange` nothing is looked ahead at: each timer counts
        // as one whose tick would change something.
        const auto changes = [this](int n) { return !wouldChange || wouldChange(n); };
        if (clock_.round(now_, tick_, changes))
            ++wakeups_;
    }

    GameClock clock_;
    Tick tick_;
    std::uint64_t now_ = 0;
    std::uint64_t wakeups_ = 0;
};

} // namespace tarvokia::test
