// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screenbinder.h"

#include "play/controls.h"
#include "ui/captionlabel.h"
#include "ui/picturebox.h"
#include "ui/readingorder.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

namespace tarvokia {

namespace {

// What the window shows before start-up runs.
const Screen atCreation{};

// The panels over the world view, as they lie.
constexpr std::size_t battlePanel = 1;
constexpr std::size_t itemsPanel = 2;

} // namespace

ScreenBinder::ScreenBinder(QWidget& window) : window_(&window) {
    // The rules show and hide the panels of the wiring table over the world
    // view...
    panels_.push_back({wiredWidget<QGroupBox>(window, "Frame1"), nullptr, true});
    for (const PanelRow& p : panels)
        panels_.push_back({wiredWidget<QGroupBox>(window, p.name), p.shown, atCreation.*p.shown});
    if (panels_.size() != 3 ||
        panels_[battlePanel].widget->objectName() != QLatin1String("Frame4") ||
        panels_[itemsPanel].widget->objectName() != QLatin1String("Frame5"))
        qFatal("The window's panels are not the world view, the battle and the items panels.");
    showPanels(atCreation);
    atack_ = wiredWidget<QPushButton>(window, "Command7");
    // ...write its labels, its text boxes and the pictures its boxes show,
    // move the hero sprite...
    for (const LabelRow& r : labels) {
        const std::string& first = atCreation.*r.field;
        auto* l = wiredWidget<CaptionLabel>(window, r.name);
        l->setCaption(QString::fromStdString(first));
        labels_.push_back({l, r.field, first});
    }
    for (const TextRow& r : textBoxes) {
        const TextBox& first = atCreation.*r.field;
        auto* t = wiredWidget<QLineEdit>(window, r.name);
        t->setText(QString::fromStdString(first.text));
        texts_.push_back({t, r.field, first.writes});
    }
    for (const PictureRow& r : pictureBoxes)
        pictures_.push_back({wiredWidget<PictureBox>(window, r.name), r.field});
    for (const SpriteRow& r : sprites) {
        const Sprite& first = atCreation.*r.field;
        sprites_.push_back(
            {wiredWidget<PictureBox>(window, r.name), r.field, first.left, first.top});
    }
    // ...and enable the buttons it says.
    for (const ControlRow& c : controls)
        if (c.enabled)
            bindSwitch(wiredWidget<QPushButton>(window, c.name), c.enabled, &QWidget::setEnabled);
}

void ScreenBinder::bindSwitch(QWidget* w, bool Screen::*field, void (QWidget::*apply)(bool)) {
    const bool first = atCreation.*field;
    (w->*apply)(first);
    switches_.push_back({w, field, apply, first});
}

void ScreenBinder::switchOff(SwitchLink& k) {
    // The window's focus is its own even while a dialog over it has the
    // keyboard: it is what the window gives the keyboard to once it is
    // active again.
    QWidget* focus = window_->focusWidget();
    const bool takesIt = focus && (focus == k.widget || k.widget->isAncestorOf(focus));
    if (takesIt && focus != window_) {
        window_->setFocus(Qt::OtherFocusReason);
        focusToGiveBack_ = focus;
    }
    (k.widget->*(k.apply))(false);
}

void ScreenBinder::showPanels(const Screen& s) {
    bool covered = false;
    // From the top down: a panel the game shows covers those under it.
    for (std::size_t i = panels_.size(); i-- > 0;) {
        PanelLink& p = panels_[i];
        if (p.field)
            p.wanted = s.*(p.field);
        const bool shown = p.wanted && !covered;
        covered = covered || p.wanted;
        if (shown == !p.widget->isHidden())
            continue;
        if (shown) {
            p.widget->setVisible(true);
            continue;
        }
        QWidget* focus = window_->focusWidget();
        if (focus && focus != window_ && p.widget->isAncestorOf(focus)) {
            window_->setFocus(Qt::OtherFocusReason);
            focusToGiveBack_ = focus;
        }
        p.widget->setVisible(false);
    }
}

void ScreenBinder::focusOn(QWidget* c) {
    focusToGiveBack_ = nullptr;
    if (c && c->isVisibleTo(window_) && c->isEnabled()) {
        c->setFocus(Qt::OtherFocusReason);
        return;
    }
    window_->setFocus(Qt::OtherFocusReason);
    if (c && c->isVisibleTo(window_))
        focusToGiveBack_ = c;
}

void ScreenBinder::movePanelFocus(bool battleOpened, bool itemsOpened, bool itemsClosed,
                                  QWidget* had) {
    QWidget* items = panels_[itemsPanel].widget;
    if (itemsOpened) {
        beforeItems_ = had;
        QWidget* first = nullptr;
        for (QWidget* c : readingOrder(*items))
            if (c->isEnabled()) {
                first = c;
                break;
            }
        focusOn(first);
    }
    if (battleOpened) {
        // Under the items panel, "Back" leads to it.
        if (items->isHidden())
            focusOn(atack_);
        else
            beforeItems_ = atack_;
    }
    if (itemsClosed && !itemsOpened) {
        QWidget* back = beforeItems_;
        beforeItems_ = nullptr;
        if (back && back->isVisibleTo(window_))
            focusOn(back);
    }
}

void ScreenBinder::giveFocusBack() {
    if (!focusToGiveBack_)
        return;
    if (window_->focusWidget() != window_) {
        // The player has chosen another control meanwhile.
        focusToGiveBack_ = nullptr;
        return;
    }
    if (!focusToGiveBack_->isVisibleTo(window_) || !focusToGiveBack_->isEnabled())
        return;
    focusToGiveBack_->setFocus(Qt::OtherFocusReason);
    focusToGiveBack_ = nullptr;
}

void ScreenBinder::show(const Screen& s) {
    for (LabelLink& l : labels_) {
        const std::string& want = s.*(l.field);
        if (want == l.shown)
            continue;
        l.shown = want;
        l.label->setCaption(QString::fromStdString(want));
    }

    for (PictureLink& p : pictures_)
        p.box->setPicture((s.*(p.field)).bitmap);
    for (SpriteLink& p : sprites_) {
        const Sprite& want = s.*(p.field);
        p.box->setPicture(want.picture.bitmap);
        if (want.left != p.left || want.top != p.top) {
            p.left = want.left;
            p.top = want.top;
            p.box->move(p.left / 15, p.top / 15);
        }
    }

    // The control the keyboard was on: the window's own focus, or the one
    // it waits to give back to.
    QWidget* had = window_->focusWidget();
    if ((!had || had == window_) && focusToGiveBack_)
        had = focusToGiveBack_;
    const bool battleWas = panels_[battlePanel].wanted;
    const bool itemsWere = panels_[itemsPanel].wanted;
    showPanels(s);
    for (SwitchLink& k : switches_) {
        if (s.*(k.field) == k.state)
            continue;
        k.state = s.*(k.field);
        if (k.state)
            (k.widget->*(k.apply))(true);
        else
            switchOff(k);
    }
    movePanelFocus(!battleWas && panels_[battlePanel].wanted,
                   !itemsWere && panels_[itemsPanel].wanted,
                   itemsWere && !panels_[itemsPanel].wanted, had);
    giveFocusBack();

    // Every write shows, even of the same text over what the player typed.
    for (TextLink& t : texts_) {
        const TextBox& want = s.*(t.field);
        if (want.writes == t.writes)
            continue;
        t.writes = want.writes;
        t.box->setText(QString::fromStdString(want.text));
    }
}

} // namespace tarvokia
