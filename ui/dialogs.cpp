// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMoveEvent>
#include <QTimer>
#include <QWindow>

#include <limits>

namespace tarvokia {
namespace {

// A dialog opens centred over the window it belongs to, from where that
// window is on the screen and how wide the frames are that the window
// manager draws around the windows. A window that has only just been shown
// (the start-up messages come right after) may not be there yet: the window
// manager frames and places it first, and a dialog placed before it has
// said how wide its frame is would be placed for a frame Qt guesses (10 by
// 40 pixels), well off the centre. So the first dialog waits until the
// window is on the screen and, on an X display, where the window manager
// draws the frames, until it has framed the window: a moment at most,
// taking no input from the player meanwhile. Later ones do not wait, not
// even while the window is minimised.
bool framedOnScreen(QWindow* w) {
    if (!w->isExposed())
        return false;
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    return !w->frameMargins().isNull();
}

void waitUntilOnScreen(QWidget* parent) {
    if (!parent || !parent->isVisible())
        return;
    QWidget* top = parent->window();
    QWindow* w = top->windowHandle();
    const char* seen = "tarvokiaSeenOnScreen";
    if (!w || w->property(seen).toBool())
        return;
    w->setProperty(seen, true);
    QElapsedTimer waited;
    waited.start();
    QTimer wake; // so that the wait below never outlasts the moment
    wake.start(10);
    while (!framedOnScreen(w) && waited.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents);
    // What the dialog's placing reads is the frame as the widget knows it,
    // which it learns only when its window moves: a window that the window
    // manager framed where it stood has not moved, so the widget is told.
    if (!w->frameMargins().isNull() && top->geometry().topLeft() == top->pos()) {
        QMoveEvent framed(w->position(), w->position());
        QCoreApplication::sendEvent(w, &framed);
    }
}

// Plain buttons: a caption and nothing else.
void plainButtons(QWidget* dialog) {
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        b->setIcon(QIcon());
}

} // namespace

void showMessageBox(QWidget* parent, const QString& text) {
    waitUntilOnScreen(parent);
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("Tarvokia"));
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setIcon(QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    plainButtons(&box);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

QString askForText(QWidget* parent, const QString& prompt) {
    waitUntilOnScreen(parent);
    QInputDialog dlg(parent);
    dlg.setWindowTitle(QStringLiteral("Tarvokia"));
    dlg.setInputMode(QInputDialog::TextInput);
    dlg.setLabelText(prompt);
    dlg.setTextValue(QString());
    // A name may be of any length; the line edit would stop at 32,767.
    if (auto* field = dlg.findChild<QLineEdit*>())
        field->setMaxLength(std::numeric_limits<int>::max());
    dlg.setOkButtonText(QStringLiteral("OK"));
    dlg.setCancelButtonText(QStringLiteral("Cancel"));
    plainButtons(&dlg);
    dlg.setWindowModality(Qt::ApplicationModal);
    if (dlg.exec() != QDialog::Accepted)
        return {};
    return dlg.textValue();
}

} // namespace tarvokia
