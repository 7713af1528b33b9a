// SPDX-License-Identifier: GPL-3.0-or-later
#include "storm/events.h"

#include "support/controls_by_role.h"

namespace tarvokia::storm {

namespace {

// Each event's row of the wiring table, looked up once.
struct Rows {
    // Stays null for the timers, which send reaches by number, and for DamageFiles, which names no
    // control.
    std::array<const ControlRow*, eventCount> control{};
    Rows() {
        for (std::size_t i = 0; i < eventCount; ++i)
            if (events[i].control && timerOf(static_cast<Ev>(i)) == 0)
                control[i] = tarvokia::control(events[i].control);
    }
};

const ControlRow* rowOf(Ev e) {
    static const Rows rows;
    return rows.control[static_cast<std::size_t>(e)];
}

} // namespace

bool available(const Screen& s, Ev e) {
    if (const int n = timerOf(e))
        return ticking(s.*timer(n).field);
    const ControlRow* c = rowOf(e);
    // An event without a row, such as DamageFiles, is let through whatever the screen shows.
    return !c || test::clickable(*c, s);
}

Ev pick(Random& r, const Screen& s, int fileWeight) {
    std::array<long long, eventCount> upTo{};
    long long total = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Ev e = static_cast<Ev>(i);
        const int w = events[i].weight < 0 ? fileWeight : events[i].weight;
        if (available(s, e))
            total += w;
        // An unavailable event repeats the sum before it, so no draw lands on it: with only Timer2
        // of the first three stopped, the sums run 2000, 2000, 2800, and a draw of 2000 gives
        // Timer3.
        upTo[i] = total;
    }
    // The range needs a positive total, so some available event must carry weight.
    const long long at = r.uniform(0, total - 1);
    for (std::size_t i = 0; i < events.size(); ++i)
        if (at < upTo[i])
            return static_cast<Ev>(i);
    return Ev::Timer1;
}

void send(Game& g, Ev e) {
    if (const int n = timerOf(e)) {
        timer(n).handler(g);
        return;
    }
    if (const ControlRow* c = rowOf(e); c && c->handler)
        c->handler(g);
}

} // namespace tarvokia::storm
