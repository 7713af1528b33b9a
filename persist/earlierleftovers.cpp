// SPDX-License-Identifier: GPL-3.0-or-later
#include "persist/earlierleftovers.h"

#include "persist/savenote.h"
#include "persist/savetarget.h"
#include "posix/disk.h"
#include "posix/files.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarvokia {

namespace {

constexpr std::size_t ownSuffixSize = 6;
constexpr std::string_view ownLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string ownPrefix(const std::string& beside) {
    return "." + beside + ".tarvokia-";
}

// Removes the game's own files beside any of `besides` in `dir`.
void clearLeftovers(int dir, const std::vector<std::string>& besides) {
    Fd list(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* d = list.open() ? ::fdopendir(list.get()) : nullptr;
    if (!d)
        return;
    (void)list.release();
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d))
        if (std::any_of(besides.begin(), besides.end(),
                        [&](const std::string& b) { return isOwnName(e->d_name, b); }))
            names.emplace_back(e->d_name);
    ::closedir(d);
    for (const auto& name : names) {
        struct stat st {};
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid())
            (void)disk.unlinkAt(dir, name.c_str());
    }
}

// The earlier note, where it is the player's own: false where there is
// none or it is another's, which is left alone. What cannot be read of it
// is `unreadable`.
bool readEarlierNote(int base, std::string& bytes, Trouble& unreadable) {
    Fd f = openIn(base, earlierNoteFile, O_RDONLY | O_NOFOLLOW);
    if (!f.open()) {
        const int err = errno;
        struct stat st {};
        if (err != ENOENT && err != ELOOP &&
            !(::fstatat(base, earlierNoteFile, &st, AT_SYMLINK_NOFOLLOW) == 0 && !playersOwn(st)))
            unreadable = because(err);
        return false;
    }
    struct stat st {};
    if (::fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode) || !playersOwn(st))
        return false;
    unreadable = readAt(f.get(), 0, maxSaveNoteSize + 1, bytes);
    return !unreadable;
}

// Removes the player's earlier note. Where the folder no longer lets it
// go, the note is emptied instead, and an empty note is a torn one.
void dropEarlierNote(int base) {
    if (disk.unlinkAt(base, earlierNoteFile) != 0 && errno != ENOENT)
        if (Fd f = openIn(base, earlierNoteFile, O_WRONLY | O_NOFOLLOW); f.open()) {
            struct stat st {};
            if (::fstat(f.get(), &st) == 0 && S_ISREG(st.st_mode) && playersOwn(st)) {
                (void)disk.truncate(f.get(), 0);
                (void)flush(f.get());
            }
        }
}

// Is the new file that a note of the second format names still there,
// the player's own under the game's own name, holding the new record?
bool newFileWaits(int folder, const std::string& noted, const Target& t) {
    if (noted.empty() || !isOwnName(noted, t.leaf))
        return false;
    Fd f = openIn(folder, noted, O_RDONLY | O_NOFOLLOW);
    struct stat st {};
    std::string head;
    return f.open() && ::fstat(f.get(), &st) == 0 && S_ISREG(st.st_mode) && playersOwn(st) &&
           !readAt(f.get(), 0, t.record.size(), head) && head == t.record;
}

// A note of the second format, whose saves put new files in the places of
// the old: its save was cut where a new file it names is still there, for
// every save that went through since removed such files. Then the new
// files take their places, or the records go in place.
FileOutcome finishRenamed(int base, const NotedSave& save, bool& finished) {
    Target targets[] = {{playerFile, save.hero}, {itemsFile, save.items}};
    const std::string* noted[] = {&save.heroFile, &save.itemsFile};
    bool waiting = false;
    for (std::size_t i = 0; i < 2; ++i) {
        Target& t = targets[i];
        t.resolve(base);
        waiting = waiting ||
                  (!t.unreachable && t.folder.open() && newFileWaits(t.folder.get(), *noted[i], t));
    }
    if (!waiting)
        return std::nullopt;
    for (std::size_t i = 0; i < 2; ++i)
        if (auto why = targets[i].finishEarlier(*noted[i]))
            return trouble(targets[i].name, *why);
    if (auto why = flushNewNames(targets))
        return trouble(playerFile, *why);
    finished = true;
    return std::nullopt;
}

} // namespace

bool isOwnName(const std::string& name, const std::string& beside) {
    const std::string prefix = ownPrefix(beside);
    return name.size() == prefix.size() + ownSuffixSize && name.starts_with(prefix) &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return ownLetters.find(c) != std::string_view::npos; });
}

FileOutcome settleEarlierNote(int base, const std::string& unreadableSays, bool& finished,
                              bool& found) {
    std::string bytes;
    Trouble unreadable;
    if (!readEarlierNote(base, bytes, unreadable)) {
        if (unreadable)
            return trouble("", unreadableSays + *unreadable);
        return std::nullopt;
    }
    found = true;
    // A note of the first format names neither the records it replaces nor
    // new files: nothing can show that its save was cut, and it is never
    // applied.
    if (auto save = readSaveNote(bytes)) {
        FileOutcome failed =
            save->journal
                ? finishInPlace(base, {save->hero, save->items, save->oldHero, save->oldItems},
                                true, finished)
                : finishRenamed(base, *save, finished);
        if (failed)
            return failed;
    }
    dropEarlierNote(base);
    return std::nullopt;
}

void clearEarlierLeftovers(int base) {
    // The save folder is read once, for all the names that are in it.
    Target targets[] = {{playerFile, {}}, {itemsFile, {}}};
    std::vector<std::string> here{playerFile};
    for (Target& t : targets) {
        t.resolve(base);
        if (t.inBase)
            here.push_back(t.leaf);
        else if (t.folder.open())
            clearLeftovers(t.folder.get(), {t.leaf});
    }
    clearLeftovers(base, here);
}

} // namespace tarvokia
