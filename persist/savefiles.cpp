// SPDX-License-Identifier: GPL-3.0-or-later
#include "persist/savefiles.h"

#include "persist/posixfiles.h"
#include "persist/records.h"
#include "persist/savenote.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tarvokia {

namespace {

namespace fs = std::filesystem;
// One of the two files of a save, from its check to its replacement.
struct Target {
    Target(const char* n, std::string_view rec) : name(n), record(rec) {}
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    const char* name; // as the player knows it
    std::string_view record;
    fs::path path; // symbolic links followed
    Fd file;       // the file as it is, when there is one
    struct stat st {};
    fs::path tempPath;
    Fd temp;              // the new file, when the old one is replaced
    bool inPlace = false; // or record 1 is written into the old file
    bool changed = false; // the file is no longer what it was

    Trouble unreachable; // why the links cannot be followed

    bool exists() const { return file.open(); }

    void resolve() {
        path = name;
        unreachable = followLinks(path);
    }

    // Is the file there one that can be read and written? A missing one is
    // fine here: whether the folder takes it shows when it is created.
    Trouble check() {
        if (unreachable)
            return unreachable;
        if (::stat(path.c_str(), &st) != 0)
            return errno == ENOENT ? std::nullopt : because(errno);
        if (auto t = regularOnly(st))
            return t;
        file = Fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (!file.open())
            return because(errno);
        if (::fstat(file.get(), &st) != 0)
            return because(errno);
        return regularOnly(st);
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
        if (!tempPath.empty())
            ::unlink(tempPath.c_str());
        tempPath.clear();
        temp.reset();
    }

    // Decides how the file takes the save and, where it is replaced,
    // writes the whole new file beside it and flushes it. A file is
    // written in place where replacing it would lose something: another
    // link to it, a mount on it, an owner, group or attribute that the new
    // file cannot be given, or a folder that takes no new file.
    Trouble prepare() {
        if (exists() && (st.st_nlink > 1 || isMountPoint(file.get(), folderOf(path)))) {
            inPlace = true;
            return std::nullopt;
        }
        // A new save gets the file mask and the folder's default ACL from
        // the system, as any new file does; a replacement stays private
        // until it has the old file's owner and mode.
        temp = createOwn(path, exists() ? 0600 : 0666, tempPath);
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
        if (auto t = writeAll(temp.get(), record, 0))
            return t;
        if (exists()) {
            if (auto t = copyFrom(file.get(), temp.get(), static_cast<off_t>(record.size())))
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
            if (::rename(tempPath.c_str(), path.c_str()) == 0) {
                changed = true;
                tempPath.clear();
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

    bool replaced() const { return !inPlace; }

    // Removes a new file that was not put in place.
    ~Target() { dropTemp(); }
};

// Holds the folders of a save for the length of one command, so that two
// games saving into one folder take their turns. Where the file system
// has no such lock, each save still goes through on its own.
class FolderLocks {
  public:
    explicit FolderLocks(const std::vector<fs::path>& folders) {
        std::vector<std::pair<std::pair<dev_t, ino_t>, Fd>> open;
        for (const auto& f : folders) {
            Fd d = openFolder(f);
            struct stat st {};
            if (!d.open() || ::fstat(d.get(), &st) != 0)
                continue;
            std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
            if (std::none_of(open.begin(), open.end(),
                             [&](const auto& o) { return o.first == id; }))
                open.emplace_back(id, std::move(d));
        }
        // Always in the same order, so that two games never wait on each other.
        std::sort(open.begin(), open.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& o : open) {
            while (::flock(o.second.get(), LOCK_EX) != 0 && errno == EINTR) {
            }
            held_.push_back(std::move(o.second));
        }
    }

  private:
    std::vector<Fd> held_; // closing a folder lets it go
};

FileOutcome trouble(const char* file, std::string reason) {
    return FileTrouble{file, std::move(reason)};
}

// Removes the note of a save. Where the folder no longer lets it go, the
// note is emptied instead, and an empty note is a torn one.
void dropNote() {
    if (::unlink(saveNoteFile) != 0 && errno != ENOENT)
        if (Fd f{::open(saveNoteFile, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK)};
            f.open())
            (void)!::ftruncate(f.get(), 0);
}

// The note of an earlier save, where a folder that takes no new file holds
// one: it takes the new save's records in place, so that it can never
// bring the earlier save back.
bool rewriteNote(std::string_view hero, std::string_view items, FileOutcome& failed) {
    Fd f(::open(saveNoteFile, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
    struct stat st {};
    if (!f.open() || ::fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    Trouble t = writeAll(f.get(), saveNoteBytes(hero, items), 0);
    if (!t && ::ftruncate(f.get(), static_cast<off_t>(saveNoteSize)) != 0)
        t = because(errno);
    if (!t)
        t = flush(f.get());
    if (t) {
        dropNote();
        failed = trouble(saveNoteFile, *t);
        return false;
    }
    return true;
}

// Writes the note of a save and puts it in place, on the disk, name and
// all. False when the folder takes no new file, or lets none be renamed:
// the save then goes on without one.
bool writeNote(std::string_view hero, std::string_view items, FileOutcome& failed) {
    fs::path made;
    Fd note = createOwn(playerFile, 0600, made);
    if (!note.open())
        return rewriteNote(hero, items, failed);
    Trouble t = writeAll(note.get(), saveNoteBytes(hero, items), 0);
    if (!t)
        t = flush(note.get());
    if (t) {
        ::unlink(made.c_str());
        failed = trouble(saveNoteFile, *t);
        return false;
    }
    if (::rename(made.c_str(), saveNoteFile) != 0) {
        // A folder that takes new files but lets none be renamed (one
        // made append-only) takes no note either.
        ::unlink(made.c_str());
        return rewriteNote(hero, items, failed);
    }
    flushFolder(".");
    return true;
}

// Puts both records in place. With `withNote`, the pair is first written to
// the note, so that a save cut short is finished by the next load.
FileOutcome commitPair(Target (&targets)[2], bool withNote) {
    // Nothing is written until both files are known to take the save.
    for (Target& t : targets)
        if (auto why = t.check())
            return trouble(t.name, *why);
    for (Target& t : targets)
        if (auto why = t.prepare())
            return trouble(t.name, *why);
    bool noted = false;
    if (withNote) {
        FileOutcome failed;
        noted = writeNote(targets[0].record, targets[1].record, failed);
        if (failed)
            return failed;
    }
    // Files written in place go first: they are the ones that can still
    // fail, and a rename cannot be taken back.
    for (bool inPlace : {true, false})
        for (Target& t : targets)
            if (t.inPlace == inPlace)
                if (auto why = t.commit()) {
                    // Where a file has changed already, the note stays, and
                    // the next load finishes the save; where none has, the
                    // old save stands as it was.
                    if (noted && !targets[0].changed && !targets[1].changed)
                        dropNote();
                    return trouble(t.name, *why);
                }
    // Both new names reach the disk with one flush of their folder.
    std::vector<fs::path> flushed;
    for (const Target& t : targets) {
        fs::path dir = folderOf(t.path);
        if (t.replaced() && std::find(flushed.begin(), flushed.end(), dir) == flushed.end()) {
            flushFolder(dir);
            flushed.push_back(dir);
        }
    }
    if (noted)
        dropNote();
    return std::nullopt;
}

std::vector<fs::path> foldersOf(const Target (&targets)[2]) {
    return {fs::path("."), folderOf(targets[0].path), folderOf(targets[1].path)};
}

// A save that was cut short after its note was whole is finished now; a
// torn note is dropped, and the save before it stands.
FileOutcome finishCutShortSave() {
    Fd f(::open(saveNoteFile, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    struct stat st {};
    if (!f.open() || ::fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    std::string note;
    if (readAt(f.get(), 0, saveNoteSize + 1, note))
        return std::nullopt;
    if (auto noted = readSaveNote(note)) {
        Target targets[] = {{playerFile, noted->hero}, {itemsFile, noted->items}};
        for (Target& t : targets)
            t.resolve();
        if (auto failed = commitPair(targets, false))
            return failed;
    }
    dropNote();
    return std::nullopt;
}

// Reads record 1 of a file, or as much of it as there is. A missing file
// is created empty where the folder allows.
Trouble readRecord(const fs::path& path, std::size_t size, std::string& out) {
    Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!f.open()) {
        if (errno != ENOENT)
            return because(errno);
        Fd created(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
        out.clear();
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(f.get(), &st) != 0)
        return because(errno);
    if (auto t = regularOnly(st))
        return t;
    return readAt(f.get(), 0, size, out);
}

} // namespace

FileOutcome writeSavedGame(std::string_view hero, std::string_view items) {
    Target targets[] = {{playerFile, hero}, {itemsFile, items}};
    for (Target& t : targets)
        t.resolve();
    FolderLocks locks(foldersOf(targets));
    if (auto failed = commitPair(targets, true))
        return failed;
    // What saves cut short left behind goes now.
    clearLeftovers(playerFile);
    for (const Target& t : targets)
        clearLeftovers(t.path);
    return std::nullopt;
}

FileOutcome readSavedGame(std::string& hero, std::string& items) {
    Target targets[] = {{playerFile, {}}, {itemsFile, {}}};
    for (Target& t : targets)
        t.resolve();
    FolderLocks locks(foldersOf(targets));
    if (!targets[0].unreachable && !targets[1].unreachable)
        if (auto failed = finishCutShortSave())
            return failed;
    std::string* into[] = {&hero, &items};
    const std::size_t sizes[] = {playerRecordSize, itemsRecordSize};
    for (std::size_t i = 0; i < 2; ++i) {
        Trouble why = targets[i].unreachable;
        if (!why)
            why = readRecord(targets[i].path, sizes[i], *into[i]);
        if (why)
            return trouble(targets[i].name, *why);
    }
    return std::nullopt;
}

} // namespace tarvokia
