// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs.h"

#include "ui/windowmanager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QLabel>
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
// taking no input from the player meanwhile. On a bare X display no frame
// ever comes, so there it does not wait for one. Later ones do not wait,
// not even while the window is minimised.
bool framedOnScreen(QWindow* w, bool framesCome) {
    if (!w->isExposed())
        return false;
    return !framesCome || !w->frameMargins().isNull();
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
    const bool framesCome = windowManagerRuns();
    while (!framedOnScreen(w, framesCome) && waited.elapsed() < 1000)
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

// Where no window manager runs, nothing gives the keyboard back to the
// window a dialog sat over once it has closed: the window takes it back
// itself, so that a player at the keyboard goes on where they were.
void giveTheKeyboardBack(QWidget* parent) {
    if (!QApplication::activeWindow())
        takeTheKeyboardOnABareDisplay(parent);
}

// What every dialog of the game has: its caption, plain buttons (a caption
// and nothing else), and all input its own while it is open.
void asTheGameShowsIt(QDialog& dialog) {
    dialog.setWindowTitle(QStringLiteral("Tarvokia"));
    for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>())
        b->setIcon(QIcon());
    dialog.setWindowModality(Qt::ApplicationModal);
}

} // namespace

void showMessageBox(QWidget* parent, const QString& text) {
    waitUntilOnScreen(parent);
    QMessageBox box(parent);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setIcon(QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    asTheGameShowsIt(box);
    // A screen reader reads the box's text first, not the empty place of
    // the icon it has none of.
    for (QLabel* l : box.findChildren<QLabel*>())
        if (l->text().isEmpty() && l->pixmap().isNull())
            l->hide();
    box.setAccessibleDescription(text);
    box.exec();
    giveTheKeyboardBack(parent);
}

QString askForText(QWidget* parent, const QString& prompt) {
    waitUntilOnScreen(parent);
    QInputDialog dlg(parent);
    dlg.setInputMode(QInputDialog::TextInput);
    dlg.setLabelText(prompt);
    dlg.setTextValue(QString());
    // A name may be of any length; the line edit would stop at 32,767.
    if (auto* field = dlg.findChild<QLineEdit*>())
        field->setMaxLength(std::numeric_limits<int>::max());
    dlg.setOkButtonText(QStringLiteral("OK"));
    dlg.setCancelButtonText(QStringLiteral("Cancel"));
    asTheGameShowsIt(dlg);
    const bool given = dlg.exec() == QDialog::Accepted;
    giveTheKeyboardBack(parent);
    return given ? dlg.textValue() : QString();
}

} // namespace tarvokia
