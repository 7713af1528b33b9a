// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader reads of the main window beyond its captions: each
// label that shows a value is read with what the value is ("HP 40",
// "Healing Herb 2"), each picture by what it shows (the hero, the monster
// by its name, the world's screen by its row and column), and the two
// position boxes by their captions. The names follow the game as it goes.
#pragma once

#include "core/game.h"

#include <QString>

#include <memory>
#include <vector>

class QWidget;

namespace tarvokia {

class PictureBox;

class SpokenNames {
  public:
    // Names what never changes under `window`, and gives each value label
    // its word.
    explicit SpokenNames(QWidget& window);

    // Names the pictures for what they show now.
    void show(const Game& g);

  private:
    struct Named {
        PictureBox* box;
        QString name;
    };
    static void name(Named& n, const QString& now);

    Named world_;
    Named backdrop_;
    Named monster_;
    // The world's screen the battle's backdrop was taken from.
    const Bitmap* backdropFrom_ = nullptr;
};

} // namespace tarvokia
