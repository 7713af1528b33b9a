// SPDX-License-Identifier: GPL-3.0-or-later
// The game's two dialogs as the player sees them: a message box captioned
// "Tarvokia" with no icon and one OK button, and the prompt that asks for
// a text. Both are application-modal and open centred over `parent`.
#pragma once

#include <QString>

class QWidget;

namespace tarvokia {

void showMessageBox(QWidget* parent, const QString& text);
// The text given, or an empty one when the player cancels.
QString askForText(QWidget* parent, const QString& prompt);

} // namespace tarvokia
