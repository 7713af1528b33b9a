// SPDX-License-Identifier: GPL-3.0-or-later
// Nobody else can change, mix or roll back a saved game: a folder lock that
// fails refuses the save and the load; only the player's own notes are
// taken; a note that no longer belongs to the files is never applied; and
// a save that can keep its note nowhere is refused.
#include "filling_disk.h"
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
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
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

// A whole note of this version: the stranger's records over these.
std::string noteOver(const std::string& oldHero, const std::string& oldItems,
                     const std::string& hero = strangerRecord,
                     const std::string& items = fullPackRecord) {
    return saveNoteBytes(
        {.hero = hero, .items = items, .journal = true, .oldHero = oldHero, .oldItems = oldItems});
}

class NoteOwners : public SaveBeforeFolder {
  protected:
    // The state folder's note of the current folder.
    fs::path stateNote() const {
        struct statx st {};
        EXPECT_EQ(::statx(AT_FDCWD, ".", 0, STATX_INO | STATX_BTIME, &st), 0);
        std::string id = std::to_string(::makedev(st.stx_dev_major, st.stx_dev_minor)) + "-" +
                         std::to_string(st.stx_ino);
        if ((st.stx_mask & STATX_BTIME) != 0)
            id += "-" + std::to_string(st.stx_btime.tv_sec) + "." +
                  std::to_string(st.stx_btime.tv_nsec);
        return stateFolder() / (id + ".tarvokia-note");
    }
};

// The lock fails with another error than "held": a network folder whose
// lock service is down (ENOLCK), or a lock the file system refuses. The
// save and the load refuse at once, change nothing and never work unlocked:
// a whole note stays unapplied too.
TEST_F(NoteOwners, ALockThatFailsRefusesTheSaveAndTheLoad) {
    for (int err : {ENOLCK, EINVAL, EIO}) {
        SCOPED_TRACE(err);
        writeFile(saveNoteFile, noteOver(heroBytes, itemBytes));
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
        EXPECT_EQ(saved, std::vector<std::string>{"The game could not be saved: " + why});
        EXPECT_EQ(loaded.messages,
                  std::vector<std::string>{"The saved game could not be loaded: " + why});
        EXPECT_EQ(loaded.player, Player{});
        EXPECT_EQ(snapshot(), before);
        fs::remove(saveNoteFile);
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

// A note at the note's name that is not the player's own: one that others
// may write, a link, a folder. It would give a hero the player never
// saved; the load leaves it alone and gives the save as it stands, and
// the save goes on whole with its own note in the state folder, which a
// kill in the middle shows.
TEST_F(NoteOwners, AnothersNoteIsNeverTaken) {
    struct Case {
        const char* what;
        std::function<void()> plant;
    } cases[] = {
        {"others may write it",
         [] {
             writeFile(saveNoteFile, noteOver(heroBytes, itemBytes));
             fs::permissions(saveNoteFile, fs::perms(0666));
         }},
        {"its group may write it",
         [] {
             writeFile(saveNoteFile, noteOver(heroBytes, itemBytes));
             fs::permissions(saveNoteFile, fs::perms(0620));
         }},
        {"a link to a whole note",
         [] {
             writeFile("elsewhere", noteOver(heroBytes, itemBytes));
             fs::create_symlink("elsewhere", saveNoteFile);
         }},
        {"a folder", [] { fs::create_directory(saveNoteFile); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeSaveBefore();
        c.plant();
        const auto planted = snapshot();
        expectTheSaveIs(hero(), startingItems());
        EXPECT_EQ(snapshot(), planted);

        // The game is killed between the two files: its own note, in the
        // state folder, finishes the save.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            static ino_t items = 0;
            struct stat st {};
            ::stat("items.dat", &st);
            items = st.st_ino;
            disk.writeAt = [](int fd, const void* data, std::size_t size, off_t offset) {
                struct stat of {};
                if (::fstat(fd, &of) == 0 && of.st_ino == items)
                    ::raise(SIGKILL);
                return ::pwrite(fd, data, size, offset);
            };
            (void)save(veteran(), fullPack());
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not cut short";
        EXPECT_TRUE(fs::exists(stateNote()));
        expectTheSaveIs(veteran(), fullPack());
        EXPECT_FALSE(fs::exists(stateNote()));

        EXPECT_TRUE(save(hero(), startingItems()).empty());
        expectTheSaveIs(hero(), startingItems());
        auto now = snapshot();
        EXPECT_EQ(now, planted);
        fs::remove_all(saveNoteFile);
        fs::remove_all("elsewhere");
    }
}

// The state folder must be the player's own as well: one that others may
// write is not used, and a whole note in it is never taken.
TEST_F(NoteOwners, AStateFolderThatOthersMayWriteIsNotUsed) {
    fs::permissions(".", fs::perms(0555));
    fs::create_directories(stateFolder());
    writeFile(stateNote(), noteOver(heroBytes, itemBytes));
    fs::permissions(stateFolder(), fs::perms(0777));
    expectTheSaveIs(hero(), startingItems());
    EXPECT_TRUE(fs::exists(stateNote()));
    EXPECT_EQ(save(veteran(), fullPack()),
              std::vector<std::string>{"The game could not be saved: the state folder " +
                                       stateFolder().string() +
                                       " cannot take the save's note: others may write in it."});
    expectTheSaveIs(hero(), startingItems());
}

// A note of the player's own that no longer belongs to the files: each file
// must hold the record it replaces, or its new one, or the new one written
// part-way over the old. Otherwise the files load as they stand, and the
// note goes.
TEST_F(NoteOwners, AStaleNoteIsNeverApplied) {
    const std::string heroHalf = veteranRecord.substr(0, 10) + heroBytes.substr(10);
    struct Case {
        const char* what;
        std::string note;
        bool applied;
    } cases[] = {
        {"both files hold the old records", noteOver(heroBytes, itemBytes), true},
        {"player.dat holds the new one already",
         noteOver(veteranRecord, itemBytes, heroBytes, fullPackRecord), true},
        {"player.dat holds the new one written part-way",
         // NOLINTNEXTLINE(readability-suspicious-call-argument): the veteran is the new hero here
         noteOver(heroBytes, itemBytes, veteranRecord, fullPackRecord), true},
        {"player.dat holds neither", noteOver(veteranRecord, itemBytes), false},
        {"items.dat holds neither", noteOver(heroBytes, fullPackRecord), false},
        {"the files were short then", noteOver("", ""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeSaveBefore();
        if (c.what == std::string("player.dat holds the new one written part-way"))
            writeFile("player.dat", heroHalf + "second hero");
        writeFile(saveNoteFile, c.note);
        const NotedSave noted = *readSaveNote(c.note);
        const std::string heroBefore = readFile("player.dat"), itemsBefore = readFile("items.dat");
        Loaded back = load();
        EXPECT_TRUE(back.messages.empty()) << back.messages[0];
        EXPECT_EQ(back.player, *decodePlayer(c.applied ? noted.hero : heroBefore));
        EXPECT_EQ(back.items, *decodeItems(c.applied ? noted.items : itemsBefore));
        EXPECT_FALSE(fs::exists(saveNoteFile));
    }
}

// The note of a save cut short is not found (its removable disk came back
// under another device number), the player saves again, and later the
// note is found again: that later save stands. The one case the note
// cannot tell is a later save of exactly the records it replaces: then the
// note's save comes back.
TEST_F(NoteOwners, ANoteFoundAgainAfterALaterSaveRollsNothingBack) {
    for (bool laterIsTheOld : {false, true}) {
        SCOPED_TRACE(laterIsTheOld ? "the later save is the old one" : "a later save");
        writeSaveBefore();
        // The cut-short save of gold 200 left its note.
        Player two = hero(), three = hero();
        two.gold = 200;
        three.gold = 300;
        writeFile(saveNoteFile, noteOver(heroBytes, itemBytes, encodePlayer(two).bytes, itemBytes));
        fs::rename(saveNoteFile, "away");
        const Player later = laterIsTheOld ? hero() : three;
        EXPECT_TRUE(save(later, startingItems()).empty());
        fs::rename("away", saveNoteFile);
        Loaded back = load();
        EXPECT_EQ(back.player.gold, laterIsTheOld ? 200 : 300);
        EXPECT_FALSE(fs::exists(saveNoteFile));
    }
}

// Where neither the save folder nor the state folder takes the note, the
// save is refused, naming the state folder and why, and nothing is written.
TEST_F(NoteOwners, NoNoteAnywhereNoSave) {
    const std::string refused = "The game could not be saved: ";
    auto inState = [&](const std::string& why) {
        return refused + "the state folder " + stateFolder().string() +
               " cannot take the save's note: " + why + ".";
    };
    struct Case {
        const char* what;
        std::function<void()> setup;
        std::string message;
        std::size_t room = static_cast<std::size_t>(-1); // on the disk
    } cases[] = {
        {"a plain file", [&] { writeFile(stateFolder(), ""); }, inState("Not a directory")},
        {"read-only",
         [&] {
             fs::create_directories(stateFolder());
             fs::permissions(stateFolder(), fs::perms(0500));
         },
         inState("Permission denied")},
        {"a link to a folder",
         [&] {
             fs::create_directory(stateHome / "real");
             fs::create_directory_symlink(stateHome / "real", stateFolder());
         },
         inState("it is a symbolic link")},
        {"full", [&] { fs::create_directories(stateFolder()); }, inState("No space left on device"),
         0},
        {"no home",
         [&] {
             ::unsetenv("XDG_STATE_HOME");
             ::unsetenv("HOME");
         },
         refused + "the state folder cannot take the save's note: neither XDG_STATE_HOME nor "
                   "HOME names a folder."},
    };
    const char* home = std::getenv("HOME");
    const std::string homeWas = home ? home : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::permissions(".", fs::perms(0755));
        writeSaveBefore();
        fs::permissions(".", fs::perms(0555));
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
        ::setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
        if (home)
            ::setenv("HOME", homeWas.c_str(), 1);
        expectTheSaveIs(hero(), startingItems());
        fs::permissions(stateHome, fs::perms::owner_all, fs::perm_options::add);
        if (fs::exists(stateFolder()))
            fs::permissions(stateFolder(), fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(stateFolder());
        fs::remove_all(stateHome / "real");
    }
}

} // namespace
} // namespace tarvokia
