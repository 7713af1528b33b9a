// SPDX-License-Identifier: GPL-3.0-or-later
#include "play/startup.h"

#include "play/newgame.h"

namespace tarvokia {

// Prepares the game state when the main window loads, and hands both closing commands to the host.
// Timer6 gets no interval here, unlike the other five.
void Main1_Load(Game& g) {
    Screen& s = g.screen;
    g.vars.walkframe = 1;
    s.Timer1.interval = 2;
    s.Timer2.interval = 10;
    s.Timer3.interval = 5;
    s.Timer4.interval = 1;
    s.Timer5.interval = 5;
    defaultshit(g);
    s.Timer2.running = false;
    s.Timer3.running = false;
}

void Command5_Click(Game& g) {
    g.host.closeMain();
}

void Quit_Click(Game& g) {
    g.host.closeMain();
}

} // namespace tarvokia
