// The game's six timer handlers by timer number, for the simulated clock.
#pragma once

#include "battle/combat.h"
#include "core/game.h"
#include "core/statustick.h"
#include "items/items.h"
#include "support/sim_clock.h"

namespace tarvokia::test {

inline SimClock::Fire gameTimers(Game& g) {
    return [&g](int n) {
        switch (n) {
        case 1:
            Timer1_Timer(g);
            break;
        case 2:
            Timer2_Timer(g);
            break;
        case 3:
            Timer3_Timer(g);
            break;
        case 4:
            Timer4_Timer(g);
            break;
        case 5:
            Timer5_Timer(g);
            break;
        case 6:
            Timer6_Timer(g);
            break;
        default:
            break;
        }
    };
}

} // namespace tarvokia::test
