// SPDX-License-Identifier: GPL-3.0-or-later
// The window's clock: the game clock of the six timers (core/clock.h) on the
// window's real time, with one precise timer that wakes the window at the
// millisecond for the next tick due, and none while every running timer is
// settled, so that at rest the game sleeps.
#pragma once

#include "core/clock.h"
#include "core/game.h"

#include <QElapsedTimer>
#include <QObject>

#include <cstdint>
#include <functional>

class QTimer;

namespace tarvokia {

class WindowClock : public QObject {
    Q_OBJECT
  public:
    struct Ticks {
        // Runs timer n's handler; whether the tick changed anything.
        std::function<bool(int n)> fire;
        // Whether timer n's tick would change anything if it ran now, for
        // the clock's look ahead.
        std::function<bool(int n)> wouldChange;
    };

    // A sleeping clock rests while no tick can change anything; one that
    // does not runs every tick of the six timers, as plain timers would.
    WindowClock(QObject* parent, Screen& screen, bool sleeps, Ticks ticks);
    ~WindowClock() override;

    const GameClock& clock() const { return clock_; }
    // The one timer that wakes the window for the clock's next tick; it is
    // stopped while the clock sleeps.
    QTimer* wakeTimer() const { return wake_; }
    // The clock's time: milliseconds, and nanoseconds, since it was made.
    std::uint64_t now() const;
    qint64 nanos() const { return elapsed_.nsecsElapsed(); }

    // One tick of timer n given from outside the clock's rounds (a test's):
    // if it changed anything, every timer wakes.
    void tick(int n);
    // Holds the clock: no tick comes but those given with `tick`.
    void hold();
    // Stops the clock for good: the window is closed.
    void stop();
    // While the game waits for the disk no tick fires; a round that fell due
    // meanwhile runs once the wait is over, late, as any late timer does.
    void pause();
    void resume();

    // Takes note of timers that the rules started or stopped, or gave a new
    // interval, and sets the wake-up again (within a round the round does).
    void retime();
    // Something came from outside (input, a dialog closing, a picture file
    // changed): every timer wakes.
    void wake();

  private:
    // A round of the clock's ticks that are due, then the next wake-up.
    void onWake();
    // Sets the wake-up for the clock's next tick, or none while it sleeps.
    void arm();

    GameClock clock_;
    Ticks ticks_;
    QTimer* wake_ = nullptr;
    QElapsedTimer elapsed_;
    bool inRound_ = false;
    bool held_ = false;
    bool stopped_ = false;
    int paused_ = 0;
    bool missed_ = false; // a round fell due while paused
};

} // namespace tarvokia
