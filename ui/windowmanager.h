// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a window manager runs on the game's display: one that frames and
// places the windows, so that a window just shown is not yet where it will
// stay. On X that is what the root window's _NET_SUPPORTING_WM_CHECK says,
// when it names a window that still lives and names itself the same way;
// a bare X display has none, and the windows stand where they are put.
#pragma once

class QWidget;

namespace tarvokia {

// Asks the X server each time (a moment's round trip); false on any other
// display.
bool windowManagerRuns();

// On an X display where no window manager runs, nothing gives a window the
// keyboard, and keys go to wherever the pointer stands: the shown window
// takes the keyboard itself. Elsewhere the window manager gives it, and
// this does nothing.
void takeTheKeyboardOnABareDisplay(QWidget* window);

// The same for a window just shown, once the display shows it: asked before
// the window is mapped, the X server refuses the keyboard (as it may on a
// busy machine, right after show()).
void takeTheKeyboardOnceShown(QWidget* window);

} // namespace tarvokia
