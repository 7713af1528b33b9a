// SPDX-License-Identifier: GPL-3.0-or-later
// The few calls by which the save and the load change what is on the disk:
// writes, copies, flushes, new files, renames and removals. They are plain
// function pointers so that a test can stand in for a disk that fills up
// part-way through a write, or write down every change a save makes to see
// what a power cut at any moment would leave.
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace tarvokia {

struct Disk {
    // Like pwrite(2): writes up to `size` bytes at `offset`, returns how
    // many were written, or -1 with errno set.
    ssize_t (*writeAt)(int fd, const void* data, std::size_t size, off_t offset);
    // Like copy_file_range(2) between two offsets.
    ssize_t (*copyAt)(int from, off_t fromAt, int to, off_t toAt, std::size_t size);
    // Makes `to` share all of the bytes of `from` (a clone, where the file
    // system has them), like the FICLONE ioctl.
    int (*cloneInto)(int to, int from);
    int (*truncate)(int fd, off_t size);
    // fsync(2), of a file or a folder.
    int (*flush)(int fd);
    // openat(2); every open that may make a file goes through it.
    int (*openAt)(int dir, const char* name, int flags, mode_t mode);
    int (*renameAt)(int fromDir, const char* from, int toDir, const char* to);
    int (*unlinkAt)(int dir, const char* name);
};

// The system's calls, unless a test has put something else here.
extern Disk disk;
extern const Disk systemDisk;

} // namespace tarvokia
