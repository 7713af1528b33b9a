// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and closing of the main window.
#pragma once

#include "core/game.h"

namespace tarvokia {

// The main window's load event: first walking frame, timer intervals, the
// new-game defaults, then the two battle timers stopped.
void Main1_Load(Game& g);

// "Exit" and "&Quit": close the main window, asking and saving nothing.
void Command5_Click(Game& g);
void Quit_Click(Game& g);

} // namespace tarvokia
