// A simulated game clock for headless runs. Time moves in whole
// milliseconds; each of the six timers of the screen data fires its handler
// at its interval while it runs (running, with an interval above 0).
//
// - Timers that fall due at the same moment fire in the order Timer1 to
//   Timer6. Each one is looked at again just before its turn, so a handler
//   that stops a later timer keeps it from firing, and one that starts a
//   timer makes it due one interval from now.
// - A timer that starts, or whose interval changes, is next due one interval
//   later.
// - A late timer (the clock skipped past its moment) fires once and keeps its
//   cadence: the ticks it missed are dropped, never caught up.
#pragma once

#include "core/game.h"

#include <array>
#include <cstdint>
#include <functional>

namespace tarvokia::test {

class SimClock {
  public:
    // Runs the handler of timer n (1..6).
    using Fire = std::function<void(int n)>;

    SimClock(Screen& screen, Fire fire) : screen_(screen), fire_(std::move(fire)) { sync(); }

    // Called with the new time whenever the clock moves, before any timer
    // fires (for instance to keep the host's clock in step).
    std::function<void(std::uint64_t)> onTime;

    std::uint64_t now() const { return now_; }

    // How often timer n has fired so far.
    std::uint64_t fired(int n) const { return track_[index(n)].fired; }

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
    void sync() {
        for (int n = 1; n <= 6; ++n)
            syncOne(n);
    }

  private:
    struct Track {
        bool active = false;
        int interval = 0;
        std::uint64_t due = 0;
        std::uint64_t fired = 0;
    };

    static std::size_t index(int n) { return static_cast<std::size_t>(n - 1); }

    TimerState& timer(int n) {
        switch (n) {
        case 1:
            return screen_.Timer1;
        case 2:
            return screen_.Timer2;
        case 3:
            return screen_.Timer3;
        case 4:
            return screen_.Timer4;
        case 5:
            return screen_.Timer5;
        default:
            return screen_.Timer6;
        }
    }

    void syncOne(int n) {
        const TimerState& t = timer(n);
        Track& k = track_[index(n)];
        const bool active = t.running && t.interval > 0;
        if (active && (!k.active || k.interval != t.interval))
            k.due = now_ + static_cast<std::uint64_t>(t.interval);
        k.active = active;
        k.interval = t.interval;
    }

    void moveTo(std::uint64_t t) {
        sync(); // starts and stops made between two moves count from before
        now_ = t;
        if (onTime)
            onTime(now_);
        for (int n = 1; n <= 6; ++n) {
            syncOne(n);
            Track& k = track_[index(n)];
            if (!k.active || k.due > now_)
                continue;
            const auto step = static_cast<std::uint64_t>(k.interval);
            while (k.due <= now_)
                k.due += step;
            ++k.fired;
            fire_(n);
        }
    }

    Screen& screen_;
    Fire fire_;
    std::uint64_t now_ = 0;
    std::array<Track, 6> track_{};
};

} // namespace tarvokia::test
