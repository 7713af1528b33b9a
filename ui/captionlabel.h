// SPDX-License-Identifier: GPL-3.0-or-later
// A label of the game's windows. One that sizes itself grows with its
// caption, never below its laid-out size. Where the border of what it lies
// on, or a label laid out after it on its line, cuts it, the text shows up
// to there and the whole text is its tooltip. Assistive technology reads the
// whole caption, and an empty label as empty; a label that shows a value
// is read with what the value is.
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>

#include <optional>

namespace tarvokia {

class CaptionLabel : public QLabel {
    Q_OBJECT
  public:
    struct Style {
        QColor colour = {}; // of the text; none: the window's text colour
        bool centred = false;
        bool autoSize = false;    // grows with its caption
        bool transparent = false; // leaves its background unfilled
        std::optional<QFont> font = {};
    };

    CaptionLabel(QWidget* parent, QRect r, Style style, const QString& caption);

    void setCaption(const QString& text);
    // What the value the label shows is, for a screen reader: it reads the
    // label as that word and the caption ("HP 40"), in step with it.
    void setSpokenAs(const QString& what);
    QString spokenAs() const { return what_; }

    // Sizes the label to its caption and works out what of it shows. Each
    // caption set does it; the window does it once more for every label when
    // all of them are in place, since a later label may cut an earlier one.
    void fit();

    // Whether part of the caption does not show.
    bool isCut() const { return cut_; }
    // The part of the label that shows, in its own coordinates.
    QRect shownRect() const { return shown_; }

  private:
    Style style_;
    QString what_;
    QSize base_;
    QRect shown_;
    bool cut_ = false;
};

} // namespace tarvokia
