// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/way.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <deque>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace tarvokia {

namespace {

// The longest chain of links followed, as the kernel's own limit.
constexpr int mostLinks = 40;

// Empty parts are dropped: "/a//b/" gives "a" and "b", while "/" and an empty path give none. With
// no slash left, `slash` becomes the path's size, so the last part is taken and `at` then passes
// the end.
std::deque<std::string> partsOf(const std::string& path) {
    std::deque<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at)
            parts.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

} // namespace

// The change time is kept beside the modification time because a program can set the latter back
// after a write, but doing so moves the former.
FileStamp stampOf(const struct stat& st) {
    return {.error = 0,
            .dev = st.st_dev,
            .ino = st.st_ino,
            .size = st.st_size,
            .mtimeSec = st.st_mtim.tv_sec,
            .mtimeNsec = st.st_mtim.tv_nsec,
            .ctimeSec = st.st_ctim.tv_sec,
            .ctimeNsec = st.st_ctim.tv_nsec};
}

FileStamp stampOf(const std::string& path) {
    struct stat st {};
    // All but the error stays zero, so two looks that fail alike compare equal: a file that stays
    // missing is no change, but one that turns from missing to forbidden is.
    if (::stat(path.c_str(), &st) != 0)
        return {.error = errno};
    return stampOf(st);
}

std::string joinedPath(const std::string& folder, const std::string& name) {
    std::string path = folder;
    // The root already ends in a slash: "/" and "bmp" give "/bmp", not "//bmp". Steps are later
    // compared with mount points as text, so the spelling counts.
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

bool givesNoNotice(const char* path) {
    struct statfs fs {};
    // What cannot be asked about counts as giving no notice, so the file is looked at regularly
    // instead.
    if (::statfs(path, &fs) != 0)
        return true;
    constexpr std::array<unsigned long, 15> network = {
        0x6969,     // NFS
        0x517B,     // SMB
        0xFF534D42, // CIFS
        0xFE534D42, // SMB2
        0x73757245, // Coda
        0x5346414F, // AFS
        0x6B414653, // kAFS
        0x00C36400, // Ceph
        0x01021997, // 9P
        0x65735546, // FUSE: sshfs and its like
        0x01161970, // GFS2
        0x7461636F, // OCFS2
        0x0BD00BD0, // Lustre
        0x47504653, // GPFS
        0x564C,     // NCP
    };
    // Cut to 32 bits because `f_type` may be signed: a number with its top bit set, such as
    // 0xFF534D42, could otherwise be sign-extended and match nothing.
    const auto type = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFUL;
    return std::find(network.begin(), network.end(), type) != network.end();
}

// `at` is the folder reached so far, free of links, and `rest` holds the names still to walk from
// it. Leaving early keeps the steps found but leaves `ends` false.
Way wayTo(const std::string& path) {
    Way way;
    std::deque<std::string> rest = partsOf(path);
    std::string at = "/";
    way.steps.push_back({.path = at, .kind = Way::Step::Itself, .name = {}});
    int links = 0;
    while (!rest.empty()) {
        const std::string name = rest.front();
        rest.pop_front();
        if (name == ".")
            continue;
        if (name == "..") {
            // Cutting the text is right only because `at` holds no links: "/a/b" becomes "/a", and
            // "/a" or "/" becomes "/". No step is added, since the parent was one already.
            const std::size_t slash = at.rfind('/');
            at = slash == 0 || slash == std::string::npos ? "/" : at.substr(0, slash);
            continue;
        }
        const std::string next = joinedPath(at, name);
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0) {
            // A folder that cannot be searched tells of its permissions
            // changing through its own watch; a missing name must be
            // watched for in its folder.
            if (errno == ENOENT)
                way.steps.push_back({.path = at, .kind = Way::Step::Awaits, .name = name});
            return way;
        }
        const bool last = rest.empty();
        way.steps.push_back(
            {.path = next,
             .kind = last && S_ISREG(st.st_mode) ? Way::Step::File : Way::Step::Itself,
             .name = {}});
        if (S_ISLNK(st.st_mode)) {
            std::string target(PATH_MAX, '\0');
            const ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
            // A target that fills the buffer may have been cut short, so it is not followed. The
            // count stops links that lead round in a circle.
            if (n <= 0 || static_cast<std::size_t>(n) >= target.size() || ++links > mostLinks)
                return way;
            target.resize(static_cast<std::size_t>(n));
            std::deque<std::string> more = partsOf(target);
            // The target's names go before those left. At "/g", a link to "/d/x" with "1.bmp" left
            // makes `rest` "d", "x", "1.bmp" and restarts at "/"; a link to "../x" keeps `at` as
            // "/g" and leads to "/x/1.bmp".
            rest.insert(rest.begin(), more.begin(), more.end());
            if (target.front() == '/')
                at.assign(1, '/');
            continue;
        }
        if (last) {
            way.ends = true;
            way.dev = st.st_dev;
            way.ino = st.st_ino;
            return way;
        }
        // Something other than a folder stands midway. It is already among the steps, so its
        // removal can still be heard.
        if (!S_ISDIR(st.st_mode))
            return way;
        at = next;
    }
    // The path named a folder on the way itself, or the root.
    struct stat st {};
    if (::stat(at.c_str(), &st) == 0) {
        way.ends = true;
        way.dev = st.st_dev;
        way.ino = st.st_ino;
    }
    return way;
}

} // namespace tarvokia
