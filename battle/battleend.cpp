// SPDX-License-Identifier: GPL-3.0-or-later
#include "battle/battleend.h"

namespace tarvokia {

// Closes a battle by stopping timers, clearing the panel flag and giving the hero the turn;
// calling either function again changes nothing further.
void fightover(Game& g) {
    g.vars.inbattle = 2;
    g.vars.turn = 1;
    g.screen.Timer2.running = false;
    g.screen.Timer3.running = false;
    g.screen.Timer4.running = false;
    g.screen.Frame4 = false;
}

void playerdead(Game& g) {
    g.vars.turn = 1;
    g.screen.Timer2.running = false;
    g.screen.Timer3.running = false;
    g.screen.Frame4 = false;
}

} // namespace tarvokia
