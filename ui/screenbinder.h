// SPDX-License-Identifier: GPL-3.0-or-later
// The screen binder: brings the window's widgets in line with the game's
// screen data, touching only what changed since it last did (a label whose
// caption is unchanged is not set again, a picture box that would show the
// same image is not repainted). Which widget shows which field is the
// wiring table's (play/controls.h).
//
// It also keeps the keyboard's focus where the player put it. A button
// that the game disables (or a panel it hides) while it holds the focus
// would hand the focus on to the next control, whose press the player
// never chose: "Atack", disabled for the monster's turn, would pass it to
// "Items". So the window itself takes it then, which no key presses, and
// when that button comes back (enabled, or its panel shown) it gets the
// focus back, unless the player has put it on another control meanwhile: a
// fight can be fought with Space alone. (The window keeps the focus where a
// dialog's closing would otherwise give it to the first control.)
//
// The panels of the world view lie at one place, one over the other: the
// world view, the battle panel over it, the items panel over both. Only the
// top one the game shows is shown; one under it is hidden, so that no key,
// click or screen reader reaches a control the player cannot see. When the
// battle panel opens, the keyboard goes to "Atack" (or waits on the window
// until "Atack" can be pressed); when the items panel opens, to its first
// button that can be pressed; when the items panel closes, back to where
// it was before it opened.
#pragma once

#include "core/game.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class QLineEdit;

namespace tarvokia {

class CaptionLabel;
class PictureBox;

// The widget of that name under `root`, which a row of the wiring table
// names. A row without its widget would leave a control of the game dead:
// the window does not start without it, in any build.
template <class Widget> Widget* wiredWidget(const QObject& root, const char* name) {
    auto* w = root.findChild<Widget*>(QString::fromLatin1(name));
    if (!w)
        qFatal("The window has no %s for the game's wiring: it cannot start.", name);
    return w;
}

class ScreenBinder {
  public:
    // Binds every panel, label, text box, picture box and sprite of the
    // wiring table to its widget under `window`, and shows what a new
    // game's screen data hold before start-up runs.
    explicit ScreenBinder(QWidget& window);

    // Brings the widgets in line with `s`.
    void show(const Screen& s);

  private:
    struct LabelLink {
        CaptionLabel* label;
        std::string Screen::*field;
        std::string shown;
    };
    struct PictureLink {
        PictureBox* box;
        Picture Screen::*field;
    };
    struct SpriteLink {
        PictureBox* box;
        Sprite Screen::*field;
        int left; // twips
        int top;
    };
    // A panel shown or hidden, a button enabled or disabled.
    struct SwitchLink {
        QWidget* widget;
        bool Screen::*field;
        void (QWidget::*apply)(bool);
        bool state;
    };
    struct TextLink {
        QLineEdit* box;
        TextBox Screen::*field;
        std::uint64_t writes;
    };

    // One of the panels that lie one over the other, bottom first; the world
    // view, which the game never hides, has no field.
    struct PanelLink {
        QWidget* widget;
        bool Screen::*field;
        bool wanted;
    };

    void bindSwitch(QWidget* w, bool Screen::*field, void (QWidget::*apply)(bool));
    // Shows the top panel the game shows, and hides those under it.
    void showPanels(const Screen& s);
    // Moves the keyboard as panels open and close; `had` is the control
    // that had it before.
    void movePanelFocus(bool battleOpened, bool itemsOpened, bool itemsClosed, QWidget* had);
    // Puts the focus on `c` or, while it cannot take it, on the window
    // until it can.
    void focusOn(QWidget* c);
    // Turns a switch off; where that takes the focus from the control that
    // holds it, the window takes it, and that control is kept to be given
    // it back.
    void switchOff(SwitchLink& k);
    // Gives the focus back to the control that lost it to a switch, once it
    // can take it again and while the window still holds it.
    void giveFocusBack();

    QWidget* window_;
    QPointer<QWidget> focusToGiveBack_;
    // Where the keyboard was before the items panel opened.
    QPointer<QWidget> beforeItems_;
    std::vector<PanelLink> panels_;
    QWidget* atack_ = nullptr;

    std::vector<LabelLink> labels_;
    std::vector<PictureLink> pictures_;
    std::vector<SpriteLink> sprites_;
    std::vector<SwitchLink> switches_;
    std::vector<TextLink> texts_;
};

} // namespace tarvokia
