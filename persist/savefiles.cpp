// SPDX-License-Identifier: GPL-3.0-or-later
#include "persist/savefiles.h"

#include "persist/earlierleftovers.h"
#include "persist/folderlocks.h"
#include "persist/journal.h"
#include "persist/journalfile.h"
#include "persist/records.h"
#include "persist/savetarget.h"
#include "posix/disk.h"
#include "posix/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tarvokia {

namespace {

const std::string cannotTakeNote = "the saved game's folder cannot take the save's note: ";

// Opens the save folder once for the whole command, follows both files'
// links from it and locks the folders they lead to.
FileOutcome openAndLock(Fd& base, Target (&targets)[2], FolderLocks& locks) {
    base = openFolder(AT_FDCWD, ".");
    if (!base.open())
        return trouble(playerFile, reasonOf(errno));
    std::vector<int> folders{base.get()};
    for (Target& t : targets) {
        t.resolve(base.get());
        if (!t.inBase)
            folders.push_back(t.folder.get());
    }
    if (auto busy = locks.take(folders))
        return trouble("", *busy);
    return std::nullopt;
}

// Finishes the save that a whole journal under way holds, where it
// belongs to the files, and marks it done; one that does not belong to
// them (the files were put back from a backup) is marked done unapplied.
FileOutcome finishJournal(int base, const JournalFile& j, bool& finished) {
    const Journal& w = *j.whole;
    if (auto failed =
            finishInPlace(base, {w.hero, w.items, w.oldHero, w.oldItems}, false, finished))
        return failed;
    (void)markDone(j);
    return std::nullopt;
}

// Settles what saves cut short left: an earlier version's note, then the
// journal. `finished` tells whether the files changed; `earlier` whether
// an earlier version's note was there, whose new files may be left about.
FileOutcome settleSaves(int base, const std::string& unreadableSays, JournalFile& j, bool& finished,
                        bool& earlier) {
    bool finishedEarlier = false;
    if (auto failed = settleEarlierNote(base, unreadableSays, finishedEarlier, earlier))
        return failed;
    j = openJournal(base);
    if (j.is == JournalFile::Is::unreadable)
        return trouble("", unreadableSays + j.why);
    finished = finishedEarlier;
    if (j.is == JournalFile::Is::own && j.whole && !j.whole->done) {
        bool finishedJournal = false;
        if (auto failed = finishJournal(base, j, finishedJournal))
            return failed;
        finished = finished || finishedJournal;
    }
    return std::nullopt;
}

// Writes the journal of this save, in place where it is there, and
// flushes it. Where the write fails the journal is torn, and a torn
// journal is never applied.
std::optional<std::string> writeJournal(int base, JournalFile& j, const Journal& next) {
    const std::string bytes = journalBytes(next);
    if (j.is == JournalFile::Is::missing)
        return makeJournal(base, j, bytes);
    if (j.is == JournalFile::Is::anothers)
        return cannotTakeNote + j.why;
    if (!j.writable)
        return cannotTakeNote + reasonOf(EACCES);
    if (auto t = writeAll(j.fd.get(), bytes, 0))
        return "the save's note cannot be written: " + *t;
    if (j.size > static_cast<off_t>(bytes.size()) &&
        disk.truncate(j.fd.get(), static_cast<off_t>(bytes.size())) != 0)
        return "the save's note cannot be written: " + reasonOf(errno);
    if (auto t = flushData(j.fd.get())) {
        // Whether it reached the disk or not, it must never be applied.
        (void)markDone(j);
        (void)flushData(j.fd.get());
        return "the save's note cannot be flushed: " + *t;
    }
    return std::nullopt;
}

// A save that failed after its journal was flushed: the records the files
// held go back from it and the journal is marked done, so the game was
// not saved; where that fails too, the journal stays under way and the
// next load finishes the save.
FileOutcome failedAfterJournal(Target (&targets)[2], const JournalFile& j, std::string what) {
    bool back = true;
    for (Target& t : targets) {
        if (!t.exists())
            continue;
        const bool shorter = t.old.size() < t.record.size();
        back = back && !writeAll(t.file.get(), t.old, 0) &&
               (!shorter || disk.truncate(t.file.get(), static_cast<off_t>(t.old.size())) == 0) &&
               !t.flushRecord();
    }
    back = back && !markDone(j) && !flushData(j.fd.get());
    if (back) {
        for (Target& t : targets)
            if (t.made)
                (void)disk.unlinkAt(t.folder.get(), t.leaf.c_str());
        return trouble("", std::move(what));
    }
    return FileTrouble{"", std::move(what), true};
}

// Takes a save back before any record reached a file: the files it made
// go, and the journal is marked done.
void takeBack(Target (&targets)[2], const JournalFile& j) {
    for (Target& t : targets)
        t.unmake();
    (void)markDone(j);
    (void)flushData(j.fd.get());
}

// Puts both records in place: first into the journal, which names the
// records they replace, then record 1 of each file, each flushed; then
// the journal is marked done.
FileOutcome commitPair(int base, JournalFile& j, Target (&targets)[2]) {
    const Journal next{.number = j.whole ? j.whole->number + 1 : 1,
                       .hero = targets[0].record,
                       .items = targets[1].record,
                       .oldHero = targets[0].old,
                       .oldItems = targets[1].old};
    if (auto failed = writeJournal(base, j, next))
        return trouble("", *failed);
    // A missing file is made, and its folder flushed, before any record
    // is written.
    for (Target& t : targets)
        if (auto why = t.create()) {
            takeBack(targets, j);
            return trouble(t.name, *why);
        }
    if (auto why = flushNewNames(targets)) {
        takeBack(targets, j);
        return trouble("", "the saved game's folder cannot be flushed: " + *why);
    }
    for (Target& t : targets)
        if (auto why = t.write())
            return failedAfterJournal(targets, j, std::string(t.name) + ": " + *why);
    for (Target& t : targets)
        if (auto why = t.flushRecord())
            return failedAfterJournal(targets, j,
                                      std::string(t.name) + " cannot be flushed: " + *why);
    // A mark the disk loses leaves a journal whose records the files hold.
    (void)markDone(j);
    return std::nullopt;
}

// Reads record 1 of both files, as much of each as there is; a missing
// file is made, empty, where the folder allows.
FileOutcome readBoth(Target (&targets)[2], SavedBytes& saved) {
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
    // A save cut short before this one is finished first, so that what
    // this one names as the records it replaces is one whole save.
    JournalFile j;
    bool finished = false, earlier = false;
    if (auto failed =
            settleSaves(base.get(), "the save's note cannot be read: ", j, finished, earlier))
        return failed;
    if (finished)
        for (Target& t : targets) {
            t.resolve(base.get());
            if (auto why = t.check())
                return trouble(t.name, *why);
        }
    if (auto failed = commitPair(base.get(), j, targets))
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
        JournalFile j;
        bool finished = false, earlier = false;
        if (auto failed =
                settleSaves(base.get(), "its note cannot be read: ", j, finished, earlier))
            return failed;
        clearEarlierLeftovers(base.get());
        if (finished)
            for (Target& t : targets)
                t.resolve(base.get());
    }
    return readBoth(targets, saved);
}

} // namespace tarvokia
