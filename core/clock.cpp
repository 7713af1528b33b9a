// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/clock.h"

#include <exception>

namespace tarvokia {

// Schedules the six timers by keeping a track beside each timer field of the screen. Handlers
// write those fields directly, so a start, stop or new interval counts only once sync or syncOne
// compares field and track. A change clears every settled mark, after moving overdue settled
// timers along their own cadence. Separately, tickWouldChange tries a handler on a copy of the
// game.
GameClock::GameClock(Screen& screen, bool sleeps) : screen_(screen), sleeps_(sleeps) {
    sync(0);
}

TimerState& GameClock::state(int n) const {
    return screen_.*timerFields[index(n)];
}

bool GameClock::syncOne(int n, std::uint64_t now) {
    const TimerState& t = state(n);
    Track& k = tracks_[index(n)];
    const bool on = ticking(t);
    const bool changed = on != k.active || (on && t.interval != k.interval);
    // A stopped timer keeps its old due time, which is replaced when it starts again.
    if (on && changed)
        k.due = now + static_cast<std::uint64_t>(t.interval);
    k.active = on;
    k.interval = t.interval;
    return changed;
}

bool GameClock::sync(std::uint64_t now) {
    bool any = false;
    // syncOne stands left of the || so that every timer is compared even after one has changed.
    for (int n = 1; n <= timerCount; ++n)
        any = syncOne(n, now) || any;
    if (any)
        wake(now);
    return any;
}

void GameClock::wake(std::uint64_t now) {
    // Must come before unsettle, which clears the marks that pick out the sleepers.
    for (Track& k : tracks_)
        if (k.active && k.settled)
            pastNow(k, now);
    unsettle();
}

void GameClock::unsettle() {
    for (Track& k : tracks_)
        k.settled = false;
}

void GameClock::unsettleAt(std::uint64_t now) {
    // Since due is below now, now is at least 1 and the subtraction cannot wrap.
    for (Track& k : tracks_)
        if (k.active && k.settled && k.due < now)
            pastNow(k, now - 1); // the first due time at `now` or later
    unsettle();
}

// Needs an interval above 0, which an active track has. With due 100, interval 30 and now 170, due
// becomes 190; a due time equal to now moves one whole interval.
void GameClock::pastNow(Track& k, std::uint64_t now) {
    const auto step = static_cast<std::uint64_t>(k.interval);
    if (k.due <= now)
        k.due += ((now - k.due) / step + 1) * step;
}

std::optional<std::uint64_t> GameClock::next() const {
    std::optional<std::uint64_t> soonest;
    for (const Track& k : tracks_)
        if (k.active && !k.settled && (!soonest || k.due < *soonest))
            soonest = k.due;
    return soonest;
}

namespace {

// What a tick would show or ask: the look ahead stops there.
struct WouldShow : std::exception {};

// A host that shows nothing: it stops the tick at its first message,
// prompt, draw, re-seed or close, and reads pictures as the game's does.
class ProbeHost : public Host {
  public:
    explicit ProbeHost(Host& real) : real_(real) {}
    void message(const std::string&) override { throw WouldShow(); }
    std::string input(const std::string&) override { throw WouldShow(); }
    void reseed() override { throw WouldShow(); }
    double draw() override { throw WouldShow(); }
    std::shared_ptr<const Bitmap> readPicture(const std::string& tail) override {
        return real_.readPicture(tail);
    }
    void closeMain() override { throw WouldShow(); }

  private:
    Host& real_;
};

} // namespace

bool tickWouldChange(const Game& g, void (*handler)(Game&)) {
    ProbeHost host(g.host);
    Game probe(host);
    probe.data() = g.data();
    // Taken after the copy, so only the handler's own changes count. Both host counts are 0
    // because a counted call throws instead.
    const TickWitness before(probe, 0);
    try {
        handler(probe);
    } catch (const WouldShow&) {
        return true;
    }
    return before.changed(probe, 0);
}

} // namespace tarvokia
