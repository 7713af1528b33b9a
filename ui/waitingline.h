// SPDX-License-Identifier: GPL-3.0-or-later
// The line that tells the player the game waits for the disk, and for
// which folder. It lies in the strip between the world view and the
// controls along the foot of the window, where it covers no control; a
// folder too long for it is shortened in its middle, and the whole line is
// its tooltip and what a screen reader reads.
#pragma once

#include <QLabel>
#include <QString>

namespace tarvokia {

class WaitingLine : public QLabel {
  public:
    // `area` is the window's client area, `above` the panel it lies under.
    WaitingLine(QWidget* area, const QWidget* above);

    // Shows the line for `folder`; hides it for an empty one.
    void tell(const QString& folder);

  private:
    // The free strip under `above_`, as wide as it, down to the first
    // control below it.
    QRect strip() const;

    const QWidget* above_;
};

} // namespace tarvokia
