// SPDX-License-Identifier: GPL-3.0-or-later
// A disk that fills up part-way through a save: it takes a given number of
// bytes more, then refuses every write with "No space left on device".
#pragma once

#include "posix/disk.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <unistd.h>

namespace tarvokia::test {

inline std::size_t roomLeft = 0;

inline ssize_t fillingDisk(int fd, const void* data, std::size_t size, off_t offset) {
    if (roomLeft == 0) {
        errno = ENOSPC;
        return -1;
    }
    ssize_t n = ::pwrite(fd, data, std::min(size, roomLeft), offset);
    if (n > 0)
        roomLeft -= static_cast<std::size_t>(n);
    return n;
}

// The disk is full after `bytes` more for as long as this lives.
struct DiskFillsUp {
    explicit DiskFillsUp(std::size_t bytes) {
        roomLeft = bytes;
        disk.writeAt = fillingDisk;
    }
    ~DiskFillsUp() { disk = systemDisk; }
    DiskFillsUp(const DiskFillsUp&) = delete;
    DiskFillsUp& operator=(const DiskFillsUp&) = delete;
};

} // namespace tarvokia::test
