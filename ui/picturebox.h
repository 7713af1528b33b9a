// SPDX-License-Identifier: GPL-3.0-or-later
// A picture box: shows one picture at its own size from its top-left corner,
// never stretched. A box that sizes itself takes its picture's size; a sprite
// lets the background show through its magenta.
#pragma once

#include "core/game.h"

#include <QFrame>

#include <memory>

namespace tarvokia {

class PictureBox : public QFrame {
    Q_OBJECT
  public:
    struct Style {
        bool border = true;
        bool autoSize = false;
        bool sprite = false;
    };

    PictureBox(QWidget* parent, Style style);

    // Shows the picture; nothing happens when it is the one already shown.
    // Returns whether the box changed.
    bool setPicture(const std::shared_ptr<const Bitmap>& bitmap);
    const std::shared_ptr<const Bitmap>& picture() const { return shown_; }
    // The picture shown has been read since it was set (it showed empty
    // until then): the box takes its size and shows it.
    void refresh();

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    void fit();

    Style style_;
    std::shared_ptr<const Bitmap> shown_;
};

} // namespace tarvokia
