// SPDX-License-Identifier: GPL-3.0-or-later
// The game's six timer handlers by timer number, for the simulated clock.
#pragma once

#include "core/game.h"
#include "play/controls.h"
#include "support/sim_clock.h"

namespace tarvokia::test {

inline SimClock::Fire gameTimers(Game& g) {
    return [&g](int n) {
        if (n >= 1 && n <= static_cast<int>(timers.size()))
            timer(n).handler(g);
    };
}

} // namespace tarvokia::test
