// SPDX-License-Identifier: GPL-3.0-or-later
#include "persist/savefiles.h"

#include "persist/ownfiles.h"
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

FileOutcome trouble(const char* file, std::string reason) {
    return FileTrouble{file, std::move(reason)};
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
void flushFolders(const std::vector<int>& folders) {
    std::vector<FolderId> done;
    for (int f : folders) {
        auto id = idOf(f);
        if (!id || std::find(done.begin(), done.end(), *id) != done.end())
            continue;
        done.push_back(*id);
        (void)flush(f);
    }
}

// One of the two files of a save, from its check to its replacement.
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
    struct stat st {};
    std::string tempName;
    Fd temp;               // the new file, when the old one is replaced
    bool inPlace = false;  // or record 1 is written into the old file
    bool changed = false;  // the file is no longer what it was
    bool renamed = false;  // a new name in the folder, to be flushed
    bool keepTemp = false; // a note that stays names the new file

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

    // Is the file there one that can be read and written? A missing one is
    // fine here: whether the folder takes it shows when it is created. The
    // file is opened once, and what it is is asked of that descriptor.
    Trouble check() {
        file.reset();
        if (unreachable)
            return unreachable;
        if (!folder.open())
            return folderErr == ENOENT ? std::nullopt : because(folderErr);
        file = openIn(folder.get(), leaf, O_RDWR);
        if (!file.open())
            return errno == ENOENT ? std::nullopt : whyNotOpened(folder.get(), leaf, errno);
        if (::fstat(file.get(), &st) != 0)
            return because(errno);
        if (auto t = regularOnly(st)) {
            file.reset();
            return t;
        }
        return std::nullopt;
    }

    // Gives the new file the old one's owner, group and attributes; false
    // where the system does not allow it.
    bool carryOver() const {
        struct stat now {};
        if (::fstat(temp.get(), &now) != 0)
            return false;
        if ((now.st_uid != st.st_uid || now.st_gid != st.st_gid) &&
            ::fchown(temp.get(), st.st_uid, st.st_gid) != 0)
            return false;
        return copyAttributes(file.get(), temp.get());
    }

    // Is the new file, written, the old one in all but record 1?
    bool sameAsOld() const {
        struct stat now {};
        Attributes a, b;
        return ::fchmod(temp.get(), st.st_mode & 07777) == 0 && ::fstat(temp.get(), &now) == 0 &&
               now.st_uid == st.st_uid && now.st_gid == st.st_gid && now.st_mode == st.st_mode &&
               readAttributes(file.get(), a) && readAttributes(temp.get(), b) && a == b;
    }

    void dropTemp() {
        if (!tempName.empty())
            (void)disk.unlinkAt(folder.get(), tempName.c_str());
        tempName.clear();
        temp.reset();
    }

    // Decides how the file takes the save and, where it is replaced,
    // writes the whole new file beside it and flushes it. A file is
    // written in place where replacing it would lose something: another
    // link to it, a mount on it, an owner, group or attribute that the new
    // file cannot be given, or a folder that takes no new file.
    Trouble prepare() {
        if (exists() && (st.st_nlink > 1 || isMountPoint(file.get(), folder.get()))) {
            inPlace = true;
            return std::nullopt;
        }
        if (!folder.open())
            return because(folderErr);
        // A new save gets the file mask and the folder's default ACL from
        // the system, as any new file does; a replacement stays private
        // until it has the old file's owner and mode.
        temp = createOwn(folder.get(), leaf, exists() ? 0600 : 0666, tempName);
        if (!temp.open()) {
            if (!exists())
                return because(errno);
            inPlace = true;
            return std::nullopt;
        }
        if (exists() && !carryOver()) {
            dropTemp();
            inPlace = true;
            return std::nullopt;
        }
        // The bytes after record 1 are the old file's: shared with it
        // where the file system can, else copied where they hold data.
        const bool cloned = exists() && cloneWhole(temp.get(), file.get());
        if (auto t = writeAll(temp.get(), record, 0))
            return t;
        if (exists()) {
            if (!cloned)
                if (auto t = copyTail(file.get(), temp.get(), static_cast<off_t>(record.size())))
                    return t;
            if (!sameAsOld()) {
                dropTemp();
                inPlace = true;
                return std::nullopt;
            }
        }
        return flush(temp.get());
    }

    // Puts the new record in place of the old one. A replacement that the
    // system refuses after all is written in place instead.
    Trouble commit() {
        if (!inPlace) {
            if (disk.renameAt(folder.get(), tempName.c_str(), folder.get(), leaf.c_str()) == 0) {
                changed = renamed = true;
                tempName.clear();
                temp.reset();
                return std::nullopt; // on the disk once its folder is flushed
            }
            if (!exists())
                return because(errno);
            dropTemp();
            inPlace = true;
        }
        if (auto t = writeAll(file.get(), record, 0, &changed))
            return t;
        return flush(file.get());
    }

    // Finishes a save that a note holds: the new file that the note names
    // takes the old one's place where it is still there and whole; else
    // record 1 goes in place, into the file as it is or a new one.
    Trouble finish(const std::string& noted) {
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
        if (!exists()) {
            if (!folder.open())
                return because(folderErr);
            file = openIn(folder.get(), leaf, O_RDWR | O_CREAT | O_EXCL, 0666);
            if (!file.open())
                return because(errno);
            renamed = true; // a new name, too
        }
        inPlace = true;
        if (auto t = writeAll(file.get(), record, 0, &changed))
            return t;
        return flush(file.get());
    }

    // Removes a new file that was not put in place, unless a note that
    // stays names it.
    ~Target() {
        if (!keepTemp)
            dropTemp();
    }
};

// Flushes the folders where the new names of a save are.
void flushNewNames(const Target (&targets)[2]) {
    std::vector<int> folders;
    for (const Target& t : targets)
        if (t.renamed)
            folders.push_back(t.folder.get());
    flushFolders(folders);
}

// Holds the folders of a save for the length of one command, so that two
// games saving into one folder take their turns. Where the file system
// has no such lock, each save still goes through on its own.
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
            Fd d(::openat(f, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (d.open())
                open.emplace_back(*id, std::move(d));
        }
        std::sort(open.begin(), open.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        const auto until = SteadyClock::now() + lockPatience;
        for (auto& o : open) {
            auto pause = std::chrono::milliseconds(1);
            for (;;) {
                if (::flock(o.second.get(), LOCK_EX | LOCK_NB) == 0) {
                    held_.push_back(std::move(o.second));
                    break;
                }
                if (errno == EINTR)
                    continue;
                if (errno != EWOULDBLOCK)
                    break; // no lock to be had here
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

// The player's state folder, where the note goes for a save folder that
// takes no new file: $XDG_STATE_HOME/tarvokia, by default
// ~/.local/state/tarvokia. Made, with the folders on its way, when `make`.
Fd stateFolder(bool make) {
    std::string path;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
        path = state;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        path = std::string(home) + "/.local/state";
    else
        return Fd();
    path += "/tarvokia";
    Fd d(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.open() || !make || errno != ENOENT)
        return d;
    // Each folder made is flushed into its parent, so that a power cut
    // cannot take the note away with the folder.
    for (std::size_t at = 1; at != std::string::npos;) {
        at = path.find('/', at + 1);
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) == 0) {
            Fd parent(::open(splitPath(part).first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (parent.open())
                (void)flush(parent.get());
        } else if (errno != EEXIST) {
            return Fd();
        }
    }
    return Fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// A place a note may be: the save folder, or the state folder.
struct NotePlace {
    Fd dir;
    std::string name;
};

NotePlace folderNote(int base) {
    return {Fd(::fcntl(base, F_DUPFD_CLOEXEC, 0)), saveNoteFile};
}

// The note there is named after the save folder: its device and inode, and
// its birth where the file system keeps one, so that the note of a folder
// since removed is never taken for that of a new folder given its inode.
NotePlace stateNote(int base, bool make) {
    auto id = idOf(base);
    if (!id)
        return {};
    std::string name = std::to_string(id->first) + "-" + std::to_string(id->second);
    struct statx born {};
    if (::statx(base, "", AT_EMPTY_PATH, STATX_BTIME, &born) == 0 &&
        (born.stx_mask & STATX_BTIME) != 0)
        name += "-" + std::to_string(born.stx_btime.tv_sec) + "." +
                std::to_string(born.stx_btime.tv_nsec);
    return {stateFolder(make), name + ".tarvokia-note"};
}

// The bytes of the note there; false when there is none.
bool readNoteFile(const NotePlace& place, std::string& bytes) {
    if (!place.dir.open())
        return false;
    Fd f = openIn(place.dir.get(), place.name, O_RDONLY | O_NOFOLLOW);
    struct stat st {};
    if (!f.open() || ::fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return !readAt(f.get(), 0, maxSaveNoteSize + 1, bytes);
}

// Removes the note of a save. Where the folder no longer lets it go, the
// note is emptied instead, and an empty note is a torn one.
void dropNote(const NotePlace& place) {
    if (disk.unlinkAt(place.dir.get(), place.name.c_str()) != 0 && errno != ENOENT)
        if (Fd f = openIn(place.dir.get(), place.name, O_WRONLY | O_NOFOLLOW); f.open()) {
            (void)disk.truncate(f.get(), 0);
            (void)flush(f.get());
        }
}

// Writes a note there and puts it in place, on the disk, name and all.
// False when the folder takes no new file, or lets none be renamed; then
// the note is tried elsewhere. A write or flush that fails fails the save.
bool placeNote(const NotePlace& place, const std::string& beside, const std::string& bytes,
               FileOutcome& failed) {
    if (!place.dir.open())
        return false;
    std::string made;
    Fd note = createOwn(place.dir.get(), beside, 0600, made);
    if (!note.open())
        return false;
    Trouble t = writeAll(note.get(), bytes, 0);
    if (!t)
        t = flush(note.get());
    if (t) {
        (void)disk.unlinkAt(place.dir.get(), made.c_str());
        failed = trouble(playerFile, *t);
        return false;
    }
    if (disk.renameAt(place.dir.get(), made.c_str(), place.dir.get(), place.name.c_str()) != 0) {
        // A folder that takes new files but lets none be renamed (one
        // made append-only) takes no note either.
        (void)disk.unlinkAt(place.dir.get(), made.c_str());
        return false;
    }
    (void)flush(place.dir.get());
    return true;
}

// The note of a save, in the save folder where it takes one, else in the
// state folder; nothing where no note can be made anywhere, and the save
// then goes on without one.
std::optional<NotePlace> writeNote(int base, const NotedSave& save, FileOutcome& failed) {
    const std::string bytes = saveNoteBytes(save);
    NotePlace here = folderNote(base);
    if (placeNote(here, playerFile, bytes, failed))
        return here;
    if (failed)
        return std::nullopt;
    NotePlace state = stateNote(base, true);
    if (placeNote(state, state.name, bytes, failed))
        return state;
    return std::nullopt;
}

// Finishes the save that a whole note holds.
FileOutcome finishNote(int base, const NotedSave& save) {
    Target targets[] = {{playerFile, save.hero}, {itemsFile, save.items}};
    const std::string* noted[] = {&save.heroFile, &save.itemsFile};
    for (Target& t : targets)
        t.resolve(base);
    for (std::size_t i = 0; i < 2; ++i)
        if (auto why = targets[i].finish(*noted[i]))
            return trouble(targets[i].name, *why);
    flushNewNames(targets);
    return std::nullopt;
}

// A save that was cut short after its note was whole is finished now; a
// torn note is dropped, and the save before it stands. `finished` tells
// whether the files changed.
FileOutcome finishCutShortSave(int base, bool& finished) {
    NotePlace places[] = {folderNote(base), stateNote(base, false)};
    bool there[] = {false, false};
    for (std::size_t i = 0; i < 2; ++i) {
        std::string bytes;
        there[i] = readNoteFile(places[i], bytes);
        if (!there[i] || finished)
            continue;
        if (auto save = readSaveNote(bytes)) {
            if (auto failed = finishNote(base, *save))
                return failed;
            finished = true;
        }
    }
    for (std::size_t i = 0; i < 2; ++i)
        if (there[i])
            dropNote(places[i]);
    return std::nullopt;
}

// The new files that whole notes name: never taken for leftovers.
std::vector<std::string> namedByNotes(int base) {
    std::vector<std::string> named;
    for (const NotePlace& place : {folderNote(base), stateNote(base, false)}) {
        std::string bytes;
        if (readNoteFile(place, bytes))
            if (auto save = readSaveNote(bytes)) {
                named.push_back(save->heroFile);
                named.push_back(save->itemsFile);
            }
    }
    return named;
}

// Puts both records in place: first into the note, so that a save cut
// short is finished by the next load, then into the files.
FileOutcome commitPair(int base, Target (&targets)[2]) {
    for (Target& t : targets)
        if (auto why = t.prepare())
            return trouble(t.name, *why);
    NotedSave save{targets[0].record, targets[1].record};
    if (!targets[0].inPlace)
        save.heroFile = targets[0].tempName;
    if (!targets[1].inPlace)
        save.itemsFile = targets[1].tempName;
    FileOutcome failed;
    auto note = writeNote(base, save, failed);
    if (failed)
        return failed;
    // Files written in place go first: they are the ones that can still
    // fail, and a rename cannot be taken back.
    for (bool inPlace : {true, false})
        for (Target& t : targets)
            if (t.inPlace == inPlace)
                if (auto why = t.commit()) {
                    // Where a file has changed already, the note stays, with
                    // the new files it names, and the next load finishes the
                    // save; where none has, the old save stands as it was.
                    if (note && !targets[0].changed && !targets[1].changed)
                        dropNote(*note);
                    else if (note)
                        targets[0].keepTemp = targets[1].keepTemp = true;
                    return trouble(t.name, *why);
                }
    // Both new names reach the disk with one flush of their folder.
    flushNewNames(targets);
    if (note)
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
    bool finished = false;
    if (auto failed = finishCutShortSave(base.get(), finished))
        return failed;
    if (finished)
        for (Target& t : targets) {
            t.resolve(base.get());
            if (auto why = t.check())
                return trouble(t.name, *why);
        }
    if (auto failed = commitPair(base.get(), targets))
        return failed;
    // What saves cut short left behind goes now.
    const auto spared = namedByNotes(base.get());
    clearLeftovers(base.get(), playerFile, spared);
    for (const Target& t : targets)
        if (t.folder.open())
            clearLeftovers(t.folder.get(), t.leaf, spared);
    if (NotePlace state = stateNote(base.get(), false); state.dir.open())
        clearLeftovers(state.dir.get(), state.name, spared);
    return std::nullopt;
}

FileOutcome readSavedGame(std::string& hero, std::string& items) {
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
        bool finished = false;
        if (auto failed = finishCutShortSave(base.get(), finished))
            return failed;
        if (finished)
            for (Target& t : targets)
                t.resolve(base.get());
    }
    std::string* into[] = {&hero, &items};
    const std::size_t sizes[] = {playerRecordSize, itemsRecordSize};
    for (std::size_t i = 0; i < 2; ++i) {
        Target& t = targets[i];
        if (t.unreachable)
            return trouble(t.name, *t.unreachable);
        into[i]->clear();
        if (!t.folder.open()) {
            if (t.folderErr != ENOENT)
                return trouble(t.name, reasonOf(t.folderErr));
            continue;
        }
        // One open: what the file is, is asked of that descriptor.
        Fd f = openIn(t.folder.get(), t.leaf, O_RDONLY);
        if (!f.open()) {
            if (errno != ENOENT)
                return trouble(t.name, *whyNotOpened(t.folder.get(), t.leaf, errno));
            // A missing file is made, empty, where the folder allows.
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
