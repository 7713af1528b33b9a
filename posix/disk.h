// SPDX-License-Identifier: GPL-3.0-or-later
// The few calls by which the save and the load change what is on the disk,
// and take the folder's lock: writes, flushes, new files and folders, mode
// changes, renames, removals and locks; and the positioned read. They are
// plain function pointers so that a test can stand in for a disk that
// fills up part-way through a write, a read that meets an I/O error, a
// lock service that is down, or write down every change a save makes to
// see what a power cut at any moment would leave.
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace tarvokia {

struct Disk {
    // Like pwrite(2): writes up to `size` bytes at `offset`, returns how
    // many were written, or -1 with errno set.
    ssize_t (*writeAt)(int fd, const void* data, std::size_t size, off_t offset);
    int (*truncate)(int fd, off_t size);
    // fsync(2), of a file or a folder.
    int (*flush)(int fd);
    // fdatasync(2): a file's bytes, and its length where that changed.
    int (*flushData)(int fd);
    // openat(2); every open that may make a file goes through it.
    int (*openAt)(int dir, const char* name, int flags, mode_t mode);
    // mkdirat(2) and fchmod(2).
    int (*makeFolder)(int dir, const char* name, mode_t mode);
    int (*changeMode)(int fd, mode_t mode);
    // Only to finish the save of an earlier version, which renamed files.
    int (*renameAt)(int fromDir, const char* from, int toDir, const char* to);
    int (*unlinkAt)(int dir, const char* name);
    // flock(2).
    int (*lock)(int fd, int how);
    // Like pread(2).
    ssize_t (*readAt)(int fd, void* data, std::size_t size, off_t offset);
};

// The system's calls, unless a test has put something else here.
extern Disk disk;
extern const Disk systemDisk;

} // namespace tarvokia
