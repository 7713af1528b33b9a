// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/diskwait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <chrono>

namespace tarvokia {

// Refuses the player's input to every window while the disk keeps the game
// waiting, as a message box does; the windows still paint, move and close.
class DiskWait::InputRefusal : public QObject {
  protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return o->isWidgetType() || o->isWindowType();
        default:
            return false;
        }
    }
};

namespace {

// How long a job may take before the window's thread leaves it to the
// event loop: most are answered from what the worker holds already.
constexpr std::chrono::milliseconds quickJob{2};

} // namespace

DiskWait::DiskWait()
    : relay_(std::make_unique<QObject>()), busyTimer_(std::make_unique<QTimer>()),
      refusal_(std::make_unique<InputRefusal>()) {
    QObject* relay = relay_.get();
    worker_ = std::make_unique<DiskWorker>([relay, this] {
        QMetaObject::invokeMethod(
            relay, [this] { jobFinished(); }, Qt::QueuedConnection);
    });
    busyTimer_->setSingleShot(true);
    busyTimer_->setInterval(500);
    QObject::connect(busyTimer_.get(), &QTimer::timeout, relay, [this] { waitedHalfASecond(); });
}

DiskWait::~DiskWait() {
    busyTimer_->stop();
    if (busyShown_) {
        QApplication::restoreOverrideCursor();
        qApp->removeEventFilter(refusal_.get());
    }
    // A job that hangs is left to end alone: nothing here waits for it.
    worker_.reset();
    relay_.reset();
}

DiskWorker::Ticket DiskWait::post(const QString& folder, std::function<void()> work,
                                  std::function<void()> arrived) {
    if (inFlight_.empty())
        busyTimer_->start();
    ++jobs_;
    DiskWorker::Ticket t = worker_->post(std::move(work));
    inFlight_.push_back({t, folder, std::move(arrived)});
    return t;
}

void DiskWait::whenArrived(std::function<void()> arrived) {
    if (!inFlight_.empty())
        inFlight_.back().arrived = std::move(arrived);
}

void DiskWait::settleDone() {
    while (!inFlight_.empty() && inFlight_.front().ticket->done) {
        std::function<void()> arrived = std::move(inFlight_.front().arrived);
        inFlight_.pop_front();
        if (arrived)
            arrived();
    }
    if (inFlight_.empty()) {
        busyTimer_->stop();
        waitOver();
    } else if (busyShown_ && told_.showing) {
        told_.showing(inFlight_.front().folder);
    }
}

void DiskWait::jobFinished() {
    settleDone();
    for (QEventLoop* l : loops_)
        l->quit();
}

void DiskWait::waitedHalfASecond() {
    settleDone();
    if (inFlight_.empty() || busyShown_ || gameOver_)
        return;
    busyShown_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    qApp->installEventFilter(refusal_.get());
    if (told_.showing)
        told_.showing(inFlight_.front().folder);
    // A wait under way now takes the player's input, to refuse it.
    for (QEventLoop* l : loops_)
        l->quit();
}

void DiskWait::waitOver() {
    if (!busyShown_)
        return;
    busyShown_ = false;
    QApplication::restoreOverrideCursor();
    qApp->removeEventFilter(refusal_.get());
    if (told_.showing)
        told_.showing({});
}

bool DiskWait::await(const DiskWorker::Ticket& t) {
    if (cutShort_)
        return false;
    if (worker_->waitFor(t, quickJob)) {
        settleDone();
        return true;
    }
    // The game waits as it would for a call that blocks: no tick fires and
    // the player's input waits (or, after half a second, is refused), but
    // the window paints, moves and closes.
    if (++waiting_ == 1 && told_.begins)
        told_.begins();
    QEventLoop loop;
    loops_.push_back(&loop);
    while (!t->done && !cutShort_)
        loop.exec(busyShown_ ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    loops_.pop_back();
    const bool done = !cutShort_;
    if (done)
        settleDone();
    if (--waiting_ == 0) {
        if (told_.ends)
            told_.ends();
        if (!afterWait_.empty())
            later([] {});
        if (cutShort_) // the rule that waited has run to its end by then
            QTimer::singleShot(0, relay_.get(), [this] { cutShort_ = false; });
    }
    return done;
}

void DiskWait::later(std::function<void()> f) {
    QTimer::singleShot(0, relay_.get(), [this, f = std::move(f)] {
        if (waiting_ > 0) {
            afterWait_.push_back(f);
            return;
        }
        std::vector<std::function<void()>> held = std::move(afterWait_);
        afterWait_.clear();
        for (auto& h : held)
            h();
        f();
    });
}

bool DiskWait::settle(int ms) {
    QElapsedTimer waited;
    waited.start();
    while (!inFlight_.empty() || !afterWait_.empty()) {
        if (waited.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!inFlight_.empty())
            worker_->waitFor(inFlight_.back().ticket, std::chrono::milliseconds(5));
        settleDone();
    }
    QCoreApplication::processEvents();
    return true;
}

void DiskWait::gameClosed() {
    // Nothing the game did is waited for any more, nor shown as waited for.
    gameOver_ = true;
    busyTimer_->stop();
    waitOver();
    if (waiting_ == 0)
        return;
    cutShort_ = true;
    for (QEventLoop* l : loops_)
        l->quit();
}

} // namespace tarvokia
