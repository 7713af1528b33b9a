// SPDX-License-Identifier: GPL-3.0-or-later
#include "persist/savetarget.h"

#include "persist/earlierleftovers.h"
#include "posix/disk.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tarvokia {

namespace {

// The folder of a file, and the file's name in it.
std::pair<std::string, std::string> splitPath(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

} // namespace

Trouble whyNotOpened(int dir, const std::string& name, int err) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, 0) == 0 && !S_ISREG(st.st_mode))
        return regularOnly(st);
    return because(err);
}

std::optional<FolderId> idOf(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    return FolderId{st.st_dev, st.st_ino};
}

Trouble flushFolders(const std::vector<int>& folders) {
    std::vector<FolderId> done;
    for (int f : folders) {
        auto id = idOf(f);
        if (!id || std::find(done.begin(), done.end(), *id) != done.end())
            continue;
        done.push_back(*id);
        if (auto t = flush(f))
            return t;
    }
    return std::nullopt;
}

bool playersOwn(const struct stat& st) {
    return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool holdsRecord(std::string_view now, std::string_view old) {
    if (now == old)
        return true;
    return now.size() > old.size() && now.starts_with(old) &&
           now.find_first_not_of('\0', old.size()) == std::string_view::npos;
}

bool holdsOldOrPart(std::string_view now, std::string_view old, std::string_view fresh) {
    for (std::size_t k = 0; k <= std::min(now.size(), fresh.size()); ++k) {
        if (k > 0 && now[k - 1] != fresh[k - 1])
            return false;
        if (holdsRecord(now.substr(k), k < old.size() ? old.substr(k) : std::string_view()))
            return true;
    }
    return false;
}

void Target::resolve(int base) {
    std::string path = name;
    unreachable = followLinks(base, path);
    file.reset();
    if (unreachable)
        return;
    auto [dir, fileName] = splitPath(path);
    leaf = fileName;
    folder = openFolder(base, dir);
    folderErr = folder.open() ? 0 : errno;
}

Trouble Target::check(bool readOnly) {
    file.reset();
    old.clear();
    if (unreachable)
        return unreachable;
    if (!folder.open())
        return folderErr == ENOENT ? std::nullopt : because(folderErr);
    file = openIn(folder.get(), leaf, O_RDWR);
    writable = file.open();
    if (!writable && readOnly && (errno == EACCES || errno == EROFS || errno == EPERM))
        file = openIn(folder.get(), leaf, O_RDONLY);
    if (!file.open())
        return errno == ENOENT ? std::nullopt : whyNotOpened(folder.get(), leaf, errno);
    struct stat st {};
    if (::fstat(file.get(), &st) != 0)
        return because(errno);
    if (auto t = regularOnly(st)) {
        file.reset();
        return t;
    }
    return readAt(file.get(), 0, record.size(), old);
}

Trouble Target::create() {
    if (exists())
        return std::nullopt;
    if (!folder.open())
        return because(folderErr);
    file = openIn(folder.get(), leaf, O_RDWR | O_CREAT | O_EXCL, 0666);
    if (!file.open())
        return because(errno);
    made = writable = true;
    return std::nullopt;
}

Trouble Target::write() {
    if (auto t = create())
        return t;
    if (!writable)
        return because(EACCES);
    if (auto t = writeAll(file.get(), record, 0, &changed))
        return t;
    return flushData(file.get());
}

void Target::unmake() {
    if (made && !changed)
        (void)disk.unlinkAt(folder.get(), leaf.c_str());
}

Trouble Target::finishEarlier(const std::string& noted) {
    if (unreachable)
        return unreachable;
    if (!noted.empty() && folder.open() && isOwnName(noted, leaf)) {
        Fd t = openIn(folder.get(), noted, O_RDONLY | O_NOFOLLOW);
        struct stat ts {};
        std::string head;
        if (t.open() && ::fstat(t.get(), &ts) == 0 && S_ISREG(ts.st_mode) &&
            ts.st_uid == ::geteuid() && !readAt(t.get(), 0, record.size(), head) &&
            head == record &&
            disk.renameAt(folder.get(), noted.c_str(), folder.get(), leaf.c_str()) == 0) {
            changed = renamed = true;
            return std::nullopt;
        }
    }
    if (auto t = check())
        return t;
    if (auto t = write())
        return t;
    renamed = made;
    return std::nullopt;
}

Trouble flushNewNames(const Target (&targets)[2]) {
    std::vector<int> folders;
    for (const Target& t : targets)
        if (t.made || t.renamed)
            folders.push_back(t.folder.get());
    return flushFolders(folders);
}

} // namespace tarvokia
