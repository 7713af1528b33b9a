// SPDX-License-Identifier: GPL-3.0-or-later
// The journal that makes the two files one save, two games saving into one
// folder, and saves of files much longer than their record.
#include "filling_disk.h"
#include "persist/journal.h"
#include "persist/records.h"
#include "persist/savefiles.h"
#include "persist/saveload.h"
#include "posix/disk.h"
#include "save_folder.h"
#include "saved_games.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvokia {
namespace {

using namespace test;

// The journal of a save of the veteran over the save before, under way.
Journal veteransSave() {
    return {.number = 7,
            .hero = veteranRecord,
            .items = fullPackRecord,
            .oldHero = heroBytes,
            .oldItems = itemBytes};
}

class SaveNote : public SaveBeforeFolder {
  protected:
    void SetUp() override {
        SaveBeforeFolder::SetUp();
        journal = journalBytes(veteransSave());
    }

    // The records of the save before with `part` of the new ones over
    // them, and their later records.
    static void filesHold(const std::string& hero, const std::string& items) {
        writeFile("player.dat", hero + "second hero");
        writeFile("items.dat", items + "second pack");
    }

    std::string journal;
};

// A journal under way, whatever the files hold of its save: the old
// records, the new, or a write cut short anywhere, its start or its end
// kept, byte by byte. The next load finishes the save and marks it done.
TEST_F(SaveNote, AJournalUnderWayIsFinishedByTheNextLoad) {
    std::vector<std::pair<std::string, std::pair<std::string, std::string>>> cases = {
        {"the old records", {heroBytes, itemBytes}},
        {"player.dat new", {veteranRecord, itemBytes}},
        {"both new", {veteranRecord, fullPackRecord}},
    };
    for (std::size_t k = 1; k < playerRecordSize; ++k) {
        cases.push_back({"player.dat new up to byte " + std::to_string(k),
                         {veteranRecord.substr(0, k) + heroBytes.substr(k), itemBytes}});
        cases.push_back({"player.dat new from byte " + std::to_string(k),
                         {heroBytes.substr(0, k) + veteranRecord.substr(k), itemBytes}});
    }
    for (std::size_t k = 1; k < itemsRecordSize; ++k)
        cases.push_back({"items.dat new from byte " + std::to_string(k),
                         {veteranRecord, itemBytes.substr(0, k) + fullPackRecord.substr(k)}});
    for (const auto& [what, files] : cases) {
        SCOPED_TRACE(what);
        filesHold(files.first, files.second);
        writeFile(journalFile, journal);
        expectTheSaveIs(veteran(), fullPack());
        EXPECT_TRUE(journalIs(true));
    }
}

// A journal read whole and found torn (cut anywhere, any byte changed, a
// byte too many) is ignored, and the save before stands.
TEST_F(SaveNote, ATornJournalIsIgnoredAndTheSaveBeforeStands) {
    std::vector<std::pair<std::string, std::string>> torn;
    for (std::size_t size = 0; size < journal.size(); ++size)
        torn.emplace_back("cut to " + std::to_string(size) + " bytes", journal.substr(0, size));
    for (std::size_t at = 0; at < journal.size(); ++at) {
        std::string changed = journal;
        changed[at] = static_cast<char>(changed[at] ^ 0x20);
        torn.emplace_back("byte " + std::to_string(at) + " changed", changed);
    }
    torn.emplace_back("a byte too many", journal + '\0');
    for (const auto& [what, bytes] : torn) {
        SCOPED_TRACE(what);
        writeFile(journalFile, bytes);
        expectTheSaveIs(hero(), startingItems());
        EXPECT_EQ(readFile(journalFile), bytes);
    }
}

// A done journal is never applied: the pair the player put back from a
// backup stays, at the load and at the next save.
TEST_F(SaveNote, ADoneJournalIsNeverApplied) {
    Journal done = veteransSave();
    done.done = true;
    writeFile(journalFile, journalBytes(done));
    expectTheSaveIs(hero(), startingItems());
    Player bo = hero();
    bo.name = "Bo";
    EXPECT_TRUE(save(bo, startingItems()).empty());
    expectTheSaveIs(bo, startingItems());
    EXPECT_EQ(journalHere()->number, done.number + 1);
}

// A save finds the journal of an earlier save under way: it finishes that
// one first, so that the records it names as those it replaces are of one
// save; also in a folder that takes no new file, since the journal is
// there already.
TEST_F(SaveNote, ASaveGoesOverAJournalUnderWay) {
    for (bool folderTakesFiles : {true, false}) {
        SCOPED_TRACE(folderTakesFiles ? "a folder that takes new files" : "a read-only folder");
        fs::permissions(".", fs::perms::owner_all, fs::perm_options::add);
        filesHold(veteranRecord.substr(0, 10) + heroBytes.substr(10), itemBytes);
        writeFile(journalFile, journal);
        if (!folderTakesFiles)
            fs::permissions(".", fs::perms(0555));
        Player bo = hero();
        bo.name = "Bo";
        EXPECT_TRUE(save(bo, startingItems()).empty());
        const Journal now = *journalHere();
        EXPECT_TRUE(now.done);
        EXPECT_EQ(now.oldHero, veteranRecord);
        EXPECT_EQ(now.oldItems, fullPackRecord);
        expectTheSaveIs(bo, startingItems());
    }
}

// Every save after the first rewrites the journal in place: no file is
// made, renamed or removed, and the journal keeps its inode.
TEST_F(SaveNote, TheJournalIsKeptAndReused) {
    EXPECT_TRUE(save(veteran(), fullPack()).empty());
    struct stat first {};
    ASSERT_EQ(::stat(journalFile, &first), 0);
    EXPECT_EQ(first.st_mode & 07777, 0600u);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(save(i % 2 ? veteran() : hero(), fullPack()).empty());
    struct stat now {};
    ASSERT_EQ(::stat(journalFile, &now), 0);
    EXPECT_EQ(now.st_ino, first.st_ino);
    EXPECT_EQ(journalHere()->number, 4u);
    EXPECT_EQ(snapshot().size(), 3u);
    expectTheSaveIs(hero(), fullPack());
}

// A flush that fails says what failed, and is true of what the next load
// gives: the journal's flush refuses the save; one of the files' after the
// journal was whole puts the old records back, and the game was not saved.
TEST_F(SaveNote, AFailedFlushSaysWhatFailedAndTheNextLoadAgrees) {
    EXPECT_TRUE(save(hero(), startingItems()).empty()); // the journal is there
    struct Case {
        const char* fails;
        const char* message;
    } cases[] = {
        {journalFile, "The game could not be saved: the save's note cannot be flushed: "
                      "Input/output error."},
        {"player.dat", "The game could not be saved: player.dat cannot be flushed: Input/output "
                       "error."},
        {"items.dat", "The game could not be saved: items.dat cannot be flushed: Input/output "
                      "error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fails);
        static ino_t failing = 0;
        static int failures = 0;
        struct stat st {};
        ASSERT_EQ(::stat(c.fails, &st), 0);
        failing = st.st_ino;
        failures = 0;
        disk.flushData = [](int fd) {
            struct stat of {};
            if (::fstat(fd, &of) == 0 && of.st_ino == failing && failures++ == 0) {
                errno = EIO;
                return -1;
            }
            return ::fdatasync(fd);
        };
        const auto said = save(veteran(), fullPack());
        disk = systemDisk;
        EXPECT_EQ(said, std::vector<std::string>{c.message});
        expectTheSaveIs(hero(), startingItems());
        EXPECT_TRUE(journalIs(true));
    }
}

// The disk fills up after the journal is whole, and nothing can be put
// back: the message says the next load will finish the save, and it does.
// A second name of player.dat sees the same bytes.
TEST_F(SaveNote, AFileThatFailsAfterTheJournalIsFinishedByTheNextLoad) {
    fs::create_hard_link("player.dat", "hero-copy.dat");
    EXPECT_TRUE(save(hero(), startingItems()).empty());
    for (std::size_t room : {journalSize, journalSize + 10, journalSize + playerRecordSize}) {
        SCOPED_TRACE(room);
        const char* file = room < journalSize + playerRecordSize ? "player.dat" : "items.dat";
        std::vector<std::string> said;
        {
            DiskFillsUp full(room);
            said = save(veteran(), fullPack());
        }
        EXPECT_EQ(said,
                  std::vector<std::string>{"The game was saved only in part: " + std::string(file) +
                                           ": No space left on device. The next load "
                                           "will finish the save."});
        expectTheSaveIs(veteran(), fullPack());
        EXPECT_EQ(readFile("hero-copy.dat"), readFile("player.dat"));
        EXPECT_TRUE(save(hero(), startingItems()).empty());
    }
}

TEST_F(SaveNote, ALinkToAFileNotMadeYetIsTheSameFileToSaveAndLoad) {
    fs::remove("player.dat");
    fs::remove("items.dat");
    fs::create_directory("saves");
    fs::create_symlink("saves/hero.rec", "player.dat");
    Session first;
    LoadGame_Click(first.game);
    EXPECT_EQ(first.host.messages, std::vector<std::string>{"There is no saved game to load."});
    // The load made the file where the link leads, as a save does.
    EXPECT_TRUE(fs::is_symlink("player.dat"));
    EXPECT_TRUE(fs::is_regular_file("saves/hero.rec"));
    EXPECT_EQ(readFile("saves/hero.rec"), "");

    fs::remove("saves/hero.rec");
    Session s;
    s.game.player = veteran();
    s.game.items = fullPack();
    SaveGame_Click(s.game);
    EXPECT_TRUE(s.host.messages.empty());
    EXPECT_EQ(readFile("saves/hero.rec"), veteranRecord);
    Loaded back = load();
    EXPECT_EQ(back.player, veteran());
}

// Two copies of the game, each saving its own hero into the same folder
// over and over: neither fails, neither takes the other's files, and what
// is left is one save or the other, whole.
TEST_F(SaveNote, TwoGamesSavingIntoOneFolder) {
    writeFile(".player.dat.backup", heroBytes);
    writeFile(".items.dat.v2copy", itemBytes);
    auto before = snapshot();
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const Player heroes[] = {veteran(), hero()};
    const Items packs[] = {fullPack(), startingItems()};
    pid_t games[2];
    for (int i = 0; i < 2; ++i) {
        games[i] = ::fork();
        ASSERT_GE(games[i], 0);
        if (games[i] == 0) {
            ::close(go[1]);
            char c;
            (void)!::read(go[0], &c, 1); // both start at once
            Session s;
            s.game.player = heroes[i];
            s.game.items = packs[i];
            for (int k = 0; k < 150 && s.host.messages.empty(); ++k)
                SaveGame_Click(s.game);
            ::_exit(s.host.messages.empty() ? 0 : 1);
        }
    }
    ::close(go[0]);
    ::close(go[1]);
    for (pid_t g : games) {
        int status = 0;
        ASSERT_EQ(::waitpid(g, &status, 0), g);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
    }
    Loaded back = load();
    bool first = back.player == heroes[0] && back.items == packs[0];
    bool second = back.player == heroes[1] && back.items == packs[1];
    EXPECT_TRUE(first || second);
    auto after = snapshot();
    after.erase("player.dat");
    after.erase("items.dat");
    after.erase(journalFile);
    before.erase("player.dat");
    before.erase("items.dat");
    EXPECT_EQ(after, before);
}

long residentPeakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:"))
            return std::stol(line.substr(6));
    return -1;
}

// Later records are never read or copied: a long file costs no more memory
// to save than a short one.
TEST_F(SaveNote, ALongFileIsSavedInLittleMemory) {
    const off_t later = 64 << 20;
    {
        std::ofstream("player.dat", std::ios::binary) << heroBytes;
        ASSERT_EQ(::truncate("player.dat", playerRecordSize + later - 3), 0);
        std::ofstream("player.dat", std::ios::binary | std::ios::app) << "end";
    }
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long peak = residentPeakKiB();
        Session s;
        s.game.player = veteran();
        s.game.items = fullPack();
        SaveGame_Click(s.game);
        long grown = residentPeakKiB() - peak;
        ::_exit(!s.host.messages.empty() ? 100 : static_cast<int>(std::min(grown / 1024, 99L)));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 100) << "the save failed";
    EXPECT_LT(WEXITSTATUS(status), 8) << "MiB more memory to save a 64 MiB file";
    EXPECT_EQ(fs::file_size("player.dat"), playerRecordSize + static_cast<std::size_t>(later));
    std::string bytes = readFile("player.dat");
    EXPECT_EQ(bytes.substr(0, playerRecordSize), veteranRecord);
    EXPECT_TRUE(bytes.ends_with("end"));
    EXPECT_EQ(bytes.find_first_not_of('\0', playerRecordSize), bytes.size() - 3);
}

} // namespace
} // namespace tarvokia
