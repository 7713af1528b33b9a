// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qthost.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <limits>

namespace tarvokia {

// Counts the dialog as open for as long as it lives.
class QtHost::DialogScope {
  public:
    explicit DialogScope(QtHost& h) : h_(h) {
        ++h_.calls_;
        if (h_.window_.widget && h_.window_.beforeDialog)
            h_.window_.beforeDialog();
        ++h_.dialogs_;
    }
    ~DialogScope() {
        --h_.dialogs_;
        if (h_.window_.widget && h_.window_.afterDialog)
            h_.window_.afterDialog();
    }
    DialogScope(const DialogScope&) = delete;
    DialogScope& operator=(const DialogScope&) = delete;

  private:
    QtHost& h_;
};

namespace {

// The folder beside the program, as the bytes of its name.
std::string pictureFolder(const QString& folder) {
    if (!folder.isEmpty())
        return QFile::encodeName(folder).toStdString();
    std::string own = programFolder();
    if (own.empty())
        own = QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    return own;
}

} // namespace

QtHost::QtHost(const QString& folder) : pictures_(pictureFolder(folder)) {
    PictureFiles& files = pictures_.files();
    if (files.noticeFd() >= 0) {
        notices_ = std::make_unique<QSocketNotifier>(files.noticeFd(), QSocketNotifier::Read);
        QObject::connect(notices_.get(), &QSocketNotifier::activated, notices_.get(), [this] {
            if (pictures_.files().takeNotices())
                picturesMayHaveChanged();
        });
    }
    if (files.mountFd() >= 0) {
        // The mount table signals a change as an exceptional condition, once
        // for each poll that sees it: this one has taken it.
        mounts_ = std::make_unique<QSocketNotifier>(files.mountFd(), QSocketNotifier::Exception);
        QObject::connect(mounts_.get(), &QSocketNotifier::activated, mounts_.get(), [this] {
            if (pictures_.files().mountsChanged())
                picturesMayHaveChanged();
        });
    }
    lookAgain_ = std::make_unique<QTimer>();
    lookAgain_->setInterval(1000);
    QObject::connect(lookAgain_.get(), &QTimer::timeout, lookAgain_.get(), [this] {
        if (pictures_.files().lookAgain())
            picturesMayHaveChanged();
        keepLooking();
    });
}

QtHost::~QtHost() = default;

void QtHost::serve(Window w) {
    window_ = std::move(w);
}

bool QtHost::looksAgain() const {
    return lookAgain_->isActive();
}

QWidget* QtHost::window() const {
    return window_.widget.data();
}

void QtHost::picturesMayHaveChanged() {
    keepLooking();
    if (window_.widget && window_.picturesChanged)
        window_.picturesChanged();
}

void QtHost::keepLooking() {
    // Only where some picture can give no notice of a change.
    const bool needed = pictures_.files().needsLooking();
    if (needed && !lookAgain_->isActive())
        lookAgain_->start();
    else if (!needed && lookAgain_->isActive())
        lookAgain_->stop();
}

void QtHost::message(const std::string& text) {
    DialogScope open(*this);
    showMessage(QString::fromStdString(text));
}

std::string QtHost::input(const std::string& prompt) {
    DialogScope open(*this);
    return askText(QString::fromStdString(prompt)).toStdString();
}

namespace {

// Dialogs sit over the main window, or over whatever window is left.
QWidget* dialogParent(QWidget* main) {
    if (main)
        return main;
    return QApplication::activeWindow();
}

// A dialog opens centred over the window it belongs to, from where that
// window is on the screen. A window that has only just been shown (the
// start-up messages come right after) may not be there yet: the window
// manager places it first. So the first dialog waits until the window is on
// the screen, a moment at most, taking no input from the player meanwhile.
// Later ones do not wait, not even while the window is minimised.
void waitUntilOnScreen(QWidget* parent) {
    if (!parent || !parent->isVisible())
        return;
    QWindow* w = parent->window()->windowHandle();
    const char* seen = "tarvokiaSeenOnScreen";
    if (!w || w->property(seen).toBool())
        return;
    w->setProperty(seen, true);
    QElapsedTimer waited;
    waited.start();
    QTimer wake; // so that the wait below never outlasts the moment
    wake.start(10);
    while (!w->isExposed() && waited.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents);
}

// Plain buttons: a caption and nothing else.
void plainButtons(QWidget* dialog) {
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        b->setIcon(QIcon());
}

} // namespace

void QtHost::showMessage(const QString& text) {
    QWidget* parent = dialogParent(window());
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

QString QtHost::askText(const QString& prompt) {
    QWidget* parent = dialogParent(window());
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

std::uint64_t QtHost::clockNow() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count());
}

void QtHost::reseed() {
    ++calls_;
    dice_.reseed(clockNow());
}

double QtHost::draw() {
    ++calls_;
    return nextDraw();
}

double QtHost::nextDraw() {
    return dice_.draw();
}

std::shared_ptr<const Bitmap> QtHost::readPicture(const std::string& tail) {
    std::shared_ptr<const Bitmap> picture = pictures_.read(tail);
    keepLooking();
    return picture;
}

void QtHost::closeMain() {
    if (window_.widget && window_.close)
        window_.close();
}

} // namespace tarvokia
