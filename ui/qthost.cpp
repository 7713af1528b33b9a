// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qthost.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMoveEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <limits>
#include <poll.h>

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

// Refuses the player's input to every window while the disk keeps the game
// waiting, as a message box does; the windows still paint, move and close.
class QtHost::InputRefusal : public QObject {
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

// The folder beside the program, as the bytes of its name.
std::string pictureFolder(const QString& folder) {
    if (!folder.isEmpty())
        return QFile::encodeName(folder).toStdString();
    std::string own = programFolder();
    if (own.empty())
        own = QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    return own;
}

// How long a job may take before the window's thread leaves it to the
// event loop: most are answered from what the worker holds already.
constexpr std::chrono::milliseconds quickJob{2};
// How long start-up waits for its pictures, all told, before it shows the
// window without them.
constexpr std::chrono::milliseconds startUpBudget{50};

} // namespace

QtHost::QtHost(const QString& folder)
    : saveFolder_(QDir::currentPath()), disk_(std::make_shared<Disk>()),
      relay_(std::make_unique<QObject>()), busyTimer_(std::make_unique<QTimer>()),
      refusal_(std::make_unique<InputRefusal>()) {
    QObject* relay = relay_.get();
    worker_ = std::make_unique<DiskWorker>([relay, this] {
        QMetaObject::invokeMethod(
            relay, [this] { jobFinished(); }, Qt::QueuedConnection);
    });
    busyTimer_->setSingleShot(true);
    busyTimer_->setInterval(500);
    QObject::connect(busyTimer_.get(), &QTimer::timeout, relay, [this] { waitedHalfASecond(); });
    lookAgain_ = std::make_unique<QTimer>();
    lookAgain_->setInterval(1000);
    QObject::connect(lookAgain_.get(), &QTimer::timeout, relay, [this] { look(Again); });

    // Even the search for the program's folder is the worker's: the window
    // never waits for it.
    auto found = std::make_shared<std::string>();
    started_ = post(
        folder,
        [d = disk_, found, folder] {
            *found = pictureFolder(folder);
            d->cache = std::make_unique<PictureCache>(*found);
            d->cache->files().leaveMountsToCaller();
            if (folder.isEmpty())
                d->cache->files().followProgram(); // moved, it takes its pictures along
        },
        [this, found] {
            folder_ = *found;
            whenStarted();
        });
}

QtHost::~QtHost() {
    notices_.reset();
    mounts_.reset();
    lookAgain_.reset();
    busyTimer_->stop();
    if (busyShown_) {
        QApplication::restoreOverrideCursor();
        qApp->removeEventFilter(refusal_.get());
    }
    // A job that hangs is left to end alone: nothing here waits for it.
    worker_.reset();
    relay_.reset();
}

void QtHost::whenStarted() {
    // Each notice is taken in on the worker; meanwhile its notifier rests,
    // or it would call again and again for what is still unread.
    const int noticeFd = disk_->cache->files().noticeFd();
    const int mountFd = disk_->cache->files().mountFd();
    noticeFd_ = noticeFd;
    mountFd_ = mountFd;
    if (noticeFd >= 0) {
        notices_ = std::make_unique<QSocketNotifier>(noticeFd, QSocketNotifier::Read);
        QObject::connect(notices_.get(), &QSocketNotifier::activated, notices_.get(),
                         [this] { look(Notices); });
    }
    if (mountFd >= 0) {
        // The mount table signals a change as an exceptional condition, once
        // for each poll that sees it: this one's alone.
        mountTable_ = std::make_unique<MountTable>();
        mounts_ = std::make_unique<QSocketNotifier>(mountFd, QSocketNotifier::Exception);
        QObject::connect(mounts_.get(), &QSocketNotifier::activated, mounts_.get(),
                         [this] { mountsMoved(); });
    }
}

void QtHost::mountsMoved() {
    // A mount that covers no step of a picture's way changes no picture,
    // unless a job under way may have walked a way as the table changed:
    // the worker sleeps on.
    const std::vector<std::string> moved = mountTable_->changed();
    if (!inFlight_.empty() || disk_->cache->files().onAWay(moved))
        look(Mounts);
}

void QtHost::look(Look which) {
    if (looking_[which] || !disk_)
        return;
    looking_[which] = true;
    QSocketNotifier* n = which == Notices  ? notices_.get()
                         : which == Mounts ? mounts_.get()
                                           : nullptr;
    if (n)
        n->setEnabled(false);
    ++age_; // what was read before this look may no longer hold
    struct Seen {
        bool changed = false;
        bool needsLooking = false;
    };
    auto seen = std::make_shared<Seen>();
    post(
        bmpFolder(),
        [d = disk_, seen, which] {
            PictureFiles& files = d->cache->files();
            seen->changed = which == Notices  ? files.takeNotices()
                            : which == Mounts ? files.mountsChanged()
                                              : files.lookAgain();
            seen->needsLooking = files.needsLooking();
        },
        [this, seen, which] {
            looking_[which] = false;
            ++age_;
            if (which == Notices && notices_)
                notices_->setEnabled(true);
            if (which == Mounts && mounts_)
                mounts_->setEnabled(true);
            keepLooking(seen->needsLooking);
            if (seen->changed)
                later([this] { picturesMayHaveChanged(); });
        });
}

void QtHost::serve(Window w) {
    window_ = std::move(w);
    gameOver_ = false; // a new window, a new game
}

bool QtHost::looksAgain() const {
    return lookAgain_->isActive();
}

QWidget* QtHost::window() const {
    return window_.widget.data();
}

void QtHost::picturesMayHaveChanged() {
    if (window_.widget && window_.picturesChanged)
        window_.picturesChanged();
}

void QtHost::keepLooking(bool needed) {
    // Only where some picture can give no notice of a change.
    if (needed && !lookAgain_->isActive())
        lookAgain_->start();
    else if (!needed && lookAgain_->isActive())
        lookAgain_->stop();
}

DiskWorker::Ticket QtHost::post(const QString& folder, std::function<void()> work,
                                std::function<void()> arrived) {
    if (inFlight_.empty())
        busyTimer_->start();
    ++jobs_;
    DiskWorker::Ticket t = worker_->post(std::move(work));
    inFlight_.push_back({t, folder, std::move(arrived)});
    return t;
}

void QtHost::settleDone() {
    while (!inFlight_.empty() && inFlight_.front().ticket->done) {
        std::function<void()> arrived = std::move(inFlight_.front().arrived);
        inFlight_.pop_front();
        if (arrived)
            arrived();
    }
    if (inFlight_.empty()) {
        busyTimer_->stop();
        waitOver();
    } else if (busyShown_ && window_.widget && window_.showWaiting) {
        window_.showWaiting(inFlight_.front().folder);
    }
}

void QtHost::jobFinished() {
    settleDone();
    for (QEventLoop* l : loops_)
        l->quit();
}

void QtHost::waitedHalfASecond() {
    settleDone();
    if (inFlight_.empty() || busyShown_ || gameOver_)
        return;
    busyShown_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    qApp->installEventFilter(refusal_.get());
    if (window_.widget && window_.showWaiting)
        window_.showWaiting(inFlight_.front().folder);
    // A wait under way now takes the player's input, to refuse it.
    for (QEventLoop* l : loops_)
        l->quit();
}

void QtHost::waitOver() {
    if (!busyShown_)
        return;
    busyShown_ = false;
    QApplication::restoreOverrideCursor();
    qApp->removeEventFilter(refusal_.get());
    if (window_.widget && window_.showWaiting)
        window_.showWaiting({});
}

bool QtHost::await(const DiskWorker::Ticket& t) {
    if (cutShort_)
        return false;
    if (worker_->waitFor(t, quickJob)) {
        settleDone();
        return true;
    }
    // The game waits as it would for a call that blocks: no tick fires and
    // the player's input waits (or, after half a second, is refused), but
    // the window paints, moves and closes.
    if (++waiting_ == 1 && window_.widget && window_.waitBegins)
        window_.waitBegins();
    QEventLoop loop;
    loops_.push_back(&loop);
    while (!t->done && !cutShort_)
        loop.exec(busyShown_ ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    loops_.pop_back();
    const bool done = !cutShort_;
    if (done)
        settleDone();
    if (--waiting_ == 0) {
        if (window_.widget && window_.waitEnds)
            window_.waitEnds();
        if (!afterWait_.empty())
            later([] {});
        if (cutShort_) // the rule that waited has run to its end by then
            QTimer::singleShot(0, relay_.get(), [this] { cutShort_ = false; });
    }
    return done;
}

void QtHost::later(std::function<void()> f) {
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

bool QtHost::settle(int ms) {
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

void QtHost::startingUp(bool on) {
    startUp_ = on;
    if (on)
        startUpSince_.start();
}

const std::string& QtHost::started() {
    // The first job finds the folder: quick, for it looks at no file of the
    // game's.
    if (!started_->done)
        worker_->waitFor(started_, std::chrono::seconds(10));
    settleDone();
    return folder_;
}

QString QtHost::bmpFolder() {
    return QFile::decodeName(QByteArray::fromStdString(started())) + QStringLiteral("/bmp");
}

void QtHost::gameClosed() {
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

QString QtHost::folder() const {
    worker_->waitFor(started_, std::chrono::seconds(10));
    return QFile::decodeName(
        QByteArray::fromStdString(disk_->cache ? disk_->cache->files().folder() : std::string()));
}

QString QtHost::picturePath(const std::string& tail) const {
    worker_->waitFor(started_, std::chrono::seconds(10));
    return disk_->cache ? disk_->cache->path(tail) : QString();
}

PictureState QtHost::pictureState(const std::string& tail) const {
    const auto k = known_.find(tail);
    return k == known_.end() ? PictureState::Missing : k->second.state;
}

bool QtHost::fileWork(const std::string& folder, std::function<void()> work) {
    if (cutShort_)
        return false;
    const QString where =
        folder.empty() ? saveFolder_ : QFile::decodeName(QByteArray::fromStdString(folder));
    return await(post(where, std::move(work)));
}

void QtHost::message(const std::string& text) {
    if (cutShort_)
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
    if (cutShort_)
        return {};
    DialogScope open(*this);
    return askText(QString::fromStdString(prompt)).toStdString();
}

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

QWidget* QtHost::dialogParent() const {
    if (over_)
        return over_;
    if (QWidget* main = window())
        return main;
    return QApplication::activeWindow();
}

void QtHost::showMessage(const QString& text) {
    QWidget* parent = dialogParent();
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
    QWidget* parent = dialogParent();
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
    if (cutShort_)
        return nullptr;
    // Start-up reads a picture only once: what it read stands for the rest
    // of start-up.
    if (startUp_) {
        if (const auto a = aliases_.find(tail); a != aliases_.end() && !a->second.resolved)
            if (auto shown = a->second.shown.lock())
                return shown;
    }
    if (!startUp_)
        if (auto known = knownRead(tail))
            return *known;
    auto read = std::make_shared<Read>();
    const DiskWorker::Ticket t = post(bmpFolder(), [d = disk_, read, tail] {
        read->bitmap = d->cache->read(tail);
        read->state = d->cache->state(tail);
        read->needsLooking = d->cache->files().needsLooking();
    });
    if (!startUp_) {
        if (!await(t))
            return nullptr;
        return readDone(tail, *read);
    }

    // Start-up shows the window at once: it waits a moment for all of its
    // pictures together, then goes on without those not yet read.
    if (!startUpWaited_) {
        const auto left = startUpBudget - std::chrono::milliseconds(startUpSince_.elapsed());
        if (left.count() > 0 && worker_->waitFor(t, left)) {
            settleDone();
            return readDone(tail, *read);
        }
        startUpWaited_ = true;
    }
    auto shown = std::make_shared<QtBitmap>(QImage());
    aliases_[tail] = Alias{shown, nullptr, false};
    inFlight_.back().arrived = [this, tail, read, shown] {
        shown->becomes(read->bitmap ? *read->bitmap : QtBitmap(QImage()));
        aliases_[tail] = Alias{shown, read->bitmap, true};
        known_[tail].state = read->state;
        keepLooking(read->needsLooking);
        if (window_.widget && window_.picturesArrived)
            window_.picturesArrived();
    };
    return shown;
}

std::shared_ptr<const Bitmap> QtHost::readDone(const std::string& tail, const Read& r) {
    keepLooking(r.needsLooking);
    std::shared_ptr<const Bitmap> got = r.bitmap;
    if (const auto a = aliases_.find(tail); a != aliases_.end()) {
        // The picture that start-up showed before it was read stays the one
        // the game holds while the file is what it was.
        std::shared_ptr<const Bitmap> shown = a->second.shown.lock();
        if (shown && a->second.resolved && a->second.real == r.bitmap)
            got = shown;
        else
            aliases_.erase(a);
    }
    known_[tail] = Known{got, got != nullptr, age_, r.state};
    return got;
}

bool QtHost::quiet() const {
    if (noticeFd_ < 0 || mountFd_ < 0 || lookAgain_->isActive() || !inFlight_.empty())
        return false;
    for (bool l : looking_)
        if (l)
            return false;
    // A notice that has come but is not taken in yet. This asks the
    // kernel's queue, never the disk, and never waits. (A change of the
    // mount table is the notifier's alone to take in: a poll here would
    // take its signal away.)
    pollfd waiting[] = {{noticeFd_, POLLIN, 0}};
    return ::poll(waiting, 1, 0) == 0;
}

std::optional<std::shared_ptr<const Bitmap>> QtHost::knownRead(const std::string& tail) const {
    const auto k = known_.find(tail);
    if (k == known_.end() || k->second.age != age_ || !quiet())
        return std::nullopt;
    std::shared_ptr<const Bitmap> bitmap = k->second.bitmap.lock();
    if (k->second.read && !bitmap)
        return std::nullopt; // no longer held anywhere: the worker reads it again
    return bitmap;
}

void QtHost::closeMain() {
    if (window_.widget && window_.close)
        window_.close();
}

} // namespace tarvokia
