// SPDX-License-Identifier: GPL-3.0-or-later
#include "posix/files.h"

#include "posix/disk.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tarvokia {

namespace {

// Fills the table of disk calls with the system's own and builds the file helpers on it.
// Positioned reads and writes, flushes and openIn go through `disk`, so replacing an entry there
// reaches them, while openFolder and followLinks call the system directly. A helper that returns a
// Trouble takes the reason from errno right after the failed call.
int systemOpen(int dir, const char* name, int flags, mode_t mode) {
    return ::openat(dir, name, flags, mode);
}
int systemUnlink(int dir, const char* name) {
    return ::unlinkat(dir, name, 0);
}
int systemMakeFolder(int dir, const char* name, mode_t mode) {
    return ::mkdirat(dir, name, mode);
}

} // namespace

// The entries stand in the order of Disk's fields. openat is variadic, so it needs a wrapper to
// fit its field.
const Disk systemDisk = {::pwrite,     ::ftruncate,      ::fsync,  ::fdatasync,
                         systemOpen,   systemMakeFolder, ::fchmod, ::renameat,
                         systemUnlink, ::flock,          ::pread};
Disk disk = systemDisk;

std::string reasonOf(int err) {
    // The description of the C locale; strerror would speak the desktop's
    // language, and the game has no translations.
    if (const char* text = ::strerrordesc_np(err))
        return text;
    return "Unknown error " + std::to_string(err);
}

void Fd::reset() {
    // Marked as closed below, so a second reset closes nothing.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

Trouble writeAll(int fd, std::string_view data, off_t offset, bool* wrote) {
    while (!data.empty()) {
        ssize_t n = disk.writeAt(fd, data.data(), data.size(), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return because(errno);
        }
        // No progress without an error would loop for ever, so it counts as a full disk.
        if (n == 0)
            return because(ENOSPC);
        // Set once bytes are written and not cleared here: the caller starts it at false.
        if (wrote)
            *wrote = true;
        // A short write goes on with the rest: 4 of 10 bytes written leaves 6, at offset + 4.
        data.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return std::nullopt;
}

Trouble readAt(int fd, off_t offset, std::size_t most, std::string& out) {
    // Straight into `out`, a bounded piece at a time, so that a large `most`
    // costs nothing where the file holds less.
    constexpr std::size_t piece = std::size_t{1} << 20;
    out.clear();
    while (out.size() < most) {
        const std::size_t have = out.size();
        const std::size_t want = std::min(piece, most - have);
        // Grown before the read and cut back to the bytes that came, also on a failure.
        out.resize(have + want);
        const ssize_t n = disk.readAt(fd, out.data() + have, want, offset);
        if (n < 0) {
            out.resize(have);
            if (errno == EINTR)
                continue;
            return because(errno);
        }
        out.resize(have + static_cast<std::size_t>(n));
        // The end of the file is no error; `out` is just shorter than `most`.
        if (n == 0)
            break;
        offset += n;
    }
    return std::nullopt;
}

namespace {

// What a flush that returned `result` went through; a file system that
// cannot flush has nothing to flush.
Trouble flushed(int result) {
    // EBADF is what a folder opened with O_PATH gives when flushed.
    if (result != 0 && errno != EINVAL && errno != ENOTSUP && errno != EBADF)
        return because(errno);
    return std::nullopt;
}

} // namespace

Trouble flush(int fd) {
    return flushed(disk.flush(fd));
}

Trouble flushData(int fd) {
    return flushed(disk.flushData(fd));
}

Fd openFolder(int at, const std::string& name) {
    Fd d(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // O_PATH needs no read permission on the folder itself.
    if (!d.open() && errno == EACCES)
        d = Fd(::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return d;
}

Fd openIn(int dir, const std::string& name, int flags, mode_t mode) {
    return Fd(disk.openAt(dir, name.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode));
}

Trouble followLinks(int dir, std::string& path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        // A name that does not exist yet is a good end: `path` keeps it.
        if (::fstatat(dir, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? std::nullopt : because(errno);
        if (!S_ISLNK(st.st_mode))
            return std::nullopt;
        std::array<char, PATH_MAX> buf{};
        ssize_t n = ::readlinkat(dir, path.c_str(), buf.data(), buf.size());
        if (n < 0)
            return because(errno);
        // A full buffer may hold a cut-off target.
        if (static_cast<std::size_t>(n) == buf.size())
            return because(ENAMETOOLONG);
        std::string to(buf.data(), static_cast<std::size_t>(n));
        auto slash = path.rfind('/');
        // A relative target is taken from the link's own folder: "a/b" linking to "c" becomes
        // "a/c".
        if (to.starts_with('/') || slash == std::string::npos) {
            path = to;
        } else {
            path.resize(slash + 1);
            path += to;
        }
    }
    return because(ELOOP);
}

Trouble regularOnly(const struct stat& st) {
    if (S_ISDIR(st.st_mode))
        return because(EISDIR);
    if (!S_ISREG(st.st_mode))
        return "Not a regular file";
    return std::nullopt;
}

} // namespace tarvokia
