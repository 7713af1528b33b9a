// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qthost.h"

#include "ui/dialogs.h"

#include <QApplication>

namespace tarvokia {

// Counts the dialog as open for as long as it lives.
class QtHost::DialogScope {
  public:
    explicit DialogScope(QtHost& h) : h_(h) {
        // Counted before the window is brought in line, and only for a dialog that opens:
        // message() and input() return before this scope once the wait is cut short.
        ++h_.calls_;
        if (h_.window_.widget && h_.window_.beforeDialog)
            h_.window_.beforeDialog();
        // Raised only after beforeDialog, so inDialog() is still false while the widgets are
        // brought in line.
        ++h_.dialogs_;
    }
    ~DialogScope() {
        // Lowered before afterDialog, which thus finds inDialog() false unless another dialog is
        // still open: with two open, the count goes from 2 to 1 and stays true.
        --h_.dialogs_;
        if (h_.window_.widget && h_.window_.afterDialog)
            h_.window_.afterDialog();
    }
    DialogScope(const DialogScope&) = delete;
    DialogScope& operator=(const DialogScope&) = delete;

  private:
    QtHost& h_;
};

// The pictures and the file work hold references to wait_, so it must stay declared before them:
// it is made first and destroyed last. The callbacks look up window_ at each call, so they do
// nothing until serve() has set a window, and follow it when it changes.
QtHost::QtHost(const QString& folder)
    : pictures_(folder, wait_,
                {.changed = toWindow(&Window::picturesChanged),
                 .arrived = toWindow(&Window::picturesArrived)}),
      files_(wait_) {
    wait_.tell({.begins = toWindow(&Window::waitBegins),
                .ends = toWindow(&Window::waitEnds),
                .showing = toWindow(&Window::showWaiting)});
}

QtHost::~QtHost() = default;

void QtHost::serve(Window w) {
    window_ = std::move(w);
    wait_.newGame();
}

QWidget* QtHost::window() const {
    // Null once the widget is destroyed, for the QPointer clears itself.
    return window_.widget.data();
}

void QtHost::startingUp(bool on) {
    pictures_.startingUp(on);
}

void QtHost::gameClosed() {
    wait_.gameClosed();
}

bool QtHost::settle(int ms) {
    return wait_.settle(ms);
}

QString QtHost::folder() const {
    return pictures_.folder();
}

QString QtHost::picturePath(const std::string& tail) const {
    return pictures_.path(tail);
}

PictureState QtHost::pictureState(const std::string& tail) const {
    return pictures_.state(tail);
}

bool QtHost::looksAgain() const {
    return pictures_.looksAgain();
}

std::shared_ptr<const Bitmap> QtHost::readPicture(const std::string& tail) {
    return pictures_.read(tail);
}

bool QtHost::fileWork(const std::string& folder, std::function<void()> work) {
    return files_.run(folder, std::move(work));
}

void QtHost::message(const std::string& text) {
    if (wait_.cutShort())
        return;
    DialogScope open(*this);
    showMessage(QString::fromStdString(text));
}

void QtHost::messageOver(QWidget* over, const std::string& text) {
    // While the message is open no window takes input (it is
    // application-modal), so no other message over a window comes before
    // it closes.
    over_ = over;
    message(text);
    over_ = nullptr;
}

std::string QtHost::input(const std::string& prompt) {
    // A caller can't tell this from an empty answer.
    if (wait_.cutShort())
        return {};
    DialogScope open(*this);
    return askText(QString::fromStdString(prompt)).toStdString();
}

QWidget* QtHost::dialogParent() const {
    if (over_)
        return over_;
    if (QWidget* main = window())
        return main;
    return QApplication::activeWindow();
}

void QtHost::showMessage(const QString& text) {
    showMessageBox(dialogParent(), text);
}

QString QtHost::askText(const QString& prompt) {
    return askForText(dialogParent(), prompt);
}

std::uint64_t QtHost::clockNow() {
    return ClockDice::timeOfDay();
}

void QtHost::reseed() {
    ++calls_;
    dice_.reseed(clockNow());
}

double QtHost::draw() {
    // Counted here and not in nextDraw(), so that draws a test queues by overriding it count too.
    ++calls_;
    return nextDraw();
}

double QtHost::nextDraw() {
    return dice_.draw();
}

void QtHost::closeMain() {
    if (window_.widget && window_.close)
        window_.close();
}

} // namespace tarvokia
