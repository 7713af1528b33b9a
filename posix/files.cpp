// SPDX-License-Identifier: GPL-3.0-or-later
#include "posix/files.h"

#include "posix/disk.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace tarvokia {

namespace {

ssize_t systemCopy(int from, off_t fromAt, int to, off_t toAt, std::size_t size) {
    return ::copy_file_range(from, &fromAt, to, &toAt, size, 0);
}
int systemClone(int to, int from) {
    return ::ioctl(to, FICLONE, from);
}
int systemOpen(int dir, const char* name, int flags, mode_t mode) {
    return ::openat(dir, name, flags, mode);
}
int systemUnlink(int dir, const char* name) {
    return ::unlinkat(dir, name, 0);
}

} // namespace

const Disk systemDisk = {::pwrite, systemCopy, systemClone, ::ftruncate,
                         ::fsync,  systemOpen, ::renameat,  systemUnlink};
Disk disk = systemDisk;

const std::string notRegular = "Not a regular file";

std::string reasonOf(int err) {
    // The description of the C locale; strerror would speak the desktop's
    // language, and the game has no translations.
    if (const char* text = ::strerrordesc_np(err))
        return text;
    return "Unknown error " + std::to_string(err);
}

void Fd::reset() {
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
        if (n == 0)
            return because(ENOSPC);
        if (wrote)
            *wrote = true;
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
        out.resize(have + want);
        const ssize_t n = ::pread(fd, out.data() + have, want, offset);
        if (n < 0) {
            out.resize(have);
            if (errno == EINTR)
                continue;
            return because(errno);
        }
        out.resize(have + static_cast<std::size_t>(n));
        if (n == 0)
            break;
        offset += n;
    }
    return std::nullopt;
}

namespace {

// Copies the bytes from `at` to `end` (or to the end of the file), within
// the kernel where it can, else through a bounded buffer.
Trouble copyRange(int from, int to, off_t at, off_t end) {
    bool inKernel = true;
    std::vector<char> buf;
    while (at < end) {
        const auto want = static_cast<std::size_t>(std::min<off_t>(end - at, off_t{1} << 20));
        ssize_t n = -1;
        if (inKernel) {
            n = disk.copyAt(from, at, to, at, want);
            if (n < 0 && errno != EINTR && errno != ENOSPC && errno != EIO && errno != EDQUOT) {
                inKernel = false; // not between these two files: by hand
                continue;
            }
        } else {
            buf.resize(std::min<std::size_t>(want, 1 << 16));
            n = ::pread(from, buf.data(), std::min(want, buf.size()), at);
            if (n > 0) {
                if (auto t =
                        writeAll(to, std::string_view(buf.data(), static_cast<std::size_t>(n)), at))
                    return t;
            }
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return because(errno);
        }
        if (n == 0)
            break; // the file ended early
        at += n;
    }
    return std::nullopt;
}

} // namespace

Trouble copyTail(int from, int to, off_t offset) {
    struct stat st {};
    if (::fstat(from, &st) != 0)
        return because(errno);
    const off_t size = st.st_size;
    for (off_t at = offset; at < size;) {
        off_t data = ::lseek(from, at, SEEK_DATA);
        off_t hole = size;
        if (data < 0) {
            if (errno == ENXIO)
                break; // only a hole is left
            data = at; // a file system that cannot tell: all of it
        } else {
            hole = ::lseek(from, data, SEEK_HOLE);
            if (hole < 0)
                hole = size;
        }
        if (auto t = copyRange(from, to, data, std::min(hole, size)))
            return t;
        at = hole;
    }
    // The length, and a hole at the end where the file had one.
    if (size > offset && disk.truncate(to, size) != 0)
        return because(errno);
    return std::nullopt;
}

bool cloneWhole(int to, int from) {
    return disk.cloneInto(to, from) == 0;
}

Trouble flush(int fd) {
    if (disk.flush(fd) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EBADF)
        return because(errno);
    return std::nullopt;
}

Fd openFolder(int at, const std::string& name) {
    Fd d(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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
        if (::fstatat(dir, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? std::nullopt : because(errno);
        if (!S_ISLNK(st.st_mode))
            return std::nullopt;
        std::array<char, PATH_MAX> buf{};
        ssize_t n = ::readlinkat(dir, path.c_str(), buf.data(), buf.size());
        if (n < 0)
            return because(errno);
        if (static_cast<std::size_t>(n) == buf.size())
            return because(ENAMETOOLONG);
        std::string to(buf.data(), static_cast<std::size_t>(n));
        auto slash = path.rfind('/');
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
        return notRegular;
    return std::nullopt;
}

bool readAttributes(int fd, Attributes& out) {
    out.clear();
    std::string names;
    for (;;) {
        ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP || errno == ENOSYS;
        names.resize(static_cast<std::size_t>(size));
        size = ::flistxattr(fd, names.data(), names.size());
        if (size >= 0) {
            names.resize(static_cast<std::size_t>(size));
            break;
        }
        if (errno != ERANGE)
            return false;
    }
    for (std::size_t at = 0; at < names.size();) {
        std::string name(names.c_str() + at);
        at += name.size() + 1;
        std::string value;
        for (;;) {
            ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
            if (size < 0)
                return false;
            value.resize(static_cast<std::size_t>(size));
            size = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
            if (size >= 0) {
                value.resize(static_cast<std::size_t>(size));
                break;
            }
            if (errno != ERANGE)
                return false;
        }
        out.emplace_back(std::move(name), std::move(value));
    }
    std::sort(out.begin(), out.end());
    return true;
}

bool copyAttributes(int from, int to) {
    Attributes want, have;
    if (!readAttributes(from, want) || !readAttributes(to, have))
        return false;
    for (const auto& [name, value] : have)
        if (std::none_of(want.begin(), want.end(),
                         [&n = name](const auto& w) { return w.first == n; }) &&
            ::fremovexattr(to, name.c_str()) != 0)
            return false;
    for (const auto& a : want)
        if (std::find(have.begin(), have.end(), a) == have.end() &&
            ::fsetxattr(to, a.first.c_str(), a.second.data(), a.second.size(), 0) != 0)
            return false;
    return true;
}

bool isMountPoint(int file, int folder) {
    struct statx f {
    }, d{};
    if (::statx(file, "", AT_EMPTY_PATH, STATX_MNT_ID, &f) != 0 ||
        ::statx(folder, "", AT_EMPTY_PATH, STATX_MNT_ID, &d) != 0)
        return true; // when in doubt, the file stays where it is
    if ((f.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
        (f.stx_attributes & STATX_ATTR_MOUNT_ROOT))
        return true;
    if ((f.stx_mask & STATX_MNT_ID) && (d.stx_mask & STATX_MNT_ID) && f.stx_mnt_id != d.stx_mnt_id)
        return true;
    return f.stx_dev_major != d.stx_dev_major || f.stx_dev_minor != d.stx_dev_minor;
}

} // namespace tarvokia
