// SPDX-License-Identifier: GPL-3.0-or-later
// The looks the game's windows were laid out with, kept whatever the
// desktop's theme: light colours with black text, and frames that draw their
// caption on their top border line.
#pragma once

#include <QPalette>

class QGroupBox;
class QStyle;
class QWidget;

namespace tarvokia {

// The light colours of the game's windows: the grey button face, black
// text, white boxes. Every colour of every group is set, so nothing of the
// desktop's palette shows through in the widgets inside. One palette for
// the whole run.
const QPalette& classicPalette();

// Gives a window and everything in it the classic colours. Dialogs opened
// over it keep the desktop's colours.
void useClassicColours(QWidget* window);

// The style for a frame: its border runs through the middle of its caption,
// so that a control placed 210 twips (14 pixels) below the frame's top sits
// clear of the line. Everything else is drawn by the application's style.
QStyle* frameStyle();

// A frame (group box) with its caption on its top border line.
void useClassicFrame(QGroupBox* frame);

} // namespace tarvokia
