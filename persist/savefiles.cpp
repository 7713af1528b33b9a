// SPDX-License-Identifier: GPL-3.0-or-later
#include "persist/savefiles.h"

#include "persist/earlierleftovers.h"
#include "persist/folderlocks.h"
#include "persist/records.h"
#include "persist/savenote.h"
#include "persist/savetarget.h"
#include "persist/statefolder.h"
#include "posix/disk.h"
#include "posix/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tarvokia {

namespace {

FileOutcome trouble(std::string file, std::string reason) {
    return FileTrouble{std::move(file), std::move(reason)};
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

// Opens the save folder once for the whole command, follows both files'
// links from it and locks the folders they lead to.
FileOutcome openAndLock(Fd& base, Target (&targets)[2], FolderLocks& locks) {
    base = openFolder(AT_FDCWD, ".");
    if (!base.open())
        return trouble(playerFile, reasonOf(errno));
    for (Target& t : targets)
        t.resolve(base.get());
    if (auto busy = locks.take({base.get(), targets[0].folder.get(), targets[1].folder.get()}))
        return trouble("", *busy);
    return std::nullopt;
}

} // namespace

FileOutcome writeSavedGame(std::string_view hero, std::string_view items) {
    Fd base;
    Target targets[] = {{playerFile, std::string(hero)}, {itemsFile, std::string(items)}};
    FolderLocks locks;
    if (auto failed = openAndLock(base, targets, locks))
        return failed;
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
    Fd base;
    Target targets[] = {{playerFile, {}}, {itemsFile, {}}};
    FolderLocks locks;
    if (auto failed = openAndLock(base, targets, locks))
        return failed;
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
