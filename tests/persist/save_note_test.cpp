// SPDX-License-Identifier: GPL-3.0-or-later
// The note that makes the two files one save, two games saving into one
// folder, and saves of files much longer than their record.
#include "filling_disk.h"
#include "persist/records.h"
#include "persist/savefiles.h"
#include "persist/saveload.h"
#include "persist/savenote.h"
#include "save_folder.h"
#include "saved_games.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvokia {
namespace {

using namespace test;

class SaveNote : public SaveBeforeFolder {
  protected:
    // The whole note of a save of the veteran that was cut short.
    void SetUp() override {
        SaveBeforeFolder::SetUp();
        note = saveNoteBytes({veteranRecord, fullPackRecord});
    }

    // Loads as the next start of the game would.
    struct Loaded {
        Player player;
        Items items;
    };
    Loaded load() {
        Session s;
        LoadGame_Click(s.game);
        EXPECT_TRUE(s.host.messages.empty()) << s.host.messages[0];
        return {s.game.player, s.game.items};
    }

    // The next load gives this save, the files hold it with their later
    // records, and no note is left (a folder that takes no change keeps
    // it, empty).
    void expectTheSaveIs(const Player& p, const Items& it) {
        Loaded back = load();
        EXPECT_EQ(back.player, p);
        EXPECT_EQ(back.items, it);
        expectTheFilesHold(p, it);
        EXPECT_EQ(readFile(saveNoteFile), "");
    }

    std::string note;
};

TEST_F(SaveNote, AWholeNoteIsFinishedByTheNextLoad) {
    writeFile(saveNoteFile, note);
    expectTheSaveIs(veteran(), fullPack());
    EXPECT_EQ(snapshot().size(), 2u);
}

TEST_F(SaveNote, ATornNoteIsDroppedAndTheSaveBeforeStands) {
    std::vector<std::pair<std::string, std::string>> torn;
    for (std::size_t size = 0; size < note.size(); ++size)
        torn.emplace_back("cut to " + std::to_string(size) + " bytes", note.substr(0, size));
    for (std::size_t at = 0; at < note.size(); ++at) {
        std::string changed = note;
        changed[at] = static_cast<char>(changed[at] ^ 0x20);
        torn.emplace_back("byte " + std::to_string(at) + " changed", changed);
    }
    torn.emplace_back("a byte too many", note + '\0');
    for (const auto& [what, bytes] : torn) {
        SCOPED_TRACE(what);
        writeFile(saveNoteFile, bytes);
        expectTheSaveIs(hero(), startingItems());
    }
}

// A save goes over the note of an earlier one that was cut short, also
// in a folder that takes no new file, where it cannot write a note of its
// own: that earlier save must never come back.
TEST_F(SaveNote, ASaveGoesOverTheNoteOfAnEarlierOne) {
    for (bool folderTakesFiles : {true, false}) {
        SCOPED_TRACE(folderTakesFiles ? "a folder that takes new files" : "a read-only folder");
        fs::permissions(".", fs::perms::owner_all, fs::perm_options::add);
        writeFile(saveNoteFile, note);
        if (!folderTakesFiles)
            fs::permissions(".", fs::perms(0555));
        Session s;
        s.game.player = hero();
        s.game.player.name = "Bo";
        s.game.items = startingItems();
        SaveGame_Click(s.game);
        ASSERT_TRUE(s.host.messages.empty());
        expectTheSaveIs(s.game.player, s.game.items);
    }
}

TEST_F(SaveNote, AFileThatFailsAfterTheNoteLeavesOneSave) {
    // Both files are written in place, after the note, a second name of
    // player.dat too; a disk that fills up there fails the save part-way.
    fs::create_hard_link("player.dat", "hero-copy.dat");
    const std::size_t noteSize = saveNoteBytes({.hero = veteranRecord,
                                                .items = fullPackRecord,
                                                .journal = true,
                                                .oldHero = heroBytes,
                                                .oldItems = itemBytes})
                                     .size();
    struct Case {
        std::size_t room;
        std::string message;
        Player player;
        Items items;
    } cases[] = {
        // Nothing changed yet: the save before stands, note and all gone.
        {noteSize, "The game could not be saved: player.dat: No space left on device.", hero(),
         startingItems()},
        // player.dat is new in part: the note stays, and the load finishes.
        {noteSize + 10, "The game could not be saved: player.dat: No space left on device.",
         veteran(), fullPack()},
        // player.dat is new already.
        {noteSize + playerRecordSize,
         "The game could not be saved: items.dat: No space left on device.", veteran(), fullPack()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        writeSaveBefore();
        Session s;
        s.game.player = veteran();
        s.game.items = fullPack();
        {
            DiskFillsUp full(c.room);
            SaveGame_Click(s.game);
        }
        EXPECT_EQ(s.host.messages, std::vector<std::string>{c.message});
        expectTheSaveIs(c.player, c.items);
        EXPECT_EQ(readFile("hero-copy.dat"), readFile("player.dat"));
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
