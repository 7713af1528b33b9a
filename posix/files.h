// SPDX-License-Identifier: GPL-3.0-or-later
// The game's file helpers on Linux, under the save, the load and the
// picture files: descriptors, positioned reads and writes in bounded
// pieces, flushes and symbolic links. Names are taken relative to an open folder, never
// to the current one. Every failure comes back as the system's reason, in
// English.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>

namespace tarvokia {

// The system's text for an error number, in English whatever the locale.
std::string reasonOf(int err);

// What went wrong with a file, in the system's words; empty when nothing did.
using Trouble = std::optional<std::string>;

inline Trouble because(int err) {
    return reasonOf(err);
}

// A file descriptor that closes itself.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        reset();
        fd_ = std::exchange(o.fd_, -1);
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }
    // Lets the descriptor go without closing it.
    int release() { return std::exchange(fd_, -1); }
    void reset();

  private:
    int fd_ = -1;
};

// Writes all of `data` at `offset`; `wrote` tells whether any of it reached
// the file before a failure.
Trouble writeAll(int fd, std::string_view data, off_t offset, bool* wrote = nullptr);

// Reads at most `most` bytes from `offset` on, fewer where the file ends;
// on a failure `out` holds what was read before it.
Trouble readAt(int fd, off_t offset, std::size_t most, std::string& out);

// Flushes a file or a folder to the disk. File systems that cannot flush
// are taken as having nothing to flush.
Trouble flush(int fd);
// Flushes a file's bytes (and its length), not its times.
Trouble flushData(int fd);

// Opens a folder to work in: to read, flush and lock it where it can be
// read, or only to reach the names in it where it cannot.
Fd openFolder(int at, const std::string& name);

// Opens a file, never blocking (a pipe, a device) and closed on exec;
// every open of the save's files goes through here.
Fd openIn(int dir, const std::string& name, int flags, mode_t mode = 0);

// Follows symbolic links from `path` (relative to `dir`, or absolute) to the
// name of the file they end at, which need not exist yet. Save and load both
// go where the links lead, so a link to a file not made yet is where both
// of them keep that file.
Trouble followLinks(int dir, std::string& path);

// A folder or a pipe named like a save file is no save file.
Trouble regularOnly(const struct stat& st);

} // namespace tarvokia
