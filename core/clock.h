// SPDX-License-Identifier: GPL-3.0-or-later
// The game clock: one schedule for the six timers, in game time (whole
// milliseconds), shared by the window and the simulated clock of the tests.
//
// - A running timer falls due at the moment it was started (or given its
//   interval) plus whole intervals. Timers due together fire in the order
//   Timer1 to Timer6, each looked at again just before its turn, so a tick
//   that stops a later timer keeps it from firing.
// - A late timer (the clock came past its moment) fires once and keeps its
//   cadence: the ticks it missed are dropped, never caught up.
// - A tick that changed nothing settles its timer: with the same data its
//   next tick would change nothing either. Any change, by any event or any
//   tick, unsettles every timer. When every running timer is settled there
//   is nothing to wake up for until something comes from outside (`wake`).
//   A timer that wakes resumes at its next due time of the same schedule,
//   and so does one unsettled by a change in the middle of a round: it
//   fires in that round only if one of its own due times is that very
//   moment, never off its schedule. A free-running clock never settles.
// - After a round a sleeping clock looks ahead: the timer that ticks next
//   (the earliest due time, Timer1 to Timer6 on a tie) sees the game as it
//   is now, for nothing can run before it and anything from outside wakes
//   the timers anyway. If its tick would change nothing it settles at once,
//   without a wake-up, and the next one is looked at; the first that would
//   change something runs at its moment.
#pragma once

#include "core/game.h"

#include <array>
#include <cstdint>
#include <optional>

namespace tarvokia {

class GameClock {
  public:
    explicit GameClock(Screen& screen, bool sleeps = true);

    // Fires every timer due at `now`, in the order Timer1 to Timer6:
    // fire(n) runs the handler of timer n and returns whether the tick
    // changed anything (a dropped tick changed nothing).
    template <class F> void fireDue(std::uint64_t now, F&& fire);

    // Looks ahead after a round at `now` (see above): changes(n) tells
    // whether timer n's tick, run on the game as it is, would change
    // anything. A free-running clock never looks ahead.
    template <class P> void lookAhead(std::uint64_t now, P&& changes);

    // One round of the clock at `now`, as the window and the simulated clock
    // run it: it takes note of timers started or stopped since the last
    // round and, when a tick falls due by `now`, fires every timer due
    // (fireDue) and then looks ahead (lookAhead). Returns whether a tick was
    // due: whether the clock woke at all.
    template <class F, class P> bool round(std::uint64_t now, F&& fire, P&& changes);

    // Takes note of timers started, stopped or given a new interval: such a
    // timer is next due one interval from `now`. Returns whether any did, in
    // which case every timer is unsettled.
    bool sync(std::uint64_t now);

    // Something came from outside at `now` (input, a menu command, a dialog
    // closing, a change to the pictures): every timer is unsettled, and a
    // settled one resumes at its first due time after `now`; the ticks it
    // slept through would have changed nothing.
    void wake(std::uint64_t now);

    // The moment of the next tick to run: the earliest due time of a timer
    // that ticks and is not settled; none when there is none.
    std::optional<std::uint64_t> next() const;

    bool sleeps() const { return sleeps_; }
    bool active(int n) const { return track(n).active; }
    int interval(int n) const { return track(n).interval; }
    bool settled(int n) const { return track(n).settled; }
    // When timer n falls due next on its schedule (whether settled or not).
    std::uint64_t due(int n) const { return track(n).due; }
    // How often timer n has fired.
    std::uint64_t fired(int n) const { return track(n).fired; }

  private:
    struct Track {
        bool active = false;
        int interval = 0;
        std::uint64_t due = 0;
        std::uint64_t fired = 0;
        bool settled = false;
    };

    static std::size_t index(int n) { return static_cast<std::size_t>(n - 1); }
    const Track& track(int n) const { return tracks_[index(n)]; }
    TimerState& state(int n) const;
    bool syncOne(int n, std::uint64_t now);
    void unsettle();
    // A change in the middle of the round at `now`: every timer is
    // unsettled, and a settled one that slept through its due times waits
    // for the first one at `now` or later.
    void unsettleAt(std::uint64_t now);
    // The first due time after `now` on the timer's schedule.
    static void pastNow(Track& k, std::uint64_t now);

    Screen& screen_;
    bool sleeps_;
    std::array<Track, timerFields.size()> tracks_{};
};

// The game's data before a tick, to tell afterwards whether the tick
// changed anything: any of the game's data (a game variable with empty told
// from 0), or anything asked of the host. `hostCalls` counts the messages,
// prompts, draws and re-seeds the host has seen.
class TickWitness {
  public:
    TickWitness(const Game& g, std::uint64_t hostCalls) : data_(g.data()), hostCalls_(hostCalls) {}
    bool changed(const Game& g, std::uint64_t hostCalls) const {
        return hostCalls != hostCalls_ || !identical(g.data(), data_);
    }

  private:
    GameData data_;
    std::uint64_t hostCalls_;
};

// Whether a tick of `handler` would change anything in the game as it is
// now: it runs on a copy of the game's data, over a host that shows
// nothing. A message, prompt, draw, re-seed or close would change
// something, and the tick goes no further; pictures are read through the
// game's own host, as the files are now.
bool tickWouldChange(const Game& g, void (*handler)(Game&));

template <class F> void GameClock::fireDue(std::uint64_t now, F&& fire) {
    sync(now);
    for (int n = 1; n <= timerCount; ++n) {
        if (syncOne(n, now))
            unsettleAt(now); // an earlier tick started or stopped it
        Track& k = tracks_[index(n)];
        if (!k.active || k.due > now)
            continue;
        pastNow(k, now);
        if (k.settled)
            continue; // it would change nothing
        ++k.fired;
        if (fire(n)) {
            unsettleAt(now); // the timers still due now fire on this round
        } else if (sleeps_) {
            k.settled = true;
        }
    }
}

template <class F, class P> bool GameClock::round(std::uint64_t now, F&& fire, P&& changes) {
    sync(now);
    const std::optional<std::uint64_t> due = next();
    if (!due || *due > now)
        return false; // asleep, or not yet: nothing falls due
    fireDue(now, fire);
    lookAhead(now, changes);
    return true;
}

template <class P> void GameClock::lookAhead(std::uint64_t now, P&& changes) {
    if (!sleeps_)
        return;
    sync(now); // a tick of the round may have started or stopped an earlier timer
    for (;;) {
        int soonest = 0;
        for (int n = 1; n <= timerCount; ++n) {
            const Track& k = track(n);
            if (k.active && !k.settled && (soonest == 0 || k.due < track(soonest).due))
                soonest = n;
        }
        if (soonest == 0 || changes(soonest))
            return;
        tracks_[index(soonest)].settled = true;
    }
}

} // namespace tarvokia
