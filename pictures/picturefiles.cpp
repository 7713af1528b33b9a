// SPDX-License-Identifier: GPL-3.0-or-later
// The looks at the picture files: each answered from what the last look
// found while no notice has come, else from the file opened once.
#include "pictures/picturefiles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvokia {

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

PictureFiles::PictureFiles(std::string folder, bool notices, bool marks)
    : folder_(std::move(folder)), marks_(notices && marks) {
    if (!notices)
        return;
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    mounts_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    taken_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ready_ = ::epoll_create1(EPOLL_CLOEXEC);
    bool both = inotify_ >= 0 && taken_ >= 0 && ready_ >= 0;
    for (const int fd : {inotify_, taken_, marks_.fd()}) {
        epoll_event ev{.events = EPOLLIN, .data = {.fd = fd}};
        both = both && (fd < 0 || ::epoll_ctl(ready_, EPOLL_CTL_ADD, fd, &ev) == 0);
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

std::string PictureFiles::folder() const {
    const std::lock_guard<std::mutex> held(folderHeld_);
    return folder_;
}

std::string PictureFiles::path(std::string_view tail) const {
    std::string t(tail);
    std::replace(t.begin(), t.end(), '\\', '/');
    if (t.empty() || t.front() != '/')
        t.insert(t.begin(), '/');
    return folder() + t;
}

void PictureFiles::followTheProgram() {
    if (exe_.empty())
        return;
    std::string now = programFolder(exe_.c_str());
    {
        const std::lock_guard<std::mutex> held(folderHeld_);
        if (now.empty() || now == folder_)
            return;
        folder_ = std::move(now);
    }
    for (auto& [tail, e] : entries_) {
        e.path = path(tail);
        e.stale = true;
    }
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

PictureFiles::Entry& PictureFiles::entryOf(const std::string& tail) {
    auto found = entries_.find(tail);
    if (found != entries_.end())
        return found->second;
    Entry& e = entries_.emplace(tail, Entry{}).first->second;
    e.path = path(tail);
    if (e.path.front() != '/') {
        std::string here(PATH_MAX, '\0');
        if (::getcwd(here.data(), here.size())) {
            here.resize(std::strlen(here.data()));
            e.path = joinedPath(here, e.path);
        }
    }
    return e;
}

bool PictureFiles::unchangedSinceLastLook(Entry& e, bool kept) {
    // Notices that concern other pictures are kept for the caller's clock.
    const bool live = inotify_ >= 0 && mounts_ >= 0;
    if (live && drain(&e))
        keepForOthers();
    return live && e.watched && !e.stale && !e.written && (kept || e.state != PictureState::Read);
}

void PictureFiles::keepForOthers() {
    if (pending_)
        return;
    pending_ = true;
    if (taken_ >= 0) {
        const std::uint64_t one = 1;
        (void)!::write(taken_, &one, sizeof one);
    }
}

PictureFiles::Look PictureFiles::look(const std::string& tail, bool kept, const Decode& decode) {
    Entry& e = entryOf(tail);
    // Nothing has touched the file or the way to it since the last look:
    // what that look found still holds, with no call to the disk at all.
    if (unchangedSinceLastLook(e, kept))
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
    Look l = lookInto(fd, e, kept, decode);
    ::close(fd);
    return l;
}

PictureFiles::Look PictureFiles::lookInto(int fd, Entry& e, bool kept, const Decode& decode) {
    struct stat st {};
    const FileStamp now = ::fstat(fd, &st) == 0 ? stampOf(st) : FileStamp{.error = errno};
    // What was opened must be what the walk found, or a change between the
    // two may have gone unwatched: the look once a second stands in until
    // a walk and the file agree again.
    if (!e.ends || now.dev != e.dev || now.ino != e.ino)
        e.watched = false;
    if (e.opened && now == e.stamp && (kept || e.state != PictureState::Read))
        return {.state = e.state, .same = true, .bytes = {}, .length = 0};
    e.opened = true;
    e.stamp = e.again = now;
    e.state = PictureState::Unreadable;
    if (now.error != 0 || !S_ISREG(st.st_mode))
        return {.state = e.state, .same = false, .bytes = {}, .length = 0};
    BitmapRead r = readBitmap(fd, static_cast<std::uint64_t>(st.st_size), decode);
    if (r.read)
        e.state = PictureState::Read;
    return {.state = e.state, .same = false, .bytes = std::move(r.bytes), .length = r.length};
}

} // namespace tarvokia
