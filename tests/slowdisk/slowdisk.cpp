// SPDX-License-Identifier: GPL-3.0-or-later
// A slow disk for the tests: a FUSE file system that shows a real folder
// as it is, but answers each request late, or holds it until told to let
// it go, as a network home folder does when its server is slow or gone.
//
//   slowdisk SOURCE MOUNTPOINT CONTROL
//
// CONTROL is a folder of plain files, read again at every request:
//   delay  a number of milliseconds each request waits before its answer;
//   hold   while it exists, requests wait without end;
//   only   a path in the file system (such as /bmp): only requests on it
//          and below wait, the others are answered at once;
//   log    while it exists, one line for each request is added to it: the
//          thread that asked (its id), the request and the path.
// The mount goes when the program ends (SIGTERM, or its parent's end), and
// fusermount3's guard takes it down even when the program is killed.
#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace {

std::string source;
std::string control;
std::mutex logLock;

std::string real(const char* path) {
    return source + path;
}

std::string controlFile(const char* name) {
    std::string text;
    const int fd = ::open((control + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buf[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

bool controlExists(const char* name) {
    return ::access((control + "/" + name).c_str(), F_OK) == 0;
}

bool under(const std::string& only, const char* path) {
    if (only.empty())
        return true;
    const std::string p = path;
    return p == only || (p.size() > only.size() && p.compare(0, only.size(), only) == 0 &&
                         p[only.size()] == '/');
}

// Every request passes here first: logged, then kept waiting as told. A
// request on a file that was removed while open comes without a path.
void gate(const char* op, const char* named) {
    const char* path = named ? named : "";
    if (controlExists("log")) {
        const fuse_context* c = fuse_get_context();
        std::lock_guard<std::mutex> lock(logLock);
        if (FILE* f = std::fopen((control + "/log").c_str(), "a")) {
            std::fprintf(f, "%d %s %s\n", c ? static_cast<int>(c->pid) : 0, op, path);
            std::fclose(f);
        }
    }
    const std::string only = controlFile("only");
    if (!under(only, path))
        return;
    while (controlExists("hold"))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const long ms = std::atol(controlFile("delay").c_str());
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int result(int r) {
    return r < 0 ? -errno : r;
}

void* init(fuse_conn_info*, fuse_config* cfg) {
    // Every look reaches the file system: nothing is kept in the kernel.
    cfg->use_ino = 1;
    cfg->attr_timeout = 0;
    cfg->entry_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->direct_io = 1;
    cfg->hard_remove = 1;
    return nullptr;
}

int getattr(const char* path, struct stat* st, fuse_file_info* fi) {
    gate("getattr", path);
    if (fi)
        return result(::fstat(static_cast<int>(fi->fh), st));
    return result(::lstat(real(path).c_str(), st));
}

int readlinkOp(const char* path, char* buf, size_t size) {
    gate("readlink", path);
    const ssize_t n = ::readlink(real(path).c_str(), buf, size - 1);
    if (n < 0)
        return -errno;
    buf[n] = 0;
    return 0;
}

int mkdirOp(const char* path, mode_t mode) {
    gate("mkdir", path);
    return result(::mkdir(real(path).c_str(), mode));
}

int mknodOp(const char* path, mode_t mode, dev_t dev) {
    gate("mknod", path);
    if (S_ISFIFO(mode))
        return result(::mkfifo(real(path).c_str(), mode));
    return result(::mknod(real(path).c_str(), mode, dev));
}

int unlinkOp(const char* path) {
    gate("unlink", path);
    return result(::unlink(real(path).c_str()));
}

int rmdirOp(const char* path) {
    gate("rmdir", path);
    return result(::rmdir(real(path).c_str()));
}

int symlinkOp(const char* to, const char* path) {
    gate("symlink", path);
    return result(::symlink(to, real(path).c_str()));
}

int renameOp(const char* from, const char* to, unsigned int flags) {
    gate("rename", from);
    return result(static_cast<int>(
        ::syscall(SYS_renameat2, AT_FDCWD, real(from).c_str(), AT_FDCWD, real(to).c_str(), flags)));
}

int linkOp(const char* from, const char* to) {
    gate("link", from);
    return result(::link(real(from).c_str(), real(to).c_str()));
}

int chmodOp(const char* path, mode_t mode, fuse_file_info*) {
    gate("chmod", path);
    return result(::chmod(real(path).c_str(), mode));
}

int chownOp(const char* path, uid_t uid, gid_t gid, fuse_file_info*) {
    gate("chown", path);
    return result(::lchown(real(path).c_str(), uid, gid));
}

int truncateOp(const char* path, off_t size, fuse_file_info* fi) {
    gate("truncate", path);
    if (fi)
        return result(::ftruncate(static_cast<int>(fi->fh), size));
    return result(::truncate(real(path).c_str(), size));
}

int utimensOp(const char* path, const struct timespec tv[2], fuse_file_info* fi) {
    gate("utimens", path);
    if (fi)
        return result(::futimens(static_cast<int>(fi->fh), tv));
    return result(::utimensat(AT_FDCWD, real(path).c_str(), tv, AT_SYMLINK_NOFOLLOW));
}

int openOp(const char* path, fuse_file_info* fi) {
    gate("open", path);
    const int fd = ::open(real(path).c_str(), fi->flags & ~O_NONBLOCK);
    if (fd < 0)
        return -errno;
    fi->fh = static_cast<uint64_t>(fd);
    return 0;
}

int createOp(const char* path, mode_t mode, fuse_file_info* fi) {
    gate("create", path);
    const int fd = ::open(real(path).c_str(), fi->flags, mode);
    if (fd < 0)
        return -errno;
    fi->fh = static_cast<uint64_t>(fd);
    return 0;
}

int readOp(const char* path, char* buf, size_t size, off_t off, fuse_file_info* fi) {
    gate("read", path);
    return result(static_cast<int>(::pread(static_cast<int>(fi->fh), buf, size, off)));
}

int writeOp(const char* path, const char* buf, size_t size, off_t off, fuse_file_info* fi) {
    gate("write", path);
    return result(static_cast<int>(::pwrite(static_cast<int>(fi->fh), buf, size, off)));
}

int statfsOp(const char* path, struct statvfs* st) {
    gate("statfs", path);
    return result(::statvfs(real(path).c_str(), st));
}

int flushOp(const char* path, fuse_file_info*) {
    gate("flush", path);
    return 0;
}

int releaseOp(const char*, fuse_file_info* fi) {
    ::close(static_cast<int>(fi->fh));
    return 0;
}

int fsyncOp(const char* path, int, fuse_file_info* fi) {
    gate("fsync", path);
    return result(::fsync(static_cast<int>(fi->fh)));
}

int opendirOp(const char* path, fuse_file_info* fi) {
    gate("opendir", path);
    DIR* d = ::opendir(real(path).c_str());
    if (!d)
        return -errno;
    fi->fh = reinterpret_cast<uint64_t>(d);
    return 0;
}

// libfuse keeps the handle of an open folder as a number.
DIR* folderOf(const fuse_file_info* fi) {
    return reinterpret_cast<DIR*>(fi->fh); // NOLINT(performance-no-int-to-ptr)
}

int readdirOp(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info* fi,
              fuse_readdir_flags) {
    gate("readdir", path);
    DIR* d = folderOf(fi);
    ::rewinddir(d);
    while (dirent* e = ::readdir(d)) {
        struct stat st {};
        st.st_ino = e->d_ino;
        st.st_mode = static_cast<mode_t>(DTTOIF(e->d_type));
        if (fill(buf, e->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)))
            break;
    }
    return 0;
}

int releasedirOp(const char*, fuse_file_info* fi) {
    ::closedir(folderOf(fi));
    return 0;
}

int fsyncdirOp(const char* path, int, fuse_file_info*) {
    gate("fsyncdir", path);
    return 0;
}

int accessOp(const char* path, int mask) {
    gate("access", path);
    return result(::access(real(path).c_str(), mask));
}

int setxattrOp(const char* path, const char* name, const char* value, size_t size, int flags) {
    gate("setxattr", path);
    return result(::lsetxattr(real(path).c_str(), name, value, size, flags));
}

int getxattrOp(const char* path, const char* name, char* value, size_t size) {
    gate("getxattr", path);
    return result(static_cast<int>(::lgetxattr(real(path).c_str(), name, value, size)));
}

int listxattrOp(const char* path, char* list, size_t size) {
    gate("listxattr", path);
    return result(static_cast<int>(::llistxattr(real(path).c_str(), list, size)));
}

int removexattrOp(const char* path, const char* name) {
    gate("removexattr", path);
    return result(::lremovexattr(real(path).c_str(), name));
}

int flockOp(const char* path, fuse_file_info* fi, int op) {
    gate("flock", path);
    return result(::flock(static_cast<int>(fi->fh), op));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: slowdisk SOURCE MOUNTPOINT CONTROL\n");
        return 2;
    }
    // The file system goes with the tests that made it, however they end.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() == 1)
        return 1;
    source = argv[1];
    control = argv[3];

    fuse_operations ops{};
    ops.init = init;
    ops.getattr = getattr;
    ops.readlink = readlinkOp;
    ops.mknod = mknodOp;
    ops.mkdir = mkdirOp;
    ops.unlink = unlinkOp;
    ops.rmdir = rmdirOp;
    ops.symlink = symlinkOp;
    ops.rename = renameOp;
    ops.link = linkOp;
    ops.chmod = chmodOp;
    ops.chown = chownOp;
    ops.truncate = truncateOp;
    ops.utimens = utimensOp;
    ops.open = openOp;
    ops.create = createOp;
    ops.read = readOp;
    ops.write = writeOp;
    ops.statfs = statfsOp;
    ops.flush = flushOp;
    ops.release = releaseOp;
    ops.fsync = fsyncOp;
    ops.opendir = opendirOp;
    ops.readdir = readdirOp;
    ops.releasedir = releasedirOp;
    ops.fsyncdir = fsyncdirOp;
    ops.access = accessOp;
    ops.setxattr = setxattrOp;
    ops.getxattr = getxattrOp;
    ops.listxattr = listxattrOp;
    ops.removexattr = removexattrOp;
    ops.flock = flockOp;

    char fsname[] = "-ofsname=slowdisk,subtype=slowdisk,auto_unmount,max_threads=16";
    char foreground[] = "-f";
    char* args[] = {argv[0], argv[2], foreground, fsname, nullptr};
    return fuse_main(4, args, &ops, nullptr);
}
