// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main1.h"

#include "play/controls.h"
#include "play/startup.h"
#include "ui/captionlabel.h"
#include "ui/fonts.h"
#include "ui/form1.h"
#include "ui/icon.h"
#include "ui/layout.h"
#include "ui/looks.h"
#include "ui/picturebox.h"
#include "ui/readingorder.h"
#include "ui/spokennames.h"
#include "ui/waitingline.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

namespace tarvokia {

Main1::Main1(bool sleeps, std::shared_ptr<QtHost> host)
    : host_(host ? std::move(host) : std::make_shared<QtHost>()) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("Main1"));
    setWindowTitle(QStringLiteral("Tarvokia - Ombrelin"));
    if (const QIcon icon = gameIcon(); !icon.isNull())
        setWindowIcon(icon);
    setFont(windowFont());
    host_->serve({.widget = this,
                  .beforeDialog = [this] { showScreen(); },
                  .afterDialog = [this] { clock_->wake(); },
                  .close = [this] { close(); },
                  .picturesChanged = [this] { clock_->wake(); },
                  .waitBegins = [this] { waitBegins(); },
                  .waitEnds = [this] { waitEnds(); },
                  .showWaiting = [this](const QString& folder) { showWaiting(folder); },
                  .picturesArrived = [this] { picturesArrived(); }});
    game_ = std::make_unique<Game>(*host_);
    clock_ = new WindowClock(this, game_->screen, sleeps,
                             {.fire = [this](int n) { return runTick(n); },
                              .wouldChange = [this](int n) { return probeTick(n); }});
    report_ = new StartupReport(this, *host_, [this] { return closed_; });

    layOutMain1(*this);
    tabInReadingOrder(*centralWidget());
    binder_ = std::make_unique<ScreenBinder>(*this);
    spoken_ = std::make_unique<SpokenNames>(*this);
    connectControls();
    useClassicColours(this);
    // Now that every label is in place, each sees what lies over it.
    for (CaptionLabel* l : findChildren<CaptionLabel*>())
        l->fit();
    // The layout is absolute: the window keeps its size.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    move(1605 / 15, 1800 / 15);

    // Under the world view, while the disk keeps the game waiting.
    diskWait_ = new WaitingLine(centralWidget(), wiredWidget<QWidget>(*this, "Frame1"));

    // The window shows at once: a picture the disk keeps it waiting for
    // shows empty until it has been read.
    host_->startingUp(true);
    Main1_Load(*game_);
    host_->startingUp(false);
    showScreen();
    retime();
}

Main1::~Main1() {
    clock_->stop();
}

void Main1::connectControls() {
    // Every control of the wiring table runs its handler; Command18's dialog
    // is the window's.
    for (const ControlRow& c : controls) {
        if (c.menu) {
            connect(wiredWidget<QAction>(*this, c.name), &QAction::triggered, this,
                    [this, h = c.handler] { run(h); });
            continue;
        }
        auto* b = wiredWidget<QPushButton>(*this, c.name);
        if (c.handler)
            connect(b, &QPushButton::clicked, this, [this, h = c.handler] { run(h); });
        else
            connect(b, &QPushButton::clicked, this, &Main1::openForm1);
    }
}

template <class Handler> void Main1::run(Handler&& h) {
    // No rule runs in the middle of another, not even while one waits for
    // the disk.
    if (closed_ || host_->waiting())
        return;
    h(*game_);
    outside();
}

bool Main1::runTick(int n) {
    // No rule runs in the middle of another: a tick that falls due while a
    // dialog is open is dropped.
    if (closed_ || host_->inDialog() || host_->waiting() || n < 1 ||
        n > static_cast<int>(timers.size()))
        return false;
    const TickWitness before(*game_, host_->calls());
    timer(n).handler(*game_);
    if (closed_)
        return true;
    showScreen();
    if (n == 1)
        report_->statusTicked();
    return before.changed(*game_, host_->calls());
}

bool Main1::probeTick(int n) const {
    // No look ahead while ticks are dropped; and the first status tick
    // also has the window report the pictures, so it runs for real.
    if (closed_ || host_->inDialog() || n < 1 || n > static_cast<int>(timers.size()) ||
        (n == 1 && !report_->hasStatusTicked()))
        return true;
    return tickWouldChange(*game_, timer(n).handler);
}

void Main1::outside() {
    if (closed_)
        return;
    showScreen();
    clock_->wake();
}

void Main1::showScreen() {
    if (closed_)
        return;
    binder_->show(game_->screen);
    spoken_->show(*game_);
}

Form1* Main1::form1() const {
    return form1_.data();
}

void Main1::openForm1() {
    if (closed_)
        return;
    if (!form1_)
        form1_ = new Form1(host_);
    form1_->show();
    form1_->raise();
    form1_->activateWindow();
}

void Main1::closeEvent(QCloseEvent* e) {
    // Closing asks nothing and saves nothing; the game goes with the window,
    // at once even while it waits for the disk. The rule that waits then
    // runs to its end with nothing more to do, and the window goes after it.
    closed_ = true;
    clock_->stop();
    if (host_->waiting() && testAttribute(Qt::WA_DeleteOnClose)) {
        setAttribute(Qt::WA_DeleteOnClose, false);
        deleteAfterWait_ = true;
    }
    host_->gameClosed();
    e->accept();
}

void Main1::waitBegins() {
    clock_->pause();
}

void Main1::waitEnds() {
    clock_->resume();
    if (deleteAfterWait_) {
        deleteAfterWait_ = false;
        deleteLater();
    }
}

void Main1::showWaiting(const QString& folder) {
    diskWait_->tell(folder);
}

void Main1::picturesArrived() {
    for (PictureBox* b : findChildren<PictureBox*>())
        b->refresh();
}

void Main1::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // The pictures are reported once the window shows the game's values,
    // after the first status tick, never over the labels' first captions.
    report_->windowShown();
}

} // namespace tarvokia
