// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/windowclock.h"

#include <QTimer>

namespace tarvokia {

// Runs the game clock's rounds from one single-shot timer: after each round the clock is asked for
// its next tick and the timer is set for it, or left off when there is none. `wake` and `retime`
// bring outside changes to the clock and set the timer again. Stopping or holding turns the timer
// off, while a pause lets it fire but puts the round off until `resume`.
WindowClock::WindowClock(QObject* parent, Screen& screen, bool sleeps, Ticks ticks)
    : QObject(parent), clock_(screen, sleeps), ticks_(std::move(ticks)) {
    elapsed_.start();
    // The game clock wakes the window, at the millisecond, for its next tick.
    wake_ = new QTimer(this);
    wake_->setObjectName(QStringLiteral("clock"));
    wake_->setTimerType(Qt::PreciseTimer);
    wake_->setSingleShot(true);
    connect(wake_, &QTimer::timeout, this, &WindowClock::onWake);
}

WindowClock::~WindowClock() {
    wake_->stop();
}

std::uint64_t WindowClock::now() const {
    return static_cast<std::uint64_t>(elapsed_.elapsed());
}

void WindowClock::tick(int n) {
    // The handler itself may stop the clock, so that is asked again after it.
    if (!stopped_ && ticks_.fire(n) && !stopped_) {
        clock_.wake(now());
        arm();
    }
}

void WindowClock::hold() {
    held_ = true;
    wake_->stop();
}

void WindowClock::stop() {
    stopped_ = true;
    wake_->stop();
}

void WindowClock::pause() {
    ++paused_;
}

void WindowClock::resume() {
    // Pauses nest: after two, the first resume leaves the count at 1 and only the second starts a
    // missed round.
    if (paused_ > 0 && --paused_ == 0 && missed_) {
        missed_ = false;
        if (!stopped_ && !held_)
            wake_->start(0);
    }
}

void WindowClock::retime() {
    if (!inRound_ && clock_.sync(now()))
        arm();
}

void WindowClock::wake() {
    if (stopped_)
        return;
    const std::uint64_t t = now();
    clock_.sync(t);
    clock_.wake(t);
    arm();
}

void WindowClock::onWake() {
    if (stopped_ || held_ || inRound_)
        return;
    if (paused_ > 0) {
        missed_ = true;
        return;
    }
    inRound_ = true;
    clock_.round(now(), ticks_.fire, ticks_.wouldChange);
    inRound_ = false;
    // Comes after inRound_ is cleared, as arm does nothing within a round.
    arm();
}

void WindowClock::arm() {
    if (stopped_ || held_ || inRound_)
        return;
    clock_.sync(now());
    const auto next = clock_.next();
    if (!next) {
        wake_->stop(); // every running timer is settled: sleep
        return;
    }
    // To the nanosecond, so the wake-up comes at the very millisecond due.
    const qint64 at = static_cast<qint64>(*next) * 1000000;
    const qint64 ns = elapsed_.nsecsElapsed();
    // Rounded up, so as not to wake early: due at 20 ms with 17.3 ms elapsed, 2.7 ms becomes 3. An
    // overdue tick gets 0.
    wake_->start(at > ns ? static_cast<int>((at - ns + 999999) / 1000000) : 0);
}

} // namespace tarvokia
