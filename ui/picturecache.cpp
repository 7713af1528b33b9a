// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/picturecache.h"

#include <QFile>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvokia {

QtBitmap::QtBitmap(QImage img) : image(std::move(img)) {}

const QImage& QtBitmap::sprite() const {
    if (sprite_.isNull() && !image.isNull()) {
        sprite_ = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < sprite_.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(sprite_.scanLine(y));
            for (int x = 0; x < sprite_.width(); ++x)
                if ((line[x] & 0x00FFFFFFu) == 0x00FF00FFu)
                    line[x] = 0;
        }
    }
    return sprite_;
}

PictureCache::PictureCache(QString folder, bool notices) : folder_(std::move(folder)) {
    if (notices)
        watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

PictureCache::~PictureCache() {
    if (watch_ >= 0)
        ::close(watch_);
}

QString PictureCache::path(const std::string& tail) const {
    QString t = QString::fromStdString(tail);
    t.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!t.startsWith(QLatin1Char('/')))
        t.prepend(QLatin1Char('/'));
    return folder_ + t;
}

bool PictureCache::takeNotices() {
    if (watch_ < 0)
        return false;
    alignas(inotify_event) char events[4096];
    bool any = false;
    ssize_t n = 0;
    while ((n = ::read(watch_, events, sizeof events)) > 0) {
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(events + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            // A folder on the way sees every change among its entries; only
            // those to the entry on the way to a picture matter. A change to
            // the folder itself, a watch gone or notices lost always do.
            if (e->len == 0 || (e->mask & (IN_Q_OVERFLOW | IN_IGNORED)) != 0) {
                any = true;
                continue;
            }
            const auto on = onTheWay_.find(e->wd);
            any = any || on == onTheWay_.end() || on->second.contains(QByteArray(e->name));
        }
    }
    if (any)
        ++round_;
    return any;
}

bool PictureCache::quietSinceLastLook() {
    if (watch_ < 0)
        return false;
    takeNotices();
    return true;
}

bool PictureCache::watchFolders(const QByteArray& path, bool own) {
    // A change anywhere on the way (a folder renamed, removed or replaced,
    // its permissions changed) comes as a notice in the folder above it;
    // a change to the file itself, as a notice in its own folder.
    constexpr std::uint32_t onTheWay = IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_DELETE_SELF |
                                       IN_MOVE_SELF | IN_ATTRIB | IN_MASK_ADD;
    constexpr std::uint32_t inItsFolder = onTheWay | IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE;
    qsizetype slash = path.lastIndexOf('/');
    if (watch_ < 0 || slash < 0)
        return false;
    bool parent = own;
    while (slash >= 0) {
        const QByteArray folder = slash == 0 ? QByteArray("/") : path.left(slash);
        const int wd =
            ::inotify_add_watch(watch_, folder.constData(), parent ? inItsFolder : onTheWay);
        if (wd < 0)
            return false;
        // The entry of this folder on the way to the picture.
        const qsizetype end = path.indexOf('/', slash + 1);
        onTheWay_[wd].insert(path.mid(slash + 1, end < 0 ? -1 : end - slash - 1));
        parent = false;
        slash = slash == 0 ? -1 : path.lastIndexOf('/', slash - 1);
    }
    return true;
}

namespace {

bool sameFile(std::uint64_t dev, std::uint64_t ino, std::int64_t size, std::int64_t mtimeSec,
              std::int64_t mtimeNsec, std::int64_t ctimeSec, std::int64_t ctimeNsec,
              const struct stat& st) {
    return dev == st.st_dev && ino == st.st_ino && size == st.st_size &&
           mtimeSec == st.st_mtim.tv_sec && mtimeNsec == st.st_mtim.tv_nsec &&
           ctimeSec == st.st_ctim.tv_sec && ctimeNsec == st.st_ctim.tv_nsec;
}

// Where the path really leads, every link resolved; empty if it leads
// nowhere.
QByteArray realPath(const QByteArray& path) {
    char resolved[PATH_MAX];
    if (!::realpath(path.constData(), resolved))
        return {};
    return QByteArray(resolved);
}

} // namespace

std::shared_ptr<const QtBitmap> PictureCache::read(const std::string& tail) {
    Decoded& d = pictures_[tail];
    if (d.path.isEmpty())
        d.path = QFile::encodeName(path(tail));

    // Nothing has touched the file since it was last seen: no need to look
    // at it again. This spares the timers a look at the disk on each tick.
    const bool quiet = quietSinceLastLook();
    if (quiet && d.valid && d.watched && d.seen == round_)
        if (auto shown = d.bitmap.lock())
            return shown;

    // Watch the way to the file, and the way to where its links lead,
    // before looking at it, so that any change from now on comes as a
    // notice; once a round is enough.
    if (d.seen != round_) {
        d.folders = quiet && watchFolders(d.path, true);
        if (d.folders) {
            const QByteArray real = realPath(d.path);
            d.folders = !real.isEmpty() && (real == d.path || watchFolders(real, true));
        }
    }
    d.seen = round_;

    struct stat st {};
    if (::stat(d.path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        d.valid = false;
        d.watched = false;
        d.bitmap.reset();
        return nullptr;
    }
    // A file with a second name may be written through that name, in a
    // folder nobody watches.
    d.watched = d.folders && st.st_nlink == 1;

    // The file as it was at the last decode: the same image.
    if (d.valid &&
        sameFile(d.dev, d.ino, d.size, d.mtimeSec, d.mtimeNsec, d.ctimeSec, d.ctimeNsec, st))
        if (auto shown = d.bitmap.lock())
            return shown;

    d.valid = true;
    d.dev = st.st_dev;
    d.ino = st.st_ino;
    d.size = st.st_size;
    d.mtimeSec = st.st_mtim.tv_sec;
    d.mtimeNsec = st.st_mtim.tv_nsec;
    d.ctimeSec = st.st_ctim.tv_sec;
    d.ctimeNsec = st.st_ctim.tv_nsec;
    QImage img(QFile::decodeName(d.path));
    if (img.isNull()) {
        d.bitmap.reset();
        return nullptr;
    }
    auto bitmap = std::make_shared<const QtBitmap>(std::move(img));
    d.bitmap = bitmap;
    return bitmap;
}

bool PictureCache::lookAgain() {
    bool changed = false;
    for (auto& [tail, d] : pictures_) {
        struct stat st {};
        if (!d.valid) {
            // Missing when last read: it may have come (back).
            if (::stat(d.path.constData(), &st) == 0) {
                changed = true;
                d.seen = 0;
            }
            continue;
        }
        if (d.bitmap.expired())
            continue; // not shown: the next read looks anyway
        const bool same =
            ::stat(d.path.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
            sameFile(d.dev, d.ino, d.size, d.mtimeSec, d.mtimeNsec, d.ctimeSec, d.ctimeNsec, st);
        if (!same) {
            changed = true;
            d.watched = false; // its notices did not come: look at it on every read now
            d.seen = 0;
        }
    }
    return changed;
}

} // namespace tarvokia
