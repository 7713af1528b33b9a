// SPDX-License-Identifier: GPL-3.0-or-later
// Nobody else can change, mix or roll back a saved game: a folder lock that
// fails refuses the save and the load; only the player's own journal is
// taken; a journal that no longer belongs to the files is never applied; a
// journal that cannot be read refuses the load and stays; and a save
// folder that cannot take or keep the journal refuses the save.
#include "filling_disk.h"
#include "persist/journal.h"
#include "persist/records.h"
#include "persist/savefiles.h"
#include "persist/saveload.h"
#include "persist/savenote.h"
#include "posix/disk.h"
#include "posix/files.h"
#include "save_folder.h"
#include "saved_games.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tarvokia {
namespace {

using namespace test;

// A hero that the player never saved.
Player stranger() {
    Player p = hero();
    p.gold = 31337;
    return p;
}
const std::string strangerRecord = encodePlayer(stranger()).bytes;

// A whole journal under way: the stranger's records over these.
std::string journalOver(const std::string& oldHero, const std::string& oldItems,
                        const std::string& hero = strangerRecord,
                        const std::string& items = fullPackRecord) {
    return journalBytes(
        {.number = 1, .hero = hero, .items = items, .oldHero = oldHero, .oldItems = oldItems});
}

const std::string refused = "The game could not be saved: ";
const std::string cannotTake = refused + "the saved game's folder cannot take the save's note: ";

class NoteOwners : public SaveBeforeFolder {};

// The lock fails with another error than "held": a network folder whose
// lock service is down (ENOLCK), or a lock the file system refuses. The
// save and the load refuse at once, change nothing and never work unlocked:
// a whole journal stays unapplied too.
TEST_F(NoteOwners, ALockThatFailsRefusesTheSaveAndTheLoad) {
    for (int err : {ENOLCK, EINVAL, EIO}) {
        SCOPED_TRACE(err);
        writeFile(journalFile, journalOver(heroBytes, itemBytes));
        const auto before = snapshot();
        static int failWith = 0;
        failWith = err;
        disk.lock = [](int, int) {
            errno = failWith;
            return -1;
        };
        const auto saved = save(veteran(), fullPack());
        const Loaded loaded = load();
        disk = systemDisk;
        const std::string why = "the saved game's folder cannot be locked: " + reasonOf(err) + ".";
        EXPECT_EQ(saved, std::vector<std::string>{refused + why});
        EXPECT_EQ(loaded.messages,
                  std::vector<std::string>{"The saved game could not be loaded: " + why});
        EXPECT_EQ(loaded.player, Player{});
        EXPECT_EQ(snapshot(), before);
        fs::remove(journalFile);
    }
    // Interrupted, the lock is tried again; held, it is waited for.
    static int calls = 0;
    calls = 0;
    disk.lock = [](int fd, int how) {
        if (++calls == 1) {
            errno = EINTR;
            return -1;
        }
        return ::flock(fd, how);
    };
    EXPECT_TRUE(save(veteran(), fullPack()).empty());
    disk = systemDisk;
    expectTheSaveIs(veteran(), fullPack());
}

// Something at the journal's name that is not the player's own: a file
// that others may write, a link, a folder. It would give a hero the player
// never saved; the load leaves it alone and gives the save as it stands,
// and the save is refused, writing nothing, for the journal has nowhere
// else to go.
TEST_F(NoteOwners, AnothersJournalIsNeverTaken) {
    struct Case {
        const char* what;
        std::function<void()> plant;
        const char* why;
    } cases[] = {
        {"others may write it",
         [] {
             writeFile(journalFile, journalOver(heroBytes, itemBytes));
             fs::permissions(journalFile, fs::perms(0666));
         },
         "others may write the note"},
        {"its group may write it",
         [] {
             writeFile(journalFile, journalOver(heroBytes, itemBytes));
             fs::permissions(journalFile, fs::perms(0620));
         },
         "others may write the note"},
        {"a link to a whole journal",
         [] {
             writeFile("elsewhere", journalOver(heroBytes, itemBytes));
             fs::create_symlink("elsewhere", journalFile);
         },
         "a symbolic link has the note's name"},
        {"a folder", [] { fs::create_directory(journalFile); }, "a folder has the note's name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeSaveBefore();
        c.plant();
        const auto planted = snapshot();
        expectTheSaveIs(hero(), startingItems());
        EXPECT_EQ(save(veteran(), fullPack()), std::vector<std::string>{cannotTake + c.why + "."});
        EXPECT_EQ(snapshot(), planted);
        expectTheSaveIs(hero(), startingItems());
        fs::remove_all(journalFile);
        fs::remove_all("elsewhere");
    }
}

// The journal cannot be opened or read: an I/O error, no descriptors
// left, a stale handle. The load is refused and the journal stays for the
// next load, which finishes its save; the save is refused as well.
TEST_F(NoteOwners, AJournalThatCannotBeReadRefusesTheLoadAndStays) {
    struct Case {
        const char* what;
        int err;
        bool atOpen;
    } cases[] = {
        {"an I/O error reading it", EIO, false},
        {"an I/O error opening it", EIO, true},
        {"no descriptors left", EMFILE, true},
        {"a stale handle", ESTALE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeSaveBefore();
        const std::string bytes = journalOver(heroBytes, itemBytes);
        writeFile(journalFile, bytes);
        static int failWith = 0;
        failWith = c.err;
        if (c.atOpen)
            disk.openAt = [](int at, const char* name, int flags, mode_t mode) {
                if (std::string(name) == journalFile) {
                    errno = failWith;
                    return -1;
                }
                return ::openat(at, name, flags, mode);
            };
        else
            disk.readAt = [](int fd, void* data, std::size_t size, off_t offset) -> ssize_t {
                struct stat st {
                }, j{};
                if (::fstat(fd, &st) == 0 && ::stat(journalFile, &j) == 0 &&
                    st.st_ino == j.st_ino) {
                    errno = failWith;
                    return -1;
                }
                return ::pread(fd, data, size, offset);
            };
        const Loaded refusedLoad = load();
        const auto refusedSave = save(veteran(), fullPack());
        disk = systemDisk;
        const std::string why = reasonOf(c.err) + ".";
        EXPECT_EQ(refusedLoad.messages,
                  std::vector<std::string>{
                      "The saved game could not be loaded: its note cannot be read: " + why});
        EXPECT_EQ(refusedLoad.player, Player{});
        std::string saveSays = refused;
        saveSays += "the save's note cannot be read: ";
        saveSays += why;
        EXPECT_EQ(refusedSave, std::vector<std::string>{saveSays});
        EXPECT_EQ(readFile(journalFile), bytes);
        expectTheSaveIs(stranger(), fullPack());
    }
}

// A journal under way of the player's own that no longer belongs to the
// files: each file must hold the record it replaces, or its new one, or a
// mix of the two. Otherwise the files load as they stand, and the journal
// is marked done.
TEST_F(NoteOwners, AStaleJournalIsNeverApplied) {
    const std::string heroHalf = veteranRecord.substr(0, 10) + heroBytes.substr(10);
    struct Case {
        const char* what;
        std::string journal;
        bool applied;
        std::string heroNow = heroBytes;
    } cases[] = {
        {"both files hold the old records", journalOver(heroBytes, itemBytes), true},
        {"player.dat holds the new one already",
         journalOver(veteranRecord, itemBytes, heroBytes, fullPackRecord), true},
        {"player.dat holds the new one written part-way",
         // NOLINTNEXTLINE(readability-suspicious-call-argument): the veteran is the new hero here
         journalOver(heroBytes, itemBytes, veteranRecord, fullPackRecord), true, heroHalf},
        {"player.dat holds neither", journalOver(veteranRecord, itemBytes), false},
        {"items.dat holds neither", journalOver(heroBytes, fullPackRecord), false},
        {"the files were short then", journalOver("", ""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("player.dat", c.heroNow + "second hero");
        writeFile("items.dat", itemBytes + "second pack");
        writeFile(journalFile, c.journal);
        const Journal noted = *readJournal(c.journal);
        Loaded back = load();
        EXPECT_TRUE(back.messages.empty()) << back.messages[0];
        EXPECT_EQ(back.player, *decodePlayer(c.applied ? noted.hero : c.heroNow));
        EXPECT_EQ(back.items, *decodeItems(c.applied ? noted.items : itemBytes));
        EXPECT_TRUE(journalIs(true));
    }
}

// The journal of a save cut short is moved away, the player saves again,
// and later the old journal comes back: that later save stands. The one
// case a journal cannot tell is a later save of exactly the records it
// replaces: then the journal's save comes back.
TEST_F(NoteOwners, AJournalFoundAgainAfterALaterSaveRollsNothingBack) {
    for (bool laterIsTheOld : {false, true}) {
        SCOPED_TRACE(laterIsTheOld ? "the later save is the old one" : "a later save");
        writeSaveBefore();
        // The cut-short save of gold 200 left its journal.
        Player two = hero(), three = hero();
        two.gold = 200;
        three.gold = 300;
        writeFile(journalFile,
                  journalOver(heroBytes, itemBytes, encodePlayer(two).bytes, itemBytes));
        fs::rename(journalFile, "away");
        const Player later = laterIsTheOld ? hero() : three;
        EXPECT_TRUE(save(later, startingItems()).empty());
        fs::rename("away", journalFile);
        Loaded back = load();
        EXPECT_EQ(back.player.gold, laterIsTheOld ? 200 : 300);
        EXPECT_TRUE(journalIs(true));
    }
}

// Where the save folder cannot take or keep the journal, the save is
// refused, saying why, and nothing is written, in the folder or anywhere
// else: the player's state folder stays as it was.
TEST_F(NoteOwners, AFolderThatCannotTakeTheJournalRefusesTheSave) {
    struct Case {
        const char* what;
        std::function<void()> setup;
        std::string message;
        std::size_t room = static_cast<std::size_t>(-1); // on the disk
    } cases[] = {
        {"a folder that takes no new file", [] { fs::permissions(".", fs::perms(0555)); },
         cannotTake + "Permission denied."},
        {"a journal the player may not write, in such a folder",
         [] {
             writeFile(journalFile, "");
             fs::permissions(journalFile, fs::perms(0400));
             fs::permissions(".", fs::perms(0555));
         },
         cannotTake + "Permission denied."},
        {"a full disk", [] {},
         refused + "the save's note cannot be written: No space left on "
                   "device.",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::permissions(".", fs::perms(0755));
        fs::remove(journalFile);
        writeSaveBefore();
        c.setup();
        const auto before = snapshot();
        std::vector<std::string> messages;
        {
            std::optional<DiskFillsUp> full;
            if (c.room != static_cast<std::size_t>(-1))
                full.emplace(c.room);
            messages = save(veteran(), fullPack());
        }
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
        EXPECT_EQ(snapshot(), before);
        EXPECT_TRUE(fs::is_empty(stateHome));
        expectTheSaveIs(hero(), startingItems());
    }
}

// An earlier version's note in the player's state folder, where that
// version put it for a folder that takes no new file, would roll two later
// saves back: the state folder is no place of the save, and it is never
// read.
TEST_F(NoteOwners, TheStateFolderIsNeverRead) {
    struct statx st {};
    ASSERT_EQ(::statx(AT_FDCWD, ".", 0, STATX_INO | STATX_BTIME, &st), 0);
    std::string id = std::to_string(::makedev(st.stx_dev_major, st.stx_dev_minor)) + "-" +
                     std::to_string(st.stx_ino);
    if ((st.stx_mask & STATX_BTIME) != 0)
        id +=
            "-" + std::to_string(st.stx_btime.tv_sec) + "." + std::to_string(st.stx_btime.tv_nsec);
    fs::create_directories(stateFolder());
    const fs::path note = stateFolder() / (id + ".tarvokia-note");
    writeFile(note, saveNoteBytes({.hero = strangerRecord,
                                   .items = itemBytes,
                                   .journal = true,
                                   .oldHero = heroBytes,
                                   .oldItems = itemBytes}));
    Player later = hero();
    later.gold = 444;
    EXPECT_TRUE(save(later, startingItems()).empty());
    later.gold = 555;
    EXPECT_TRUE(save(later, startingItems()).empty());
    expectTheSaveIs(later, startingItems());
    EXPECT_TRUE(fs::exists(note));
}

} // namespace
} // namespace tarvokia
