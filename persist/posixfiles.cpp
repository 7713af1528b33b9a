// SPDX-License-Identifier: GPL-3.0-or-later
#include "persist/posixfiles.h"

#include "persist/diskwrite.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tarvokia {

// Wraps the Linux file calls in functions that return a Trouble, an Fd or a bool. Bytes are read
// and written at explicit offsets, so the descriptor's own position plays no part, and writes go
// through `writeAt`. createOwn and clearLeftovers share one naming rule, which ties a new file to
// the save it lies beside. copyAttributes is built on readAttributes.
WriteAtFn writeAt = ::pwrite;

std::string reasonOf(int err) {
    // The description of the C locale; strerror would speak the desktop's
    // language, and the game has no translations.
    if (const char* text = ::strerrordesc_np(err))
        return text;
    // strerrordesc_np gives null for a number it does not know.
    return "Unknown error " + std::to_string(err);
}

namespace fs = std::filesystem;

void Fd::reset() {
    if (fd_ >= 0)
        ::close(fd_);
    // The -1 makes a second reset harmless, such as the destructor's after an explicit call.
    fd_ = -1;
}

namespace {

// Used where no error number fits, as for a pipe or a device.
const std::string notRegular = "Not a regular file";

// The game's own files are named "." + the file they belong with +
// ".tarvokia-" + six letters or digits, so that no file of the player's
// ever looks like one.
std::string ownPrefix(const fs::path& beside) {
    // Only the last part of the path counts: `saves/items.dat` gives `.items.dat.tarvokia-`.
    return "." + beside.filename().string() + ".tarvokia-";
}
constexpr std::size_t ownSuffixSize = 6;
constexpr std::string_view ownLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool isOwnName(const std::string& name, const std::string& prefix) {
    // The length test must precede all_of, which starts at the prefix's size and would otherwise
    // run past a shorter name.
    return name.size() == prefix.size() + ownSuffixSize && name.starts_with(prefix) &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return ownLetters.find(c) != std::string_view::npos; });
}

} // namespace

// A single call may write only part of the data, so this loops until nothing is left. Empty data
// succeeds without a call.
Trouble writeAll(int fd, std::string_view data, off_t offset, bool* wrote) {
    while (!data.empty()) {
        ssize_t n = writeAt(fd, data.data(), data.size(), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return because(errno);
        }
        // No progress without an error would loop forever, so it is reported as a full disk.
        if (n == 0)
            return because(ENOSPC);
        // It is only ever set to true here; the caller must start it at false.
        if (wrote)
            *wrote = true;
        data.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return std::nullopt;
}

// Reaching the end of the file early is no failure: `out` is then shorter than `most`, and the
// caller must check its size. After an error it holds the bytes read so far.
Trouble readAt(int fd, off_t offset, std::size_t most, std::string& out) {
    out.clear();
    std::array<char, 4096> buf{};
    while (out.size() < most) {
        // For `most` = 5000 the full reads ask for 4096 bytes, then 904.
        std::size_t want = std::min(buf.size(), most - out.size());
        ssize_t n = ::pread(fd, buf.data(), want, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return because(errno);
        }
        if (n == 0)
            break;
        out.append(buf.data(), static_cast<std::size_t>(n));
        offset += n;
    }
    return std::nullopt;
}

Trouble copyFrom(int from, int to, off_t offset) {
    std::vector<char> buf(1 << 16);
    for (;;) {
        ssize_t n = ::pread(from, buf.data(), buf.size(), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return because(errno);
        }
        if (n == 0)
            return std::nullopt;
        // The write uses the offset the piece was read from, so it must come before `offset` moves
        // on.
        if (auto t =
                writeAll(to, std::string_view(buf.data(), static_cast<std::size_t>(n)), offset))
            return t;
        offset += n;
    }
}

Trouble flush(int fd) {
    // EINVAL and ENOTSUP mean the descriptor cannot be flushed; other errors, such as EIO, are
    // real failures.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP)
        return because(errno);
    return std::nullopt;
}

fs::path folderOf(const fs::path& p) {
    fs::path dir = p.parent_path();
    // A bare file name has no parent path, and an empty path cannot be opened.
    return dir.empty() ? fs::path(".") : dir;
}

Fd openFolder(const fs::path& dir) {
    return Fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

void flushFolder(const fs::path& dir) {
    Fd d = openFolder(dir);
    // A folder that cannot be opened or flushed is passed over; the caller is not told.
    if (d.open())
        (void)flush(d.get());
}

// `path` is rewritten one link at a time, so after a failure it may hold a name part of the way
// along. The limit of 40 ends links that point at each other with ELOOP.
Trouble followLinks(fs::path& path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return errno == ENOENT ? std::nullopt : because(errno);
        if (!S_ISLNK(st.st_mode))
            return std::nullopt;
        std::array<char, PATH_MAX> buf{};
        ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0)
            return because(errno);
        // readlink cuts a long target without an error, so a completely filled buffer may hold
        // only part of it.
        if (static_cast<std::size_t>(n) == buf.size())
            return because(ENAMETOOLONG);
        fs::path to(std::string(buf.data(), static_cast<std::size_t>(n)));
        // A relative target counts from the link's folder: `saves/a` pointing to `b` becomes
        // `saves/b`.
        path = to.is_absolute() ? to : path.parent_path() / to;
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

// `made` is set only on success. A name already taken leads to another try, up to 100; any other
// error ends the search, since a new name would not cure it.
Fd createOwn(const fs::path& beside, mode_t mode, fs::path& made) {
    const fs::path dir = folderOf(beside);
    const std::string prefix = ownPrefix(beside);
    for (int tries = 0; tries < 100; ++tries) {
        std::array<unsigned char, ownSuffixSize> noise{};
        // Without random bytes, the process id, try and position make the letters. Process 1000 on
        // try 0 gives 31000 for the first, 24 as a byte, hence `Y`. The names need not be secret,
        // as O_EXCL settles clashes.
        if (::getrandom(noise.data(), noise.size(), 0) != static_cast<ssize_t>(noise.size()))
            for (std::size_t i = 0; i < noise.size(); ++i)
                noise[i] = static_cast<unsigned char>(static_cast<unsigned>(::getpid()) * 31u +
                                                      static_cast<unsigned>(tries) * 7u +
                                                      static_cast<unsigned>(i) * 131u);
        std::string name = prefix;
        for (unsigned char c : noise)
            name += ownLetters[c % ownLetters.size()];
        fs::path p = dir / name;
        int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0) {
            made = p;
            return Fd(fd);
        }
        if (errno != EEXIST)
            return Fd();
    }
    return Fd();
}

void clearLeftovers(const fs::path& beside) {
    const fs::path dir = folderOf(beside);
    const std::string prefix = ownPrefix(beside);
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        struct stat st {};
        // lstat looks at the entry itself, so a symbolic link with a fitting name is not a regular
        // file and stays.
        if (isOwnName(p.filename().string(), prefix) && ::lstat(p.c_str(), &st) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            ::unlink(p.c_str());
    }
}

bool readAttributes(int fd, Attributes& out) {
    out.clear();
    std::string names;
    for (;;) {
        // The first call asks only for the size. The list may grow before the second, which then
        // fails with ERANGE and sends the loop round again.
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
    // The names lie end to end, each closed by a zero byte: after `user.a` the next starts at 7.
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
            // The value grew between the two calls, so its size is asked for again.
            if (errno != ERANGE)
                return false;
        }
        out.emplace_back(std::move(name), std::move(value));
    }
    std::sort(out.begin(), out.end());
    return true;
}

// The changes are made one by one and not undone, so false can leave `to` partly changed.
bool copyAttributes(int from, int to) {
    Attributes want, have;
    if (!readAttributes(from, want) || !readAttributes(to, have))
        return false;
    for (const auto& [name, value] : have)
        if (std::none_of(want.begin(), want.end(),
                         [&n = name](const auto& w) { return w.first == n; }) &&
            ::fremovexattr(to, name.c_str()) != 0)
            return false;
    // Attributes that already match are not set again, so one that may not be written does no harm
    // when it is equal.
    for (const auto& a : want)
        if (std::find(have.begin(), have.end(), a) == have.end() &&
            ::fsetxattr(to, a.first.c_str(), a.second.data(), a.second.size(), 0) != 0)
            return false;
    return true;
}

bool isMountPoint(int file, const fs::path& folder) {
    Fd dir = openFolder(folder);
    struct statx f {
    }, d{};
    if (!dir.open() || ::statx(file, "", AT_EMPTY_PATH, STATX_MNT_ID, &f) != 0 ||
        ::statx(dir.get(), "", AT_EMPTY_PATH, STATX_MNT_ID, &d) != 0)
        return true; // when in doubt, the file stays where it is
    // The mask tells whether the system reports this attribute at all; without it a clear bit
    // would prove nothing.
    if ((f.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
        (f.stx_attributes & STATX_ATTR_MOUNT_ROOT))
        return true;
    if ((f.stx_mask & STATX_MNT_ID) && (d.stx_mask & STATX_MNT_ID) && f.stx_mnt_id != d.stx_mnt_id)
        return true;
    // Where mount ids are missing or equal, a different device still shows that the file belongs
    // to another file system.
    return f.stx_dev_major != d.stx_dev_major || f.stx_dev_minor != d.stx_dev_minor;
}

} // namespace tarvokia
