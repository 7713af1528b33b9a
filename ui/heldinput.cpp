// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/heldinput.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace tarvokia {
namespace {

// A key given again is a new press, not one from the keyboard: the window
// then looks for a shortcut it may be, as for the key itself.
std::unique_ptr<QEvent> keyAgain(const QKeyEvent& k) {
    return std::make_unique<QKeyEvent>(k.type(), k.key(), k.modifiers(), k.nativeScanCode(),
                                       k.nativeVirtualKey(), k.nativeModifiers(), k.text(),
                                       k.isAutoRepeat(), static_cast<quint16>(k.count()),
                                       k.device());
}

} // namespace

HeldInput::HeldInput() {
    retry_.setSingleShot(true);
    retry_.setInterval(20);
    connect(&retry_, &QTimer::timeout, this, [this] { giveBackNow(); });
}

HeldInput::~HeldInput() {
    if (installed_)
        qApp->removeEventFilter(this);
}

void HeldInput::set(Mode m) {
    mode_ = m;
    // A wait that begins while a held press is given again holds what
    // comes meanwhile.
    passing_ = false;
    const bool needed = m != Mode::takes;
    if (needed && !installed_)
        qApp->installEventFilter(this);
    else if (!needed && installed_)
        qApp->removeEventFilter(this);
    installed_ = needed;
}

bool HeldInput::eventFilter(QObject* o, QEvent* e) {
    if (passing_ || mode_ == Mode::takes || !(o->isWidgetType() || o->isWindowType()))
        return false;
    const bool holds = mode_ == Mode::holds;
    switch (e->type()) {
    case QEvent::ShortcutOverride:
        // Held, a key is the control's own: its shortcut is looked for
        // when it is given again.
        if (holds)
            e->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (holds)
            held_.push_back({o, keyAgain(*static_cast<QKeyEvent*>(e))});
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        if (holds)
            held_.push_back({o, std::unique_ptr<QEvent>(e->clone())});
        return true;
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

bool HeldInput::blocked(const QObject* to) {
    const QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return false;
    const QWidget* w = qobject_cast<const QWidget*>(to);
    if (!w)
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowHandle() == to)
                w = top;
    return !w || w->window() != modal;
}

void HeldInput::giveBack(std::function<bool()> mayGo) {
    mayGo_ = std::move(mayGo);
    giveBackNow();
}

void HeldInput::giveBackNow() {
    while (!held_.empty()) {
        if ((mayGo_ && !mayGo_()) || mode_ != Mode::takes)
            return; // a wait is under way: it gives them back when it ends
        Held& next = held_.front();
        if (next.to && blocked(next.to)) {
            retry_.start();
            return;
        }
        Held h = std::move(next);
        held_.pop_front();
        if (!h.to)
            continue;
        passing_ = true;
        QCoreApplication::sendEvent(h.to, h.event.get());
        passing_ = false;
    }
}

void HeldInput::drop() {
    held_.clear();
    retry_.stop();
}

} // namespace tarvokia
