// SPDX-License-Identifier: GPL-3.0-or-later
// A file system in user space that shows a folder as it is, read-only:
// what the game meets where its pictures lie on a file system the kernel
// cannot watch for it (a network home folder, sshfs). scripts/bench-pictures
// puts the game's bmp folder on it to measure the look once a second.
//
//   build/passthroughfs FOLDER MOUNTPOINT   # stays in the foreground
//   fusermount3 -u MOUNTPOINT               # ends it
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string source;

std::string real(const char* path) {
    return source + path;
}

int getattr(const char* path, struct stat* st, fuse_file_info*) {
    return ::lstat(real(path).c_str(), st) == 0 ? 0 : -errno;
}

int readlinkOf(const char* path, char* buf, size_t size) {
    const ssize_t n = ::readlink(real(path).c_str(), buf, size - 1);
    if (n < 0)
        return -errno;
    buf[n] = '\0';
    return 0;
}

int readdirOf(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*,
              fuse_readdir_flags) {
    DIR* d = ::opendir(real(path).c_str());
    if (!d)
        return -errno;
    while (const dirent* e = ::readdir(d))
        fill(buf, e->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    ::closedir(d);
    return 0;
}

int openOf(const char* path, fuse_file_info* fi) {
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    const int fd = ::open(real(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    fi->fh = static_cast<std::uint64_t>(fd);
    return 0;
}

int readOf(const char*, char* buf, size_t size, off_t at, fuse_file_info* fi) {
    const ssize_t n = ::pread(static_cast<int>(fi->fh), buf, size, at);
    return n < 0 ? -errno : static_cast<int>(n);
}

int releaseOf(const char*, fuse_file_info* fi) {
    ::close(static_cast<int>(fi->fh));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: passthroughfs FOLDER MOUNTPOINT\n");
        return 2;
    }
    char* folder = ::realpath(argv[1], nullptr);
    if (!folder) {
        std::perror(argv[1]);
        return 2;
    }
    source = folder;
    std::free(folder);
    fuse_operations ops{};
    ops.getattr = getattr;
    ops.readlink = readlinkOf;
    ops.readdir = readdirOf;
    ops.open = openOf;
    ops.read = readOf;
    ops.release = releaseOf;
    char* args[] = {argv[0], const_cast<char*>("-f"), const_cast<char*>("-o"),
                    const_cast<char*>("ro,default_permissions"), argv[2]};
    return fuse_main(5, args, &ops, nullptr);
}
