// SPDX-License-Identifier: GPL-3.0-or-later
#include "persist/savefiles.h"

#include "persist/earlierleftovers.h"
#include "persist/records.h"
#include "persist/savenote.h"
#include "posix/disk.h"
#include "posix/files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tarvokia {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Another game, or anything else, may hold the save folder's lock; the
// game waits this long at most, then says so.
constexpr auto lockPatience = std::chrono::seconds(2);
const std::string folderBusy = "another program is using the saved game's folder";
const std::string cannotLock = "the saved game's folder cannot be locked: ";

FileOutcome trouble(std::string file, std::string reason) {
    return FileTrouble{std::move(file), std::move(reason)};
}

// Why a file could not be opened. A name that is no file to open (a socket)
// is no save file, as a pipe or a device is.
Trouble whyNotOpened(int dir, const std::string& name, int err) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, 0) == 0 && !S_ISREG(st.st_mode))
        return regularOnly(st);
    return because(err);
}

// The folder of a file, and the file's name in it.
std::pair<std::string, std::string> splitPath(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

using FolderId = std::pair<dev_t, ino_t>;

std::optional<FolderId> idOf(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    return FolderId{st.st_dev, st.st_ino};
}

// Flushes each of these folders once.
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

// Is this the player's own: the game's user owns it, and nobody else may
// write it? Only such a note, in only such a folder, is ever taken.
bool playersOwn(const struct stat& st) {
    return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Does `now`, what a file holds of its record 1, count as `old`? Also where
// a power cut let the file grow past what it held without its new bytes,
// which then read as zeros.
bool holdsRecord(std::string_view now, std::string_view old) {
    if (now == old)
        return true;
    return now.size() > old.size() && now.starts_with(old) &&
           now.find_first_not_of('\0', old.size()) == std::string_view::npos;
}

// Does a file still hold the record `old` that a note replaces, or what a
// write of the note's `fresh` record over it leaves when it stops part-way
// (the disk full, the power gone): the first bytes new, the rest old?
bool holdsOldOrPart(std::string_view now, std::string_view old, std::string_view fresh) {
    for (std::size_t k = 0; k <= std::min(now.size(), fresh.size()); ++k) {
        if (k > 0 && now[k - 1] != fresh[k - 1])
            return false;
        if (holdsRecord(now.substr(k), k < old.size() ? old.substr(k) : std::string_view()))
            return true;
    }
    return false;
}

// One of the two files of a save.
struct Target {
    Target(const char* n, std::string rec) : name(n), record(std::move(rec)) {}
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    const char* name; // as the player knows it
    std::string record;
    Fd folder; // where the file is, symbolic links followed
    int folderErr = 0;
    std::string leaf; // its name there
    Fd file;          // the file as it is, when there is one
    bool writable = false;
    std::string old;      // what it holds of its record 1
    bool made = false;    // a file this command made
    bool changed = false; // the file is no longer what it was
    bool renamed = false; // a new name in the folder, to be flushed

    Trouble unreachable; // why the links cannot be followed

    bool exists() const { return file.open(); }

    void resolve(int base) {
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

    // Is the file there one that can be read (and written, unless
    // `readOnly` allows otherwise)? A missing one is fine here: whether the
    // folder takes it shows when it is created. The file is opened once,
    // and what it is is asked of that descriptor; what it holds of record
    // 1 is read.
    Trouble check(bool readOnly = false) {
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

    // Makes a missing file, in the folder that its links lead to.
    Trouble create() {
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

    // Record 1 in place: one positioned write, then the file's flush.
    Trouble write() {
        if (auto t = create())
            return t;
        if (!writable)
            return because(EACCES);
        if (auto t = writeAll(file.get(), record, 0, &changed))
            return t;
        return flushData(file.get());
    }

    // Takes back a file this command made, where no record reached it.
    void unmake() {
        if (made && !changed)
            (void)disk.unlinkAt(folder.get(), leaf.c_str());
    }

    // Finishes a save of the earlier versions that a note holds: the new
    // file that the note names takes the old one's place where it is still
    // there and whole; else record 1 goes in place, into the file as it is
    // or a new one.
    Trouble finishEarlier(const std::string& noted) {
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
};

// The folders where a command made new names.
Trouble flushNewNames(const Target (&targets)[2]) {
    std::vector<int> folders;
    for (const Target& t : targets)
        if (t.made || t.renamed)
            folders.push_back(t.folder.get());
    return flushFolders(folders);
}

// Holds the folders of a save for the length of one command, so that two
// games saving into one folder take their turns. A lock that another
// program holds is waited for a moment; any other failure to lock is a
// refusal, for a save or load unlocked could mix two games' saves.
class FolderLocks {
  public:
    // Locks each folder once, in the same order always, so that two games
    // never wait on each other. A lock that stays taken for the length of
    // the game's patience is a refusal.
    Trouble take(const std::vector<int>& folders) {
        std::vector<std::pair<FolderId, Fd>> open;
        for (int f : folders) {
            auto id = idOf(f);
            if (!id || std::any_of(open.begin(), open.end(),
                                   [&](const auto& o) { return o.first == *id; }))
                continue;
            // A folder that could only be reached, not read, is opened to
            // be read here, which is what a lock needs.
            Fd d(::openat(f, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!d.open())
                return cannotLock + reasonOf(errno);
            open.emplace_back(*id, std::move(d));
        }
        std::sort(open.begin(), open.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        const auto until = SteadyClock::now() + lockPatience;
        for (auto& o : open) {
            auto pause = std::chrono::milliseconds(1);
            for (;;) {
                if (disk.lock(o.second.get(), LOCK_EX | LOCK_NB) == 0) {
                    held_.push_back(std::move(o.second));
                    break;
                }
                if (errno == EINTR)
                    continue;
                if (errno != EWOULDBLOCK && errno != EAGAIN) {
                    const int err = errno;
                    held_.clear();
                    return cannotLock + reasonOf(err);
                }
                const auto now = SteadyClock::now();
                if (now >= until) {
                    held_.clear();
                    return folderBusy;
                }
                std::this_thread::sleep_for(std::min<SteadyClock::duration>(pause, until - now));
                pause = std::min(pause * 2, std::chrono::milliseconds(50));
            }
        }
        return std::nullopt;
    }

  private:
    std::vector<Fd> held_; // closing a folder lets it go
};

// A place a note may be: the save folder, or the player's state folder.
struct NotePlace {
    Fd dir;
    std::string name;
    std::string shown;    // the state folder as a message names it
    Trouble unusable;     // why no note can be had there
    bool inState = false; // the state folder
};

NotePlace folderNote(int base) {
    NotePlace p;
    p.dir = Fd(::fcntl(base, F_DUPFD_CLOEXEC, 0));
    p.name = saveNoteFile;
    if (!p.dir.open())
        p.unusable = because(errno);
    return p;
}

// Opens (or, when `make`, makes) one folder of the state folder's path in
// `at`. A folder made is flushed into its parent, so that a power cut
// cannot take the note away with the folder.
Fd stateStep(int at, const std::string& name, bool make, bool last) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (last ? O_NOFOLLOW : 0);
    Fd d(::openat(at, name.c_str(), flags));
    if (d.open() || !make || errno != ENOENT)
        return d;
    if (disk.makeFolder(at, name.c_str(), 0700) != 0 && errno != EEXIST)
        return Fd();
    d = Fd(::openat(at, name.c_str(), flags));
    if (!d.open())
        return d;
    // The mode the game's own folder has, whatever the file mask.
    if (last)
        (void)disk.changeMode(d.get(), 0700);
    if (flush(at))
        return Fd(); // errno tells why
    return d;
}

// The player's state folder, where the note goes for a save folder that
// takes no new file: $XDG_STATE_HOME/tarvokia, by default
// ~/.local/state/tarvokia. Made, with the folders on its way, when `make`.
// It must be the player's own, as its notes must.
void openStateFolder(NotePlace& p, bool make) {
    std::string path;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
        path = state;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        path = std::string(home) + "/.local/state";
    if (path.empty()) {
        p.shown = "the state folder";
        p.unusable = "neither XDG_STATE_HOME nor HOME names a folder";
        return;
    }
    path += "/tarvokia";
    p.shown = "the state folder " + path;
    Fd at(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (std::size_t from = 1; at.open() && from < path.size();) {
        std::size_t to = path.find('/', from);
        if (to == std::string::npos)
            to = path.size();
        const std::string step = path.substr(from, to - from);
        from = to + 1;
        if (step.empty())
            continue;
        at = stateStep(at.get(), step, make, to == path.size());
    }
    if (!at.open()) {
        const int err = errno;
        struct stat st {};
        const bool link = ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        p.unusable = link ? "it is a symbolic link" : reasonOf(err);
        return;
    }
    struct stat st {};
    if (::fstat(at.get(), &st) != 0) {
        p.unusable = because(errno);
        return;
    }
    if (st.st_uid != ::geteuid()) {
        p.unusable = "another user owns it";
        return;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        p.unusable = "others may write in it";
        return;
    }
    p.dir = std::move(at);
}

// The note there is named after the save folder: its device and inode, and
// its birth where the file system keeps one, so that the note of a folder
// since removed is never taken for that of a new folder given its inode.
NotePlace stateNote(int base, bool make) {
    NotePlace p;
    p.inState = true;
    openStateFolder(p, make);
    auto id = idOf(base);
    if (!id) {
        p.dir.reset();
        return p;
    }
    std::string name = std::to_string(id->first) + "-" + std::to_string(id->second);
    struct statx born {};
    if (::statx(base, "", AT_EMPTY_PATH, STATX_BTIME, &born) == 0 &&
        (born.stx_mask & STATX_BTIME) != 0)
        name += "-" + std::to_string(born.stx_btime.tv_sec) + "." +
                std::to_string(born.stx_btime.tv_nsec);
    p.name = name + ".tarvokia-note";
    return p;
}

// What is at a note's name: nothing, a note of another's (or one that
// others may write) that the game leaves alone, or the player's own.
enum class Found { nothing, another, own };

Found readNoteFile(const NotePlace& place, std::string& bytes) {
    if (!place.dir.open())
        return Found::nothing;
    Fd f = openIn(place.dir.get(), place.name, O_RDONLY | O_NOFOLLOW);
    if (!f.open())
        return errno == ENOENT ? Found::nothing : Found::another;
    struct stat st {};
    if (::fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode) || !playersOwn(st))
        return Found::another;
    if (readAt(f.get(), 0, maxSaveNoteSize + 1, bytes))
        bytes.clear(); // what cannot be read is a torn note
    return Found::own;
}

// Removes the player's note of a save. Where the folder no longer lets it
// go, the note is emptied instead, and an empty note is a torn one.
void dropNote(const NotePlace& place) {
    if (disk.unlinkAt(place.dir.get(), place.name.c_str()) != 0 && errno != ENOENT)
        if (Fd f = openIn(place.dir.get(), place.name, O_WRONLY | O_NOFOLLOW); f.open()) {
            struct stat st {};
            if (::fstat(f.get(), &st) == 0 && S_ISREG(st.st_mode) && playersOwn(st)) {
                (void)disk.truncate(f.get(), 0);
                (void)flush(f.get());
            }
        }
}

// Writes the note there under its own name and flushes it, and its folder
// entry with it. False, with why, where the folder takes no new file or
// another's file holds the name: then the note is tried elsewhere. A write
// or flush that fails in a new note sets `failed`: the save stops there.
bool placeNote(const NotePlace& place, const std::string& bytes, Trouble& why, Trouble& failed) {
    if (!place.dir.open()) {
        why = place.unusable;
        return false;
    }
    bool fresh = true;
    Fd note = openIn(place.dir.get(), place.name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (!note.open() && errno == EEXIST) {
        // The player's own emptied note of a folder that lets none be
        // removed takes the new one in place; another's is left alone.
        fresh = false;
        note = openIn(place.dir.get(), place.name, O_RDWR | O_NOFOLLOW);
        struct stat st {};
        if (note.open() &&
            (::fstat(note.get(), &st) != 0 || !S_ISREG(st.st_mode) || !playersOwn(st))) {
            why = "another user's file has the note's name";
            return false;
        }
    }
    if (!note.open()) {
        why = because(errno);
        return false;
    }
    Trouble t = writeAll(note.get(), bytes, 0);
    if (!t && !fresh && disk.truncate(note.get(), static_cast<off_t>(bytes.size())) != 0)
        t = because(errno);
    if (!t)
        t = flush(note.get());
    if (!t && fresh)
        t = flush(place.dir.get());
    if (t) {
        dropNote(place);
        failed = t;
        return false;
    }
    return true;
}

// The note of a save: in the save folder where it takes one, else in the
// state folder. Where neither does, the save is refused, with the state
// folder's trouble.
FileOutcome writeNote(int base, const NotedSave& save, std::optional<NotePlace>& written) {
    const std::string bytes = saveNoteBytes(save);
    Trouble why, failed;
    NotePlace here = folderNote(base);
    if (placeNote(here, bytes, why, failed)) {
        written = std::move(here);
        return std::nullopt;
    }
    if (failed)
        return trouble(playerFile, *failed);
    NotePlace state = stateNote(base, true);
    if (placeNote(state, bytes, why, failed)) {
        written = std::move(state);
        return std::nullopt;
    }
    return trouble("", state.shown + " cannot take the save's note: " + *(failed ? failed : why));
}

// Finishes the save that a whole note of this version holds, where each
// file still holds the record that the note replaces or its new one (or
// the new one written part-way over the old). A note of which a file holds
// none of these is stale (a later save went through without it) and is
// never applied. That cannot be told where a later save wrote exactly the
// records that the note replaces, or records that begin as the note's new
// ones and end as the old: then the note's save comes back over that later
// one.
FileOutcome finishJournal(int base, const NotedSave& save, bool& finished) {
    Target targets[] = {{playerFile, save.hero}, {itemsFile, save.items}};
    const std::string* old[] = {&save.oldHero, &save.oldItems};
    for (std::size_t i = 0; i < 2; ++i) {
        Target& t = targets[i];
        t.resolve(base);
        if (auto why = t.check(true))
            return trouble(t.name, *why);
        if (t.old != t.record && !holdsOldOrPart(t.old, *old[i], t.record))
            return std::nullopt; // stale
    }
    for (Target& t : targets)
        if (t.old != t.record)
            if (auto why = t.write())
                return trouble(t.name, *why);
    if (auto why = flushNewNames(targets))
        return trouble(playerFile, *why);
    finished = true;
    return std::nullopt;
}

// Finishes the save that a whole note of an earlier version holds.
FileOutcome finishEarlierNote(int base, const NotedSave& save, bool& finished) {
    Target targets[] = {{playerFile, save.hero}, {itemsFile, save.items}};
    const std::string* noted[] = {&save.heroFile, &save.itemsFile};
    for (Target& t : targets)
        t.resolve(base);
    for (std::size_t i = 0; i < 2; ++i)
        if (auto why = targets[i].finishEarlier(*noted[i]))
            return trouble(targets[i].name, *why);
    if (auto why = flushNewNames(targets))
        return trouble(playerFile, *why);
    finished = true;
    return std::nullopt;
}

// Settles the notes of saves cut short, in the save folder and in the
// state folder: a whole note of the player's own is finished where it
// belongs to the files, and then removed, as is one that is torn or stale.
// Another's note is left alone and never applied. `finished` tells
// whether the files changed; `earlier` whether a note of an earlier
// version was there, whose new files may be left about.
FileOutcome settleNotes(int base, bool& finished, bool& earlier) {
    NotePlace places[] = {folderNote(base), stateNote(base, false)};
    for (const NotePlace& place : places) {
        std::string bytes;
        if (readNoteFile(place, bytes) != Found::own)
            continue;
        if (auto save = readSaveNote(bytes)) {
            earlier = earlier || !save->journal;
            if (auto failed = save->journal ? finishJournal(base, *save, finished)
                                            : finishEarlierNote(base, *save, finished))
                return failed;
        }
        dropNote(place);
    }
    return std::nullopt;
}

// Removes what saves of the earlier versions cut short left: their new
// files, in the save folder, the files' folders and the state folder.
void clearEarlierLeftovers(int base) {
    Target targets[] = {{playerFile, {}}, {itemsFile, {}}};
    clearLeftovers(base, playerFile);
    for (Target& t : targets) {
        t.resolve(base);
        if (t.folder.open())
            clearLeftovers(t.folder.get(), t.leaf);
    }
    if (NotePlace state = stateNote(base, false); state.dir.open())
        clearLeftovers(state.dir.get(), state.name);
}

// Puts both records in place: first into the note, which names the records
// they replace, then record 1 of each file, each flushed; then the note
// goes.
FileOutcome commitPair(int base, Target (&targets)[2]) {
    NotedSave save{.hero = targets[0].record,
                   .items = targets[1].record,
                   .journal = true,
                   .oldHero = targets[0].old,
                   .oldItems = targets[1].old};
    std::optional<NotePlace> note;
    if (auto failed = writeNote(base, save, note))
        return failed;
    // Takes the save back before any record reached a file: the files it
    // made go, and so does the note.
    auto takeBack = [&] {
        for (Target& u : targets)
            u.unmake();
        dropNote(*note);
    };
    // A missing file is made before any record is written, so that a
    // folder that takes no new file changes nothing.
    for (Target& t : targets)
        if (auto why = t.create()) {
            takeBack();
            return trouble(t.name, *why);
        }
    for (Target& t : targets)
        if (auto why = t.write()) {
            // Where a file has changed already, the note stays and the
            // next load finishes the save; where none has, the old save
            // stands as it was, and so does a file that was missing.
            if (!targets[0].changed && !targets[1].changed)
                takeBack();
            return trouble(t.name, *why);
        }
    // A file made by this save is in its folder before the note goes.
    if (auto why = flushNewNames(targets))
        return trouble(targets[targets[0].made ? 0 : 1].name, *why);
    dropNote(*note);
    return std::nullopt;
}

// The save folder, opened once for the whole command.
Fd openSaveFolder() {
    return openFolder(AT_FDCWD, ".");
}

} // namespace

FileOutcome writeSavedGame(std::string_view hero, std::string_view items) {
    Fd base = openSaveFolder();
    if (!base.open())
        return trouble(playerFile, reasonOf(errno));
    Target targets[] = {{playerFile, std::string(hero)}, {itemsFile, std::string(items)}};
    for (Target& t : targets)
        t.resolve(base.get());
    FolderLocks locks;
    if (auto busy = locks.take({base.get(), targets[0].folder.get(), targets[1].folder.get()}))
        return trouble("", *busy);
    // Nothing is written until both files are known to take the save.
    for (Target& t : targets)
        if (auto why = t.check())
            return trouble(t.name, *why);
    // A save cut short before this one is finished first, so that no note
    // of it is left to bring it back over this one.
    bool finished = false, earlier = false;
    if (auto failed = settleNotes(base.get(), finished, earlier))
        return failed;
    if (finished)
        for (Target& t : targets) {
            t.resolve(base.get());
            if (auto why = t.check())
                return trouble(t.name, *why);
        }
    if (auto failed = commitPair(base.get(), targets))
        return failed;
    if (earlier)
        clearEarlierLeftovers(base.get());
    return std::nullopt;
}

FileOutcome readSavedGame(SavedBytes& saved) {
    saved = {};
    Fd base = openSaveFolder();
    if (!base.open())
        return trouble(playerFile, reasonOf(errno));
    Target targets[] = {{playerFile, {}}, {itemsFile, {}}};
    for (Target& t : targets)
        t.resolve(base.get());
    FolderLocks locks;
    if (auto busy = locks.take({base.get(), targets[0].folder.get(), targets[1].folder.get()}))
        return trouble("", *busy);
    if (!targets[0].unreachable && !targets[1].unreachable) {
        bool finished = false, earlier = false;
        if (auto failed = settleNotes(base.get(), finished, earlier))
            return failed;
        clearEarlierLeftovers(base.get());
        if (finished)
            for (Target& t : targets)
                t.resolve(base.get());
    }
    std::string* into[] = {&saved.hero, &saved.items};
    bool* missing[] = {&saved.heroMissing, &saved.itemsMissing};
    const std::size_t sizes[] = {playerRecordSize, itemsRecordSize};
    for (std::size_t i = 0; i < 2; ++i) {
        Target& t = targets[i];
        if (t.unreachable)
            return trouble(t.name, *t.unreachable);
        if (!t.folder.open()) {
            if (t.folderErr != ENOENT)
                return trouble(t.name, reasonOf(t.folderErr));
            *missing[i] = true;
            continue;
        }
        // One open: what the file is, is asked of that descriptor.
        Fd f = openIn(t.folder.get(), t.leaf, O_RDONLY);
        if (!f.open()) {
            if (errno != ENOENT)
                return trouble(t.name, *whyNotOpened(t.folder.get(), t.leaf, errno));
            // A missing file is made, empty, where the folder allows.
            *missing[i] = true;
            (void)openIn(t.folder.get(), t.leaf, O_WRONLY | O_CREAT | O_EXCL, 0666);
            continue;
        }
        struct stat st {};
        Trouble why = ::fstat(f.get(), &st) != 0 ? because(errno) : regularOnly(st);
        if (!why)
            why = readAt(f.get(), 0, sizes[i], *into[i]);
        if (why)
            return trouble(t.name, *why);
    }
    return std::nullopt;
}

} // namespace tarvokia
