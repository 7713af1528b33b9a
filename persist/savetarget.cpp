// SPDX-License-Identifier: GPL-3.0-or-later
#include "persist/savetarget.h"

#include "persist/earlierleftovers.h"
#include "persist/journal.h"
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
    // A bare name lies in the folder it is looked up from, so "player.dat" gives "." and
    // "player.dat".
    if (slash == std::string::npos)
        return {".", path};
    // For "/player.dat" the slash is at 0 and the part before it is empty, so the root is named
    // outright.
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

} // namespace

Trouble whyNotOpened(int dir, const std::string& name, int err) {
    struct stat st {};
    // Asked by name, since there is no descriptor to ask. `err` came in by value, so a failure
    // here cannot replace the reason for the failed open.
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
        // Two descriptors of one folder have the same device and inode, so two new files in one
        // folder cost one flush.
        if (!id || std::find(done.begin(), done.end(), *id) != done.end())
            continue;
        done.push_back(*id);
        if (auto t = flush(f))
            return t;
    }
    return std::nullopt;
}

bool playersOwn(const struct stat& st) {
    // Mode 0644 leaves 0 under the mask 0022 and passes; 0664 leaves 0020 and does not.
    return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

FileOutcome trouble(std::string file, std::string reason) {
    return FileTrouble{std::move(file), std::move(reason)};
}

void Target::resolve(int base) {
    std::string path = name;
    unreachable = followLinks(base, path);
    file.reset();
    if (unreachable)
        return;
    auto [dir, fileName] = splitPath(path);
    leaf = fileName;
    // The save folder itself is not opened again: on a slow disk each
    // open is a request.
    inBase = dir == ".";
    // A duplicate, so that closing `folder` leaves the caller's `base` open.
    folder = inBase ? Fd(::fcntl(base, F_DUPFD_CLOEXEC, 0)) : openFolder(base, dir);
    // Kept because check() and create() report it later, when errno may hold something else.
    folderErr = folder.open() ? 0 : errno;
}

Trouble Target::check(bool readOnly) {
    file.reset();
    old.clear();
    if (unreachable)
        return unreachable;
    // A folder that is not there passes as a missing file does, with `old` empty; create() is
    // where it becomes a trouble.
    if (!folder.open())
        return folderErr == ENOENT ? std::nullopt : because(folderErr);
    file = openIn(folder.get(), leaf, O_RDWR);
    writable = file.open();
    // Only a refusal to write leads to the second open. The file can then be read, but `writable`
    // stays false and write() turns it down.
    if (!writable && readOnly && (errno == EACCES || errno == EROFS || errno == EPERM))
        file = openIn(folder.get(), leaf, O_RDONLY);
    if (!file.open() && errno == ENOENT) {
        // A missing file must be one its folder can take, before anything
        // of the save is written.
        if (!readOnly && ::faccessat(folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
            return because(errno);
        return std::nullopt;
    }
    if (!file.open())
        return whyNotOpened(folder.get(), leaf, errno);
    struct stat st {};
    if (::fstat(file.get(), &st) != 0)
        return because(errno);
    if (auto t = regularOnly(st)) {
        // Closed again, so that exists() does not report it as a file to write to.
        file.reset();
        return t;
    }
    // A file shorter than the record leaves `old` shorter too: 5 bytes of a 12-byte record give 5.
    return readAt(file.get(), 0, record.size(), old);
}

Trouble Target::create() {
    if (exists())
        return std::nullopt;
    if (!folder.open())
        return because(folderErr);
    // O_EXCL makes this fail where a file has appeared since check(), so `made` is set only for a
    // file that this command created and unmake() may remove.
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
    // `changed` goes along so that unmake() can tell an untouched new file from one that bytes
    // have reached.
    return writeAll(file.get(), record, 0, &changed);
}

Trouble Target::flushRecord() const {
    return flushData(file.get());
}

void Target::unmake() {
    if (made && !changed)
        (void)disk.unlinkAt(folder.get(), leaf.c_str());
}

// Needs resolve() first, but not check(), which it calls itself when the noted file cannot be
// used.
Trouble Target::finishEarlier(const std::string& noted) {
    if (unreachable)
        return unreachable;
    if (!noted.empty() && folder.open() && isOwnName(noted, leaf)) {
        Fd t = openIn(folder.get(), noted, O_RDONLY | O_NOFOLLOW);
        struct stat ts {};
        std::string head;
        // The rename comes last, once the noted file has proved to be a regular one of the
        // player's that begins with the whole record; a shorter `head` fails the comparison.
        if (t.open() && ::fstat(t.get(), &ts) == 0 && S_ISREG(ts.st_mode) &&
            ts.st_uid == ::geteuid() && !readAt(t.get(), 0, record.size(), head) &&
            head == record &&
            disk.renameAt(folder.get(), noted.c_str(), folder.get(), leaf.c_str()) == 0) {
            // `file` is not opened on this path. `renamed` has flushNewNames() flush the folder,
            // which is not done here.
            changed = renamed = true;
            return std::nullopt;
        }
    }
    if (auto t = check())
        return t;
    if (auto t = write())
        return t;
    if (auto t = flushRecord())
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

FileOutcome finishInPlace(int base, const NotedPair& noted, bool someNew, bool& finished) {
    finished = false;
    Target targets[] = {{playerFile, noted.hero}, {itemsFile, noted.items}};
    const std::string* old[] = {&noted.oldHero, &noted.oldItems};
    bool anyNew = false;
    // Both files are checked before either is written, so a note that fits only one of them
    // changes neither.
    for (std::size_t i = 0; i < 2; ++i) {
        Target& t = targets[i];
        t.resolve(base);
        if (auto why = t.check(true))
            return trouble(t.name, *why);
        if (!holdsOldNewOrMix(t.old, *old[i], t.record))
            return std::nullopt; // it does not belong to the files
        anyNew = anyNew || t.old != *old[i];
    }
    // With `someNew`, two files that both still hold their old records leave the note untaken.
    if (someNew && !anyNew)
        return std::nullopt;
    // A file that holds its new record already is not written, so it may be read-only.
    for (Target& t : targets)
        if (t.old != t.record)
            if (auto why = t.write())
                return trouble(t.name, *why);
    if (auto why = flushNewNames(targets))
        return trouble(playerFile, *why);
    // Flushed even where a file held its new record already: a save killed
    // before its flushes left those bytes in memory only.
    for (Target& t : targets)
        if (auto why = t.flushRecord())
            return trouble(t.name, *why);
    // Set only after both flushes. No trouble with `finished` still false means that the note was
    // not taken.
    finished = true;
    return std::nullopt;
}

} // namespace tarvokia
