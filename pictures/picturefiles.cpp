// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/picturefiles.h"

#include "posix/files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace tarvokia {

namespace {

// A change to a step on the way itself: moved, deleted, its permissions or
// its links changed. Each is set through a name whose every link is already
// resolved, so a link is watched as the link it is.
constexpr std::uint32_t stepChanges = IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;
// A name on the way that is missing from its folder: it may come.
constexpr std::uint32_t nameComes = IN_CREATE | IN_MOVED_TO;
// A change to a picture's file, through whichever of its names.
constexpr std::uint32_t fileChanges =
    IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// The longest chain of links followed, as the kernel's own limit.
constexpr int mostLinks = 40;

std::uint32_t le16(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}

std::uint32_t le32(std::string_view b, std::size_t at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}

FileStamp stampOf(const struct stat& st) {
    return {.error = 0,
            .dev = st.st_dev,
            .ino = st.st_ino,
            .size = st.st_size,
            .mtimeSec = st.st_mtim.tv_sec,
            .mtimeNsec = st.st_mtim.tv_nsec,
            .ctimeSec = st.st_ctim.tv_sec,
            .ctimeNsec = st.st_ctim.tv_nsec};
}

FileStamp stampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {.error = errno};
    return stampOf(st);
}

// Whether the file system may change under the game with no notice: one
// that other machines write to.
bool remote(const char* path) {
    struct statfs fs {};
    if (::statfs(path, &fs) != 0)
        return true;
    constexpr std::array<unsigned long, 15> network = {
        0x6969,     // NFS
        0x517B,     // SMB
        0xFF534D42, // CIFS
        0xFE534D42, // SMB2
        0x73757245, // Coda
        0x5346414F, // AFS
        0x6B414653, // kAFS
        0x00C36400, // Ceph
        0x01021997, // 9P
        0x65735546, // FUSE: sshfs and its like
        0x01161970, // GFS2
        0x7461636F, // OCFS2
        0x0BD00BD0, // Lustre
        0x47504653, // GPFS
        0x564C,     // NCP
    };
    const auto type = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFUL;
    return std::find(network.begin(), network.end(), type) != network.end();
}

std::deque<std::string> partsOf(const std::string& path) {
    std::deque<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at)
            parts.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

std::string joined(const std::string& folder, const std::string& name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

// The way to a file: each step met (the root, each folder, each link, every
// link already resolved in its name) to be watched for changes to itself,
// the folder whose missing name ends the way to be watched for that name
// to come, and the file it ends at, if any, watched for its own changes.
struct Way {
    struct Step {
        std::string path;
        std::uint32_t mask = stepChanges;
        std::string name; // the missing name, for a folder's entries
    };
    std::vector<Step> steps;
    bool ends = false; // at a file (or a folder, a device...) that is there
    std::uint64_t dev = 0, ino = 0;
};

Way wayTo(const std::string& path) {
    Way way;
    std::deque<std::string> rest = partsOf(path);
    std::string at = "/";
    way.steps.push_back({.path = at, .mask = stepChanges, .name = {}});
    int links = 0;
    while (!rest.empty()) {
        const std::string name = rest.front();
        rest.pop_front();
        if (name == ".")
            continue;
        if (name == "..") {
            const std::size_t slash = at.rfind('/');
            at = slash == 0 || slash == std::string::npos ? "/" : at.substr(0, slash);
            continue;
        }
        const std::string next = joined(at, name);
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0) {
            // A folder that cannot be searched tells of its permissions
            // changing through its own watch; a missing name must be
            // watched for in its folder.
            if (errno == ENOENT)
                way.steps.push_back({.path = at, .mask = nameComes, .name = name});
            return way;
        }
        const bool last = rest.empty();
        way.steps.push_back({.path = next,
                             .mask = last && S_ISREG(st.st_mode) ? fileChanges : stepChanges,
                             .name = {}});
        if (S_ISLNK(st.st_mode)) {
            std::string target(PATH_MAX, '\0');
            const ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
            if (n <= 0 || static_cast<std::size_t>(n) >= target.size() || ++links > mostLinks)
                return way;
            target.resize(static_cast<std::size_t>(n));
            std::deque<std::string> more = partsOf(target);
            rest.insert(rest.begin(), more.begin(), more.end());
            if (target.front() == '/')
                at.assign(1, '/');
            continue;
        }
        if (last) {
            way.ends = true;
            way.dev = st.st_dev;
            way.ino = st.st_ino;
            return way;
        }
        if (!S_ISDIR(st.st_mode))
            return way;
        at = next;
    }
    // The path named a folder on the way itself, or the root.
    struct stat st {};
    if (::stat(at.c_str(), &st) == 0) {
        way.ends = true;
        way.dev = st.st_dev;
        way.ino = st.st_ino;
    }
    return way;
}

// Reads all `n` bytes from the start of the file into `to`; false if the
// file holds fewer or fails.
bool readWhole(int fd, char* to, std::size_t n) {
    std::size_t have = 0;
    while (have < n) {
        const ssize_t got = ::pread(fd, to + have, n - have, static_cast<off_t>(have));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        have += static_cast<std::size_t>(got);
    }
    return true;
}

// Reads `n` bytes from `at` on, or fewer where the file ends or fails.
std::string readAt(int fd, std::uint64_t at, std::uint64_t n) {
    std::string bytes;
    (void)tarvokia::readAt(fd, static_cast<off_t>(at), static_cast<std::size_t>(n), bytes);
    return bytes;
}

} // namespace

std::string programFolder(const char* exe) {
    std::string path(PATH_MAX, '\0');
    for (;;) {
        const ssize_t n = ::readlink(exe, path.data(), path.size());
        if (n <= 0)
            return {};
        if (static_cast<std::size_t>(n) < path.size()) {
            path.resize(static_cast<std::size_t>(n));
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::uint64_t bitmapLength(std::string_view head, std::uint64_t fileSize) {
    constexpr std::size_t fileHeader = 14;
    if (head.size() < fileHeader + 12 || head[0] != 'B' || head[1] != 'M')
        return 0;
    const std::uint64_t declaredSize = le32(head, 2);
    const std::uint64_t pixelsAt = le32(head, 10);
    const std::uint32_t infoSize = le32(head, 14);
    std::int64_t width = 0, height = 0;
    std::uint32_t bits = 0, compression = 0, imageSize = 0;
    if (infoSize == 12) { // the oldest header, with 16-bit sides
        width = le16(head, 18);
        height = le16(head, 20);
        bits = le16(head, 24);
    } else if (infoSize >= 40 && infoSize <= 124 && head.size() >= fileHeader + 40) {
        width = static_cast<std::int32_t>(le32(head, 18));
        height = static_cast<std::int32_t>(le32(head, 22));
        bits = le16(head, 28);
        compression = le32(head, 30);
        imageSize = le32(head, 34);
    } else {
        return 0;
    }
    if (height < 0) // stored top row first
        height = -height;
    if (width <= 0 || height <= 0 || width > largestPictureSide || height > largestPictureSide)
        return 0;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return 0;
    const auto w = static_cast<std::uint64_t>(width);
    const auto h = static_cast<std::uint64_t>(height);
    std::uint64_t pixels = 0;
    switch (compression) {
    case 0: // plain rows, each padded to four bytes
    case 3: // the same, with bit fields
    case 6:
        pixels = (w * bits + 31) / 32 * 4 * h;
        break;
    case 1: // run-length encoded: the header says how long the runs are
    case 2:
        // At most each pixel a run of its own (two bytes), an end to each
        // row and one to the picture: no coder needs more.
        if (imageSize == 0 || imageSize > (2 * w + 2) * h + 2)
            return 0;
        pixels = imageSize;
        break;
    default:
        return 0;
    }
    // Between the headers and the pixels lie at most four bit masks and a
    // palette of 256 colours, four bytes each.
    constexpr std::uint64_t mostBetween = std::uint64_t{4 + 256} * 4;
    if (pixelsAt < fileHeader + infoSize || pixelsAt > fileHeader + infoSize + mostBetween)
        return 0;
    const std::uint64_t length = pixelsAt + pixels;
    if (length > fileSize || declaredSize > fileSize)
        return 0;
    return length;
}

PictureFiles::PictureFiles(std::string folder, bool notices) : folder_(std::move(folder)) {
    if (!notices)
        return;
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    mounts_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    taken_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ready_ = ::epoll_create1(EPOLL_CLOEXEC);
    bool both = inotify_ >= 0 && taken_ >= 0 && ready_ >= 0;
    for (const int fd : {inotify_, taken_}) {
        epoll_event ev{.events = EPOLLIN, .data = {.fd = fd}};
        both = both && ::epoll_ctl(ready_, EPOLL_CTL_ADD, fd, &ev) == 0;
    }
    if (!both) {
        // Notices the looks took in then wait for the next call, or the
        // next notice.
        if (ready_ >= 0)
            ::close(ready_);
        ready_ = inotify_;
    }
}

PictureFiles::~PictureFiles() {
    for (const int fd : {ready_ != inotify_ ? ready_ : -1, taken_, inotify_, mounts_})
        if (fd >= 0)
            ::close(fd);
}

std::string PictureFiles::path(std::string_view tail) const {
    std::string t(tail);
    std::replace(t.begin(), t.end(), '\\', '/');
    if (t.empty() || t.front() != '/')
        t.insert(t.begin(), '/');
    return folder_ + t;
}

PictureState PictureFiles::state(const std::string& tail) const {
    const auto e = entries_.find(tail);
    return e == entries_.end() ? PictureState::Missing : e->second.state;
}

void PictureFiles::cannotDecode(const std::string& tail) {
    const auto e = entries_.find(tail);
    if (e != entries_.end())
        e->second.state = PictureState::Unreadable;
}

PictureFiles::Look PictureFiles::look(const std::string& tail, bool kept, const Decode& decode) {
    auto found = entries_.find(tail);
    if (found == entries_.end()) {
        found = entries_.emplace(tail, Entry{}).first;
        found->second.path = path(tail);
        if (found->second.path.front() != '/') {
            std::string here(PATH_MAX, '\0');
            if (::getcwd(here.data(), here.size())) {
                here.resize(std::strlen(here.data()));
                found->second.path = joined(here, found->second.path);
            }
        }
    }
    Entry& e = found->second;

    // Nothing has touched the file or the way to it since the last look:
    // what that look found still holds, with no call to the disk at all.
    // Notices that concern other pictures are kept for the caller's clock.
    const bool live = inotify_ >= 0 && mounts_ >= 0;
    if (live && drain(&e) && !pending_) {
        pending_ = true;
        if (taken_ >= 0) {
            const std::uint64_t one = 1;
            (void)!::write(taken_, &one, sizeof one);
        }
    }
    if (live && e.watched && !e.stale && !e.written && (kept || e.state != PictureState::Read))
        return {.state = e.state, .same = true, .bytes = {}, .length = 0};
    e.written = false;

    // Watch first, then look: any change from now on comes as a notice.
    if (e.stale || !e.watched)
        watch(tail, e);

    // Opened once, without waiting: a FIFO or a device in the picture's
    // place opens at once, and is found out on the descriptor.
    const int fd = ::open(e.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        e.state = err == ENOENT ? PictureState::Missing : PictureState::Unreadable;
        e.opened = false;
        e.stamp = e.again = stampOf(e.path);
        if (err == ENOENT && e.ends)
            e.watched = false; // gone since the walk: see below
        return {.state = e.state, .same = false, .bytes = {}, .length = 0};
    }
    struct stat st {};
    const FileStamp now = ::fstat(fd, &st) == 0 ? stampOf(st) : FileStamp{.error = errno};
    // What was opened must be what the walk found, or a change between the
    // two may have gone unwatched: the look once a second stands in until
    // a walk and the file agree again.
    if (!e.ends || now.dev != e.dev || now.ino != e.ino)
        e.watched = false;
    if (e.opened && now == e.stamp && (kept || e.state != PictureState::Read)) {
        ::close(fd);
        return {.state = e.state, .same = true, .bytes = {}, .length = 0};
    }
    e.opened = true;
    e.stamp = e.again = now;
    e.state = PictureState::Unreadable;
    Look l;
    if (now.error == 0 && S_ISREG(st.st_mode)) {
        // Only as much as the bitmap's header says it takes, and only once
        // the file is known to hold all of it.
        const auto size = static_cast<std::uint64_t>(st.st_size);
        const auto length = static_cast<std::size_t>(bitmapLength(readAt(fd, 0, 14 + 124), size));
        if (length > 0) {
            l.length = length;
            if (decode) {
                if (decode(fd, length))
                    e.state = PictureState::Read;
            } else {
                l.bytes.resize(length);
                if (readWhole(fd, l.bytes.data(), length))
                    e.state = PictureState::Read;
                else
                    l.bytes.clear();
            }
        }
    }
    ::close(fd);
    l.state = e.state;
    return l;
}

void PictureFiles::watch(const std::string& tail, Entry& e) {
    const std::vector<int> before = std::move(e.watches);
    e.watches.clear();
    for (const int wd : before)
        if (const auto w = watched_.find(wd); w != watched_.end())
            w->second.uses.erase(tail);
    e.watched = false;
    e.stale = false;
    e.ends = false;
    e.remote = false;
    if (inotify_ < 0 || mounts_ < 0)
        return;
    ++walks_;
    const Way way = wayTo(e.path);
    e.ends = way.ends;
    e.dev = way.dev;
    e.ino = way.ino;
    bool all = true;
    for (const Way::Step& step : way.steps) {
        // Added to what other pictures want of the same watch; what this
        // one no longer wants goes below.
        const int wd = ::inotify_add_watch(inotify_, step.path.c_str(),
                                           step.mask | IN_DONT_FOLLOW | IN_MASK_ADD);
        if (wd < 0) {
            all = false;
            continue;
        }
        auto [w, fresh] = watched_.try_emplace(wd);
        if (fresh)
            w->second.remote = remote(step.path.c_str());
        w->second.path = step.path;
        w->second.mask |= step.mask;
        Watch::Use& use = w->second.uses[tail];
        use.mask |= step.mask;
        if (!step.name.empty())
            use.names.insert(step.name);
        if (w->second.remote) {
            all = false;
            e.remote = true;
        }
        if (std::find(e.watches.begin(), e.watches.end(), wd) == e.watches.end())
            e.watches.push_back(wd);
    }
    e.watched = all;
    for (const int wd : before)
        if (std::find(e.watches.begin(), e.watches.end(), wd) == e.watches.end())
            tidy(wd);
    for (const int wd : e.watches)
        tidy(wd);
}

void PictureFiles::tidy(int wd) {
    const auto w = watched_.find(wd);
    if (w == watched_.end())
        return;
    std::uint32_t wanted = 0;
    for (const auto& [tail, use] : w->second.uses)
        wanted |= use.mask;
    if (wanted == 0) {
        ::inotify_rm_watch(inotify_, wd);
        watched_.erase(w);
        return;
    }
    if (wanted == w->second.mask)
        return;
    const int again =
        ::inotify_add_watch(inotify_, w->second.path.c_str(), wanted | IN_DONT_FOLLOW);
    if (again == wd) {
        w->second.mask = wanted;
        return;
    }
    // The name leads elsewhere by now, and a notice of that is on its way:
    // what the name leads to keeps what it had.
    if (again >= 0) {
        if (const auto other = watched_.find(again); other == watched_.end())
            ::inotify_rm_watch(inotify_, again);
        else
            ::inotify_add_watch(inotify_, w->second.path.c_str(),
                                other->second.mask | IN_DONT_FOLLOW);
    }
}

bool PictureFiles::markUsers(int wd, const Entry* own, bool walk) {
    bool others = false;
    const auto w = watched_.find(wd);
    if (w == watched_.end())
        return false;
    for (const auto& [tail, use] : w->second.uses) {
        const auto e = entries_.find(tail);
        if (e == entries_.end())
            continue;
        (walk ? e->second.stale : e->second.written) = true;
        others = others || &e->second != own;
    }
    return others;
}

bool PictureFiles::drain(const Entry* own) {
    std::array<pollfd, 2> fds{{{.fd = inotify_, .events = POLLIN, .revents = 0},
                               {.fd = mounts_, .events = POLLPRI, .revents = 0}}};
    if (::poll(fds.data(), fds.size(), 0) <= 0)
        return false;
    bool others = false;
    if ((fds[1].revents & (POLLPRI | POLLERR)) != 0)
        others = mountsChanged();
    if ((fds[0].revents & POLLIN) == 0)
        return others;
    alignas(inotify_event) std::array<char, 4096> buffer{};
    ssize_t n = 0;
    while ((n = ::read(inotify_, buffer.data(), buffer.size())) > 0) {
        for (ssize_t at = 0; at < n;) {
            inotify_event ev{};
            std::memcpy(&ev, buffer.data() + at, sizeof ev);
            const std::string_view name(buffer.data() + at + sizeof ev,
                                        ::strnlen(buffer.data() + at + sizeof ev, ev.len));
            at += static_cast<ssize_t>(sizeof ev + ev.len);
            if ((ev.mask & IN_Q_OVERFLOW) != 0) {
                // Notices lost: anything may have changed.
                for (auto& [tail, e] : entries_) {
                    e.stale = true;
                    others = others || &e != own;
                }
                continue;
            }
            const auto w = watched_.find(ev.wd);
            if (w == watched_.end())
                continue; // a watch given up, on what no picture needs
            if (ev.len > 0) {
                // An entry of a watched folder: only a missing name that
                // comes concerns a picture. Anything else about an entry on
                // the way comes through that entry's own watch.
                const bool wanted =
                    (ev.mask & nameComes) != 0 &&
                    std::any_of(w->second.uses.begin(), w->second.uses.end(),
                                [&](const auto& u) { return u.second.names.contains(name); });
                if (wanted)
                    others = markUsers(ev.wd, own, true) || others;
                continue;
            }
            // The step or file itself changed, or its watch went with it. A
            // file written to is still where its way leads: read it again.
            // Anything else (its links, moved, deleted, its permissions)
            // may change the way.
            constexpr std::uint32_t writes = IN_MODIFY | IN_CLOSE_WRITE;
            const bool written = (ev.mask & ~writes) == 0;
            others = markUsers(ev.wd, own, !written) || others;
            if ((ev.mask & IN_IGNORED) != 0)
                watched_.erase(w);
        }
    }
    return others;
}

bool PictureFiles::anyDifferent() const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [](const auto& e) { return stampOf(e.second.path) != e.second.stamp; });
}

bool PictureFiles::takeNotices() {
    if (inotify_ < 0 || mounts_ < 0)
        return false;
    bool changed = drain();
    if (taken_ >= 0) {
        std::uint64_t count = 0;
        (void)!::read(taken_, &count, sizeof count);
    }
    changed = changed || pending_;
    pending_ = false;
    return changed;
}

bool PictureFiles::mountsChanged() {
    // A file system mounted anywhere may cover any step: every way is
    // walked again at its next look.
    for (auto& [tail, e] : entries_)
        e.stale = true;
    return anyDifferent();
}

bool PictureFiles::needsLooking() const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [](const auto& e) { return !e.second.watched; });
}

bool PictureFiles::lookAgain() {
    bool changed = false;
    for (auto& [tail, e] : entries_) {
        if (e.watched)
            continue;
        // A watch may be had by now, unless the way crosses a file system
        // that gives no notices: only a look at the file itself will do
        // there (a mount that changes that walks every way again), and a
        // file that is no longer what it was gets its way walked at its
        // next look.
        if (!e.remote)
            watch(tail, e);
        const FileStamp now = stampOf(e.path);
        if (now.error == 0 ? !e.ends || now.dev != e.dev || now.ino != e.ino
                           : now.error == ENOENT && e.ends)
            e.watched = false; // the walk and the file do not agree yet
        if (e.watched)
            e.stale = true; // it went unwatched since the last look: the next one reads it
        if (now != e.again) {
            changed = true;
            e.again = now; // told once; the next look reads it
        }
    }
    return changed;
}

} // namespace tarvokia
