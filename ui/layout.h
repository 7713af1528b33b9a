// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's controls, each at its place and size in twips, with its
// caption: the world view with the battle and items panels over it, the
// status panel, the direction pad, the test controls and the File menu.
// Only the layout: what the controls do, and the captions of the buttons,
// the menu items and the panels the game shows, are the wiring table's
// (play/controls.h); what they show is the screen binder's.
#pragma once

class QMainWindow;

namespace tarvokia {

// Builds every control of Main1 into `window`, named as the game names it.
// The controls that the game writes start empty; the screen binder gives
// them their first state.
void layOutMain1(QMainWindow& window);

} // namespace tarvokia
