// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/picturereads.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <poll.h>

namespace tarvokia {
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

// How long start-up waits for its pictures, all told, before it shows the
// window without them.
constexpr std::chrono::milliseconds startUpBudget{50};

} // namespace

PictureReads::PictureReads(const QString& folder, DiskWait& wait, Told told)
    : wait_(wait), told_(std::move(told)), disk_(std::make_shared<Disk>()),
      lookAgain_(std::make_unique<QTimer>()) {
    lookAgain_->setInterval(1000);
    QObject::connect(lookAgain_.get(), &QTimer::timeout, lookAgain_.get(), [this] { look(Again); });

    // Even the search for the program's folder is the worker's: the window
    // never waits for it.
    auto found = std::make_shared<std::string>();
    started_ = wait_.post(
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

PictureReads::~PictureReads() = default;

void PictureReads::whenStarted() {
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

void PictureReads::mountsMoved() {
    // A mount that covers no step of a picture's way changes no picture,
    // unless a job under way may have walked a way as the table changed:
    // the worker sleeps on.
    const std::vector<std::string> moved = mountTable_->changed();
    if (!wait_.idle() || disk_->cache->files().onAWay(moved))
        look(Mounts);
}

void PictureReads::look(Look which) {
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
    wait_.post(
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
            if (seen->changed && told_.changed)
                wait_.later(told_.changed);
        });
}

bool PictureReads::looksAgain() const {
    return lookAgain_->isActive();
}

void PictureReads::keepLooking(bool needed) {
    // Only where some picture can give no notice of a change.
    if (needed && !lookAgain_->isActive())
        lookAgain_->start();
    else if (!needed && lookAgain_->isActive())
        lookAgain_->stop();
}

void PictureReads::startingUp(bool on) {
    startUp_ = on;
    if (on)
        startUpSince_.start();
}

const std::string& PictureReads::started() {
    // The first job finds the folder: quick, for it looks at no file of the
    // game's.
    if (!started_->done)
        wait_.waitFor(started_, std::chrono::seconds(10));
    wait_.settleDone();
    return folder_;
}

QString PictureReads::bmpFolder() {
    return QFile::decodeName(QByteArray::fromStdString(started())) + QStringLiteral("/bmp");
}

QString PictureReads::folder() const {
    wait_.waitFor(started_, std::chrono::seconds(10));
    return QFile::decodeName(
        QByteArray::fromStdString(disk_->cache ? disk_->cache->files().folder() : std::string()));
}

QString PictureReads::path(const std::string& tail) const {
    wait_.waitFor(started_, std::chrono::seconds(10));
    return disk_->cache ? disk_->cache->path(tail) : QString();
}

PictureState PictureReads::state(const std::string& tail) const {
    const auto k = known_.find(tail);
    return k == known_.end() ? PictureState::Missing : k->second.state;
}

std::shared_ptr<const Bitmap> PictureReads::read(const std::string& tail) {
    if (wait_.cutShort())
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
    const DiskWorker::Ticket t = wait_.post(bmpFolder(), [d = disk_, read, tail] {
        read->bitmap = d->cache->read(tail);
        read->state = d->cache->state(tail);
        read->needsLooking = d->cache->files().needsLooking();
    });
    if (startUp_)
        return readAtStart(tail, t, read);
    if (!wait_.await(t))
        return nullptr;
    return readDone(tail, *read);
}

std::shared_ptr<const Bitmap> PictureReads::readAtStart(const std::string& tail,
                                                        const DiskWorker::Ticket& t,
                                                        const std::shared_ptr<Read>& read) {
    // Start-up shows the window at once: it waits a moment for all of its
    // pictures together, then goes on without those not yet read.
    if (!startUpWaited_) {
        const auto left = startUpBudget - std::chrono::milliseconds(startUpSince_.elapsed());
        if (left.count() > 0 && wait_.waitFor(t, left)) {
            wait_.settleDone();
            return readDone(tail, *read);
        }
        startUpWaited_ = true;
    }
    auto shown = std::make_shared<QtBitmap>(QImage());
    aliases_[tail] = Alias{shown, nullptr, false};
    wait_.whenArrived([this, tail, read, shown] {
        shown->becomes(read->bitmap ? *read->bitmap : QtBitmap(QImage()));
        aliases_[tail] = Alias{shown, read->bitmap, true};
        known_[tail].state = read->state;
        keepLooking(read->needsLooking);
        if (told_.arrived)
            told_.arrived();
    });
    return shown;
}

std::shared_ptr<const Bitmap> PictureReads::readDone(const std::string& tail, const Read& r) {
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

bool PictureReads::quiet() const {
    if (noticeFd_ < 0 || mountFd_ < 0 || lookAgain_->isActive() || !wait_.idle())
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

std::optional<std::shared_ptr<const Bitmap>>
PictureReads::knownRead(const std::string& tail) const {
    const auto k = known_.find(tail);
    if (k == known_.end() || k->second.age != age_ || !quiet())
        return std::nullopt;
    std::shared_ptr<const Bitmap> bitmap = k->second.bitmap.lock();
    if (k->second.read && !bitmap)
        return std::nullopt; // no longer held anywhere: the worker reads it again
    return bitmap;
}

} // namespace tarvokia
