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
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace tarvokia {

namespace {

// A change to a folder on the way: an entry made, removed or renamed, or
// the folder's own permissions. Writes to other files in it are no concern
// of the game's (the picture's own file is watched itself).
constexpr std::uint32_t folderChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                        IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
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

// The way to a file: each folder met (every link already resolved in its
// name) with the entry looked up in it, and the file it ends at, if any.
// A change to any of these entries, or to a folder's permissions, may
// change what the path shows.
struct Way {
    std::vector<std::pair<std::string, std::string>> steps;
    std::string file; // empty: the way ends nowhere
};

Way wayTo(const std::string& path) {
    Way way;
    std::deque<std::string> rest = partsOf(path);
    std::string at = "/";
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
        way.steps.emplace_back(at, name);
        const std::string next = joined(at, name);
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0)
            return way;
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
        if (!rest.empty() && !S_ISDIR(st.st_mode))
            return way;
        at = next;
    }
    way.file = at;
    return way;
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
    std::uint64_t pixels = 0;
    switch (compression) {
    case 0: // plain rows, each padded to four bytes
    case 3: // the same, with bit fields
    case 6: {
        const auto row = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
        pixels = row * static_cast<std::uint64_t>(height);
        break;
    }
    case 1: // run-length encoded: the header says how long the runs are
    case 2:
        if (imageSize == 0)
            return 0;
        pixels = imageSize;
        break;
    default:
        return 0;
    }
    if (pixelsAt < fileHeader + infoSize)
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
}

PictureFiles::~PictureFiles() {
    if (inotify_ >= 0)
        ::close(inotify_);
    if (mounts_ >= 0)
        ::close(mounts_);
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

PictureFiles::Look PictureFiles::look(const std::string& tail, bool kept) {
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
    const bool live = inotify_ >= 0 && mounts_ >= 0;
    if (live)
        drain();
    if (live && e.watched && e.seen == round_ && (kept || e.state != PictureState::Read))
        return {.state = e.state, .same = true, .bytes = {}};

    // Watch first, then look: any change from now on comes as a notice.
    if (e.seen != round_ || !e.watched)
        watch(e);
    e.seen = round_;

    // Opened once, without waiting: a FIFO or a device in the picture's
    // place opens at once, and is found out on the descriptor.
    const int fd = ::open(e.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        e.state = errno == ENOENT ? PictureState::Missing : PictureState::Unreadable;
        e.opened = false;
        e.stamp = e.again = stampOf(e.path);
        return {.state = e.state, .same = false, .bytes = {}};
    }
    struct stat st {};
    const FileStamp now = ::fstat(fd, &st) == 0 ? stampOf(st) : FileStamp{.error = errno};
    if (e.opened && now == e.stamp && (kept || e.state != PictureState::Read)) {
        ::close(fd);
        return {.state = e.state, .same = true, .bytes = {}};
    }
    e.opened = true;
    e.stamp = e.again = now;
    e.state = PictureState::Unreadable;
    Look l;
    if (now.error == 0 && S_ISREG(st.st_mode)) {
        // Only as much as the bitmap's header says it takes, and only once
        // the file is known to hold all of it.
        const auto size = static_cast<std::uint64_t>(st.st_size);
        const std::uint64_t length = bitmapLength(readAt(fd, 0, 14 + 124), size);
        if (length > 0) {
            l.bytes = readAt(fd, 0, length);
            if (l.bytes.size() == length)
                e.state = PictureState::Read;
            else
                l.bytes.clear();
        }
    }
    ::close(fd);
    l.state = e.state;
    return l;
}

void PictureFiles::watch(Entry& e, bool tidy) {
    e.watches.clear();
    e.watched = false;
    if (inotify_ < 0 || mounts_ < 0)
        return;
    const Way way = wayTo(e.path);
    bool all = true;
    auto add = [&](const std::string& path, std::uint32_t mask, const std::string& name) {
        const int wd = ::inotify_add_watch(inotify_, path.c_str(), mask);
        if (wd < 0) {
            all = false;
            return;
        }
        e.watches.push_back(wd);
        auto [w, fresh] = watched_.try_emplace(wd);
        w->second.insert(name);
        if (fresh && remote(path.c_str()))
            remote_.insert(wd);
        if (remote_.contains(wd))
            all = false;
    };
    for (const auto& [folder, name] : way.steps)
        add(folder, folderChanges, name);
    if (!way.file.empty())
        add(way.file, fileChanges, std::string());
    e.watched = all;
    if (tidy)
        dropUnused();
}

void PictureFiles::dropUnused() {
    std::set<int> used;
    for (const auto& [tail, e] : entries_)
        used.insert(e.watches.begin(), e.watches.end());
    for (auto w = watched_.begin(); w != watched_.end();) {
        if (used.contains(w->first)) {
            ++w;
            continue;
        }
        ::inotify_rm_watch(inotify_, w->first);
        remote_.erase(w->first);
        w = watched_.erase(w);
    }
}

void PictureFiles::newRound() {
    ++round_;
    // The names on the way are those of the new round only.
    std::map<int, std::set<std::string>> before;
    before.swap(watched_);
    remote_.clear();
    for (auto& [tail, e] : entries_)
        watch(e, false);
    for (const auto& [wd, names] : before)
        if (!watched_.contains(wd))
            ::inotify_rm_watch(inotify_, wd);
}

bool PictureFiles::drain() {
    std::array<pollfd, 2> fds{{{.fd = inotify_, .events = POLLIN, .revents = 0},
                               {.fd = mounts_, .events = POLLPRI, .revents = 0}}};
    if (::poll(fds.data(), fds.size(), 0) <= 0)
        return false;
    const bool mounted = (fds[1].revents & (POLLPRI | POLLERR)) != 0;
    bool concerns = false;
    if ((fds[0].revents & POLLIN) != 0) {
        alignas(inotify_event) std::array<char, 4096> buffer{};
        ssize_t n = 0;
        while ((n = ::read(inotify_, buffer.data(), buffer.size())) > 0) {
            for (ssize_t at = 0; at < n;) {
                inotify_event e{};
                std::memcpy(&e, buffer.data() + at, sizeof e);
                const char* name = buffer.data() + at + sizeof e;
                at += static_cast<ssize_t>(sizeof e + e.len);
                if ((e.mask & IN_Q_OVERFLOW) != 0) {
                    concerns = true; // notices lost: anything may have changed
                    continue;
                }
                const auto w = watched_.find(e.wd);
                if (w == watched_.end())
                    continue; // a watch given up, on what no picture needs
                // A change to the watched file or folder itself, or to an
                // entry of a folder that lies on the way to a picture.
                concerns = concerns || e.len == 0 || w->second.contains(std::string(name));
            }
        }
    }
    if (concerns || mounted)
        newRound();
    return concerns || (mounted && anyDifferent());
}

bool PictureFiles::anyDifferent() const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [](const auto& e) { return stampOf(e.second.path) != e.second.stamp; });
}

bool PictureFiles::takeNotices() {
    if (inotify_ < 0 || mounts_ < 0)
        return false;
    return drain();
}

bool PictureFiles::mountsChanged() {
    newRound();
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
        watch(e); // a watch may be had by now
        if (e.watched)
            e.seen = 0; // it went unwatched since the last look: the next one reads it
        const FileStamp now = stampOf(e.path);
        if (now != e.again) {
            changed = true;
            e.again = now; // told once; the next look reads it
        }
    }
    return changed;
}

} // namespace tarvokia
