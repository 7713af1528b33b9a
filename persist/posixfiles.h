// SPDX-License-Identifier: GPL-3.0-or-later
// The system calls under the save and the load, on Linux: descriptors,
// positioned reads and writes, flushes, symbolic links, the game's own
// new files beside the saves, extended attributes and mounts. Every
// failure comes back as the system's reason, in English.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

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
    void reset();

  private:
    int fd_ = -1;
};

// Writes all of `data` at `offset`; `wrote` tells whether any of it reached
// the file before a failure.
Trouble writeAll(int fd, std::string_view data, off_t offset, bool* wrote = nullptr);

// Reads at most `most` bytes from `offset` on.
Trouble readAt(int fd, off_t offset, std::size_t most, std::string& out);

// Copies the bytes of `from` after `offset` to the same place in `to`, a
// piece at a time, however long the file is.
Trouble copyFrom(int from, int to, off_t offset);

// Flushes a file or a folder to the disk. File systems that cannot flush
// are taken as having nothing to flush.
Trouble flush(int fd);

std::filesystem::path folderOf(const std::filesystem::path& p);
Fd openFolder(const std::filesystem::path& dir);
void flushFolder(const std::filesystem::path& dir);

// Follows symbolic links from `path` to the name of the file they end at,
// which need not exist yet. Save and load both go where the links lead, so
// a link to a file not made yet is where both of them keep that file.
Trouble followLinks(std::filesystem::path& path);

// A folder or a pipe named like a save file is no save file.
Trouble regularOnly(const struct stat& st);

// Creates a new file of the game's own beside `beside`, never one that is
// there already. Returns no file, with errno set, when the folder takes none.
Fd createOwn(const std::filesystem::path& beside, mode_t mode, std::filesystem::path& made);

// Removes what saves cut short left beside `beside`: only files of the
// game's own name, and only the current user's.
void clearLeftovers(const std::filesystem::path& beside);

// The extended attributes of a file (its ACL among them), by name. A file
// system without them has none.
using Attributes = std::vector<std::pair<std::string, std::string>>;
bool readAttributes(int fd, Attributes& out);

// Gives `to` exactly the attributes of `from`: the ones it lacks or holds
// otherwise are set, the ones it has of its own (inherited from the
// folder) are removed. False when the system allows no such thing.
bool copyAttributes(int from, int to);

// Is the file the root of a mount of its own (a bind mount of one file)?
bool isMountPoint(int file, const std::filesystem::path& folder);

} // namespace tarvokia
