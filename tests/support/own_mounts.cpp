// SPDX-License-Identifier: GPL-3.0-or-later
// Linked into a test program, this puts it in a mount namespace of its own
// before main runs (while it has one thread, as the kernel asks): file
// systems that other programs mount and unmount on the machine do not
// change its mount table, so a test that counts the game's notices counts
// only those it caused. As the superuser the namespace is had at once; any
// other user takes a user namespace of its own first, in which it stays
// the user it was, and gives up the powers it has there once its mounts
// are its own, so that permissions hold for it as before. Where neither can
// be had, the test runs as it is.
#include <cstdio>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool writeTo(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

bool ownUserNamespace() {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    return writeTo("/proc/self/setgroups", "deny") &&
           writeTo("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
           writeTo("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

// Gives up every power of the user namespace: a file the user may not
// read stays unreadable.
bool noPowers() {
    __user_cap_header_struct head{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
    __user_cap_data_struct none[2]{};
    return ::syscall(SYS_capset, &head, none) == 0;
}

bool ownMountNamespace() {
    const bool root = ::geteuid() == 0;
    const bool own = root ? ::unshare(CLONE_NEWNS) == 0 : ownUserNamespace();
    // Nothing mounted elsewhere from now on reaches this one.
    return own && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           (root || noPowers());
}

const bool alone = [] {
    if (!ownMountNamespace())
        std::fputs("(no mount namespace of its own: other programs' mounts reach this test)\n",
                   stderr);
    return true;
}();

} // namespace
