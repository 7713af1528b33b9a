// SPDX-License-Identifier: GPL-3.0-or-later
#include "persist/saveload.h"

#include "filling_disk.h"
#include "persist/journal.h"
#include "persist/records.h"
#include "persist/savefiles.h"
#include "play/newgame.h"
#include "save_folder.h"
#include "saved_games.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tarvokia {
namespace {

using namespace test;

// Fails the test if the name had to be cut to fit, because a player saved with a shortened name
// would not compare equal to the one loaded back.
std::string recordOf(const Player& p) {
    PlayerBytes b = encodePlayer(p);
    EXPECT_FALSE(b.nameCut);
    return b.bytes;
}

// The mask drops the file type from st_mode and keeps the permission bits with setuid, setgid and
// sticky. stat follows links, so for a link this is the mode of the file it leads to.
mode_t modeOf(const fs::path& p) {
    struct stat st;
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// The veteran's game, which a refusal leaves as it was.
struct VeteranSession : Session {
    // Sets the player and items alone. The battle and world state keep what Session gives them,
    // unlike the fixture's own game, which SetUp fills further.
    VeteranSession() {
        game.player = veteran();
        game.items = fullPack();
    }
};

class SaveLoad : public SaveFolder {
  protected:
    // A game in progress: a battle going on against a monster, poisoned,
    // somewhere in the world.
    void SetUp() override {
        // This override hides the base class's set-up, so it has to be called by hand, and before
        // anything else here.
        SaveFolder::SetUp();
        Game& g = s.game;
        g.player = veteran();
        g.items = fullPack();
        g.monster.monname = "Red Slime";
        g.monster.monhp = 12;
        g.vars.mapy = 3;
        g.vars.mapx = 5;
        g.vars.inbattle = 1;
        g.vars.turn = 2;
        g.vars.poison = 1;
        g.screen.Frame4 = true;
        g.screen.Label5 = "123";
    }

    // Writes the files of a saved game, with bytes after record 1.
    void writeSavedGame(const Player& p, const Items& it) {
        // The text after each record stands for data the save must not touch. Tests that compare
        // whole files after a save expect these same tails back.
        writeFile("player.dat", recordOf(p) + "second hero");
        writeFile("items.dat", encodeItems(it) + "second pack");
    }

    // Runs `check` in a folder of its own for one case, which holds the
    // saved game of the new-game hero as `setup` leaves it; the folder is
    // made writable again after.
    void inCaseFolder(const char* what, const std::function<void()>& setup,
                      const std::function<void()>& check) {
        // The case's name serves twice, as the trace printed with a failure and as the folder's
        // name. It must therefore be a valid file name and differ from the others used in the same
        // test.
        SCOPED_TRACE(what);
        fs::create_directory(what);
        fs::current_path(what);
        writeSavedGame(hero(), startingItems());
        // Runs after the two files are written, so a case can remove, replace or lock them. A
        // failed ASSERT inside the callback returns from the callback alone, so the clean-up below
        // still runs.
        setup();
        check();
        // Cases may leave the folder at 0555, in which nothing can be removed. The owner's rights
        // are added back while the folder is still the current one.
        fs::permissions(".", fs::perms::owner_all, fs::perm_options::add);
        fs::current_path(dir);
    }

    void expectGameIs(const Player& p, const Items& it) {
        EXPECT_EQ(s.game.player, p);
        EXPECT_EQ(s.game.items, it);
    }

    Session s;
};

// The expected bytes are written out by hand instead of coming from encodePlayer, so a change in
// the encoding itself fails here. The hero's record is 30 bytes: 18 of numbers, a two-byte name
// count, four letters, and six more bytes.
TEST_F(SaveLoad, NewGameNamedHeroSavesTheExampleBytes) {
    defaultshit(s.game);
    s.game.player.name = "Hero";
    Player before = s.game.player;
    SaveGame_Click(s.game);
    EXPECT_TRUE(s.host.messages.empty());
    EXPECT_EQ(readFile("player.dat"), heroBytes);
    EXPECT_EQ(readFile("items.dat"), itemBytes);
    // Saving must leave the game's own player as it was.
    EXPECT_EQ(s.game.player, before);
}

// A load replaces the player and the items and nothing else. The test changes both those and the
// world after saving, then checks that the first go back and the second stay changed.
TEST_F(SaveLoad, LoadBringsBackTheHeroAndItemsOnly) {
    SaveGame_Click(s.game);
    ASSERT_TRUE(s.host.messages.empty());

    // Every field changes, and the world moves on.
    Game& g = s.game;
    g.player = hero();
    g.player.name = "Bo";
    g.player.spare = 1;
    g.player.nextexp = 7;
    g.items = startingItems();
    // fullPack never sets this to 9, so a load that skipped the last items would be noticed.
    g.items.spareitem = 9;
    g.monster.monhp = 3;
    g.vars.mapx = 8;
    g.vars.turn = 1;
    g.vars.poison = 0;
    g.screen.Label5 = "40";
    // A copy taken after the changes, so the comparison below is with the monster as it stood just
    // before the load, with monhp 3 and not the 12 of the save.
    Monster monster = g.monster;

    LoadGame_Click(g);
    EXPECT_TRUE(s.host.messages.empty());
    expectGameIs(veteran(), fullPack());
    EXPECT_EQ(g.monster, monster);
    EXPECT_EQ(g.vars.mapx, 8);
    EXPECT_EQ(g.vars.mapy, 3);
    EXPECT_EQ(g.vars.inbattle, 1);
    EXPECT_EQ(g.vars.turn, 1);
    EXPECT_EQ(g.vars.poison, 0);
    EXPECT_TRUE(g.screen.Frame4);
    EXPECT_EQ(g.screen.Label5, "40");

    // A second load from the same save changes nothing more.
    LoadGame_Click(g);
    EXPECT_TRUE(s.host.messages.empty());
    expectGameIs(veteran(), fullPack());
}

// The name and sparetext share four bytes of the 30-byte record, since the other fields and the
// two counts take 26. One byte of sparetext therefore leaves three for the name, and the message
// must give that smaller limit.
TEST_F(SaveLoad, ALoadedSparetextIsKeptAndShortensTheName) {
    // A file from elsewhere: name "Ann", sparetext one byte (e acute).
    std::string rec = recordOf(hero());
    // Replaces the last 12 bytes with as many: count 3 and "Ann", a two-byte number, count 1 and
    // 0xE9, and a last two-byte number. 2+3+2+2+1+2 is 12, so the record stays 30 bytes long.
    rec.replace(18, 12,
                bytesOf({0x03, 0x00, 'A', 'n', 'n', 0x64, 0x00, 0x01, 0x00, 0xE9, 0x1E, 0x00}));
    writeFile("player.dat", rec);
    writeFile("items.dat", itemBytes);
    LoadGame_Click(s.game);
    ASSERT_TRUE(s.host.messages.empty());
    EXPECT_EQ(s.game.player.name, "Ann");
    // One byte in the file becomes one letter in the game, where the same letter takes two bytes
    // of UTF-8. Lengths in the record are thus not lengths of the game's strings.
    EXPECT_EQ(s.game.player.sparetext, "\u00E9");

    s.game.player.name = "Hero";
    SaveGame_Click(s.game);
    EXPECT_EQ(s.host.messages,
              std::vector<std::string>{"The saved game keeps the name as \"Her\": a saved name "
                                       "holds at most 3 letters."});
    EXPECT_EQ(readFile("player.dat").substr(18, 12),
              bytesOf({0x03, 0x00, 'H', 'e', 'r', 0x64, 0x00, 0x01, 0x00, 0xE9, 0x1E, 0x00}));
    // The cut is made in the saved bytes alone; the running game keeps all four letters.
    EXPECT_EQ(s.game.player.name, "Hero");

    s.host.messages.clear();
    // Two letters and one byte of sparetext fit with a byte to spare, so no message is due. The
    // fields now end at byte 29, which is why 11 bytes are compared below and the unused last one
    // is left out.
    s.game.player.name = "Bo";
    SaveGame_Click(s.game);
    EXPECT_TRUE(s.host.messages.empty());
    EXPECT_EQ(readFile("player.dat").substr(18, 11),
              bytesOf({0x02, 0x00, 'B', 'o', 0x64, 0x00, 0x01, 0x00, 0xE9, 0x1E, 0x00}));
    // Cleared so that the load has to bring the text back from the file; otherwise the check below
    // would pass on the old value.
    s.game.player.sparetext = "";
    LoadGame_Click(s.game);
    EXPECT_TRUE(s.host.messages.empty());
    EXPECT_EQ(s.game.player.name, "Bo");
    EXPECT_EQ(s.game.player.sparetext, "\u00E9");
}

// A name longer than a saved game holds, entered at New Game: every save
// goes through with the first letters, the first one after the name was
// entered says so once, and a letter the code page lacks is saved as "?".
// A name entered again is told again.
TEST_F(SaveLoad, ALongNameIsSavedCutShortAndToldOnce) {
    const std::string told =
        "The saved game keeps the name as \"Arag\": a saved name holds at most 4 letters.";
    // Each New Game takes the next answer in order: the first is used just below, the other three
    // by the loop over the cases. A case added there needs an answer here at the same place.
    s.host.answers = {"Aragorn", "Aragorn", "Bo", "\u0141ukasz"};
    newgame_Click(s.game);
    for (int save = 0; save < 3; ++save) {
        SaveGame_Click(s.game);
        // The messages are not cleared between these saves, so a list that still holds a single
        // entry after the third save shows that the second and third said nothing.
        EXPECT_EQ(s.host.messages, std::vector<std::string>{told}) << "save " << save;
    }
    EXPECT_EQ(s.game.player.name, "Aragorn"); // the game keeps the whole name
    Session back;
    LoadGame_Click(back.game);
    EXPECT_TRUE(back.host.messages.empty());
    EXPECT_EQ(back.game.player.name, "Arag");

    // The last case counts letters, not bytes: the first letter of the name takes two bytes of
    // UTF-8 but one "?" in the file, so four letters give "?uka". The second "Aragorn" shows that
    // entering the same name again brings the message back.
    struct Next {
        const char* said; // empty: nothing
        const char* saved;
    } next[] = {
        {"The saved game keeps the name as \"Arag\": a saved name holds at most 4 letters.",
         "Arag"},
        {"", "Bo"},
        {"The saved game keeps the name as \"?uka\": a saved name holds at most 4 letters.",
         "?uka"},
    };
    for (const Next& n : next) {
        SCOPED_TRACE(n.saved);
        s.host.messages.clear();
        newgame_Click(s.game);
        SaveGame_Click(s.game);
        // The second save shows that the message comes once for each name entered, and that a name
        // that fits brings none.
        SaveGame_Click(s.game);
        EXPECT_EQ(s.host.messages,
                  *n.said ? std::vector<std::string>{n.said} : std::vector<std::string>{});
        Session l;
        LoadGame_Click(l.game);
        EXPECT_EQ(l.game.player.name, n.saved);
    }
}

// The second save finds the files the first one made and must write over record 1, not add another
// after it.
TEST_F(SaveLoad, SavingTwiceFromNoFilesKeepsOneRecordEach) {
    SaveGame_Click(s.game);
    saveTheNewGameHero(s);
    // Nothing else is left in the folder but the save's journal, done.
    auto files = snapshot();
    // Stops here on a wrong count: the two save files and the journal make three, so any temporary
    // file left behind would show.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_TRUE(files.contains("items.dat"));
    EXPECT_TRUE(files.contains("player.dat"));
    EXPECT_TRUE(journalIs(true));
}

TEST_F(SaveLoad, LaterBytesOfTheFilesAreKept) {
    // The space after \x03 matters: a hex escape takes in every hex digit that follows, so a
    // letter from a to f there would become part of it.
    const std::string morePlayer = "\x01\x02\x03 a second record and then some";
    const std::string moreItems(40, '\xEE');
    writeFile("player.dat", heroBytes + morePlayer);
    writeFile("items.dat", itemBytes + moreItems);
    SaveGame_Click(s.game);
    EXPECT_TRUE(s.host.messages.empty());
    EXPECT_EQ(readFile("player.dat"), recordOf(veteran()) + morePlayer);
    EXPECT_EQ(readFile("items.dat"), encodeItems(fullPack()) + moreItems);

    // Files shorter than a record are made whole.
    writeFile("player.dat", "abc");
    writeFile("items.dat", "x");
    SaveGame_Click(s.game);
    EXPECT_EQ(readFile("player.dat"), recordOf(veteran()));
    EXPECT_EQ(readFile("items.dat"), encodeItems(fullPack()));
}

TEST_F(SaveLoad, FilesKeepTheirPermissions) {
    writeSavedGame(hero(), startingItems());
    // The two modes differ from each other, so a save that mixed them up or gave both files one
    // default would fail.
    fs::permissions("player.dat", fs::perms(0640));
    fs::permissions("items.dat", fs::perms(0604));
    SaveGame_Click(s.game);
    EXPECT_TRUE(s.host.messages.empty());
    EXPECT_EQ(modeOf("player.dat"), 0640u);
    EXPECT_EQ(modeOf("items.dat"), 0604u);

    // New files get what the user's file mask allows.
    fs::create_directory("fresh");
    fs::current_path("fresh");
    // The mask belongs to the whole process, so it is put back right after the save. With 027
    // taken out, 0666 becomes 0640, the mode expected of both new files.
    mode_t old = ::umask(027);
    SaveGame_Click(s.game);
    ::umask(old);
    EXPECT_TRUE(s.host.messages.empty());
    EXPECT_EQ(modeOf("player.dat"), 0640u);
    EXPECT_EQ(modeOf("items.dat"), 0640u);
}

// A save must write through a link and not put a new file in its place, so both names are still
// links afterwards. One link leads to a file with a tail to keep, the other to a file that the
// save has to create.
TEST_F(SaveLoad, LinkedFilesAreSavedWhereTheLinksLead) {
    fs::create_directory("saves");
    writeFile("saves/hero.rec", heroBytes + "tail");
    fs::create_symlink("saves/hero.rec", "player.dat");
    fs::create_symlink("saves/pack.rec", "items.dat"); // not there yet
    SaveGame_Click(s.game);
    EXPECT_TRUE(s.host.messages.empty());
    EXPECT_TRUE(fs::is_symlink("player.dat"));
    EXPECT_TRUE(fs::is_symlink("items.dat"));
    EXPECT_EQ(readFile("saves/hero.rec"), recordOf(veteran()) + "tail");
    EXPECT_EQ(readFile("saves/pack.rec"), encodeItems(fullPack()));

    s.game.player = hero();
    s.game.items = startingItems();
    LoadGame_Click(s.game);
    EXPECT_TRUE(s.host.messages.empty());
    expectGameIs(veteran(), fullPack());
}

// Every case must be refused before a byte of either file changes, even when only the second file
// is at fault. The cases rest on permission bits, which do not hold back a process run as root.
TEST_F(SaveLoad, ASaveThatCannotBeMadeChangesNothing) {
    const std::string denied = "Permission denied";
    struct Case {
        const char* what;
        std::function<void()> setup;
        std::function<void(Game&)> change;
        std::string message;
    } cases[] = {
        {"read-only player.dat",
         [] { fs::permissions("player.dat", fs::perms(0444)); },
         {},
         "The game could not be saved: player.dat: " + denied + "."},
        {"read-only items.dat",
         [] { fs::permissions("items.dat", fs::perms(0444)); },
         {},
         "The game could not be saved: items.dat: " + denied + "."},
        {"unreadable items.dat",
         [] { fs::permissions("items.dat", fs::perms(0200)); },
         {},
         "The game could not be saved: items.dat: " + denied + "."},
        {"unwritable folder, no files",
         [] {
             // With both files gone and no new ones allowed, the message names player.dat, the
             // first of the two.
             fs::remove("player.dat");
             fs::remove("items.dat");
             fs::permissions(".", fs::perms(0555));
         },
         {},
         "The game could not be saved: player.dat: " + denied + "."},
        {"unwritable folder, no items.dat",
         [] {
             // Here player.dat could be written but items.dat cannot be made. The unchanged
             // snapshot shows that player.dat was not written first.
             fs::remove("items.dat");
             fs::permissions(".", fs::perms(0555));
         },
         {},
         "The game could not be saved: items.dat: " + denied + "."},
        {"unwritable folder with its journal, no items.dat",
         [] {
             fs::remove("items.dat");
             // A journal that is there and can be written takes the journal out of question, so
             // the refusal must come from items.dat.
             writeFile(journalFile, "");
             fs::permissions(journalFile, fs::perms(0600));
             fs::permissions(".", fs::perms(0555));
         },
         {},
         "The game could not be saved: items.dat: " + denied + "."},
    };
    for (const auto& c : cases)
        inCaseFolder(c.what, c.setup, [&] {
            VeteranSession run;
            if (c.change)
                c.change(run.game);
            Player player = run.game.player;
            // Taken after the case's set-up, so it holds the folder as the save finds it. The save
            // may not leave even a new journal behind.
            auto before = snapshot();

            SaveGame_Click(run.game);
            EXPECT_EQ(run.host.messages, std::vector<std::string>{c.message});
            EXPECT_EQ(snapshot(), before);
            EXPECT_EQ(run.game.player, player);
            EXPECT_EQ(run.game.items, fullPack());
        });
}

// Once a save has made the journal, a folder that takes no new file still
// takes every save in its files and the journal, all written in place.
TEST_F(SaveLoad, AnUnwritableFolderStillTakesASaveInItsFilesOnceItHasItsJournal) {
    {
        // This save has to come while the folder still takes new files, since it is the one that
        // creates the journal.
        Session first;
        first.game.player = hero();
        first.game.items = startingItems();
        SaveGame_Click(first.game);
        ASSERT_TRUE(first.host.messages.empty());
    }
    // Puts the new-game hero back with tails after the records, so the locked save is seen both to
    // replace record 1 and to keep what follows.
    writeSavedGame(hero(), startingItems());
    fs::permissions(".", fs::perms(0555));
    SaveGame_Click(s.game);
    EXPECT_TRUE(s.host.messages.empty());
    EXPECT_EQ(readFile("player.dat"), recordOf(veteran()) + "second hero");
    EXPECT_EQ(readFile("items.dat"), encodeItems(fullPack()) + "second pack");

    s.game.player = hero();
    LoadGame_Click(s.game);
    EXPECT_TRUE(s.host.messages.empty());
    expectGameIs(veteran(), fullPack());
}

// The disk fills up at each moment of a save: first the journal, then
// record 1 of each file. Until the journal is whole, the save before
// stands, and the folder is as it was but for a torn journal; after, the
// message says what failed, and that the next load will finish the save,
// as it does.
TEST_F(SaveLoad, ADiskThatFillsUpLosesNoSave) {
    const std::string noteFull =
        "The game could not be saved: the save's note cannot be written: No space left on device.";
    // Builds the message for a save that stops after the journal is whole. Such a save is not
    // lost, so the text differs from the plain refusal above.
    auto inPart = [](const char* file) {
        return "The game was saved only in part: " + std::string(file) +
               ": No space left on device. The next load will finish the save.";
    };
    for (bool filesThere : {true, false}) {
        const std::size_t note = journalSize;
        struct Case {
            // Bytes that can still be written. The journal takes journalSize, then player.dat 30
            // and items.dat 12. So note + 29 stops one byte short of the first record, note + 30
            // stops at the start of the second, and note + 41 one byte before its end.
            std::size_t room;
            std::string message;
            bool finished; // the next load gives the new save
        } cases[] = {{0, noteFull, false},
                     {1, noteFull, false},
                     {note - 1, noteFull, false},
                     {note, inPart("player.dat"), true},
                     {note + 1, inPart("player.dat"), true},
                     {note + 29, inPart("player.dat"), true},
                     {note + 30, inPart("items.dat"), true},
                     {note + 41, inPart("items.dat"), true}};
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.room) + (filesThere ? " bytes, files there" : " bytes"));
            fs::remove_all("player.dat");
            fs::remove_all("items.dat");
            // A journal left by the case before could be finished by this case's load, which would
            // then give the wrong save.
            fs::remove_all(journalFile);
            if (filesThere)
                writeSavedGame(hero(), startingItems());
            auto before = snapshot();
            VeteranSession run;
            {
                // Lives to the end of this block alone, so the load further down has room to
                // finish the save from the journal.
                DiskFillsUp full(c.room);
                SaveGame_Click(run.game);
            }
            EXPECT_EQ(run.host.messages, std::vector<std::string>{c.message});
            if (!c.finished) {
                auto now = snapshot();
                // A torn journal may be left, so it is taken out of both snapshots before they are
                // compared. With no files there at first, this also shows that no empty save file
                // was made.
                now.erase(journalFile);
                before.erase(journalFile);
                EXPECT_EQ(now, before);
                EXPECT_FALSE(journalIs(false));
            }
            expectGameIs(s.game.player, s.game.items); // untouched fixture game
            EXPECT_EQ(run.game.player, veteran());
            EXPECT_EQ(run.game.items, fullPack());
            // With no files and no whole journal there is nothing to load, so that pairing is
            // passed over. Otherwise the load gives the veteran if the journal was whole and the
            // new-game hero if not.
            if (filesThere || c.finished) {
                Session back;
                LoadGame_Click(back.game);
                EXPECT_TRUE(back.host.messages.empty());
                EXPECT_EQ(back.game.player, c.finished ? veteran() : hero());
                EXPECT_EQ(back.game.items, c.finished ? fullPack() : startingItems());
                EXPECT_FALSE(journalIs(false));
            }
        }
    }
    // With room enough, the same save goes through: the journal and the
    // two records.
    writeSavedGame(hero(), startingItems());
    // 42 is the 30 bytes of the player's record and the 12 of the items'. The tails need no room,
    // as they are already in the files.
    DiskFillsUp roomy(42 + journalSize);
    SaveGame_Click(s.game);
    EXPECT_TRUE(s.host.messages.empty());
    EXPECT_EQ(readFile("items.dat"), encodeItems(fullPack()) + "second pack");
}

// The save files are found from the current folder at the time of the click, not from where the
// session began: one session loads from both folders here.
TEST_F(SaveLoad, EachFolderHasItsOwnSavedGame) {
    fs::create_directory("first");
    fs::create_directory("second");
    fs::current_path("first");
    SaveGame_Click(s.game);

    fs::current_path(dir / "second");
    Session other;
    LoadGame_Click(other.game);
    EXPECT_EQ(other.host.messages, std::vector<std::string>{"There is no saved game to load."});
    // The failed load has made both files, empty. The save that follows therefore starts from
    // empty files and not from missing ones.
    EXPECT_EQ(readFile("player.dat"), "");
    EXPECT_EQ(readFile("items.dat"), "");
    other.host.messages.clear();
    saveTheNewGameHero(other);

    fs::current_path(dir / "first");
    LoadGame_Click(other.game);
    EXPECT_TRUE(other.host.messages.empty());
    EXPECT_EQ(other.game.player, veteran());
    EXPECT_EQ(other.game.items, fullPack());
    // Nothing may be written to the folder above the two.
    EXPECT_FALSE(fs::exists(dir / "player.dat"));
}

TEST_F(SaveLoad, ALoadThatCannotBeMadeChangesNothing) {
    const std::string player = recordOf(hero()), items = encodeItems(startingItems());
    std::string nameTooLong = player, negativeCount = player;
    // The name's count is at bytes 18 and 19, low byte first. A count of 5 needs 26 + 5 = 31
    // bytes, one more than the record has. Setting byte 19 to 0xFF turns 4 into 0xFF04, which is
    // -252 as a signed number.
    nameTooLong[18] = 5;
    negativeCount[19] = '\xFF';
    // No value means no file at all, as opposed to "", which is a file with nothing in it.
    const std::optional<std::string> missing;
    const std::string noGame = "There is no saved game to load.";
    const std::string playerDamaged = "The saved game could not be loaded: player.dat is damaged.";
    const std::string itemsDamaged = "The saved game could not be loaded: items.dat is damaged.";
    const std::string playerMissing = "The saved game could not be loaded: player.dat is missing.";
    const std::string itemsMissing = "The saved game could not be loaded: items.dat is missing.";
    // An empty file counts as a missing one. If player.dat is missing or empty, the answer is "no
    // saved game" when items.dat is too, and "player.dat is missing" otherwise, even if items.dat
    // is short. When both are damaged, player.dat is named. The lengths 29 and 11 are each one
    // byte short of a record.
    struct Case {
        const char* what;
        std::optional<std::string> player, items;
        std::string message;
    } cases[] = {
        {"both missing", missing, missing, noGame},
        {"both empty", "", "", noGame},
        {"one missing, one empty", missing, "", noGame},
        {"no player.dat", missing, items, playerMissing},
        {"no items.dat", player, missing, itemsMissing},
        {"no player.dat, items.dat short", missing, items.substr(0, 3), playerMissing},
        {"empty player.dat, no items.dat", "", missing, noGame},
        // As the load of a missing one leaves it.
        {"empty items.dat", player, "", itemsMissing},
        {"empty player.dat", "", items, playerMissing},
        {"short player.dat", player.substr(0, 29), items, playerDamaged},
        {"name past the record", nameTooLong, items, playerDamaged},
        {"negative name count", negativeCount, items, playerDamaged},
        {"short items.dat", player, items.substr(0, 11), itemsDamaged},
        {"both damaged", player.substr(0, 1), items.substr(0, 1), playerDamaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove("player.dat");
        fs::remove("items.dat");
        if (c.player)
            writeFile("player.dat", *c.player);
        if (c.items)
            writeFile("items.dat", *c.items);
        VeteranSession run;
        LoadGame_Click(run.game);
        EXPECT_EQ(run.host.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(run.game.player, veteran());
        EXPECT_EQ(run.game.items, fullPack());
        // Missing files are made, empty; the others are as they were.
        EXPECT_EQ(readFile("player.dat"), c.player.value_or(""));
        EXPECT_EQ(readFile("items.dat"), c.items.value_or(""));
        // The text read back is "" for a file just made, so these lines check separately that it
        // exists and is a regular file.
        EXPECT_TRUE(fs::is_regular_file("player.dat"));
        EXPECT_TRUE(fs::is_regular_file("items.dat"));
    }
}

TEST_F(SaveLoad, FilesThatCannotBeReadChangeNothing) {
    struct Case {
        const char* what;
        std::function<void()> setup;
        std::string message;
    } cases[] = {
        {"unreadable player.dat", [] { fs::permissions("player.dat", fs::perms(0200)); },
         "The saved game could not be loaded: player.dat: Permission denied."},
        {"unwritable folder, no files",
         [] {
             // The load cannot make the missing files here, yet it reports that there is no saved
             // game and not the failure to create them.
             fs::remove("player.dat");
             fs::remove("items.dat");
             fs::permissions(".", fs::perms(0555));
         },
         "There is no saved game to load."},
    };
    for (const auto& c : cases)
        inCaseFolder(c.what, c.setup, [&] {
            auto before = snapshot();
            VeteranSession run;
            LoadGame_Click(run.game);
            EXPECT_EQ(run.host.messages, std::vector<std::string>{c.message});
            EXPECT_EQ(run.game.player, veteran());
            EXPECT_EQ(run.game.items, fullPack());
            EXPECT_EQ(snapshot(), before);
        });
}

// Something that is no save file where a save file should be: the save
// and the load each refuse with one message, and change nothing (a load
// still makes a save file that is missing, empty).
TEST_F(SaveLoad, WhatIsInTheWayRefusesSaveAndLoad) {
    const std::string cannotSave = "The game could not be saved: ",
                      cannotLoad = "The saved game could not be loaded: ";
    struct Case {
        const char* what;
        std::function<void()> setup;
        std::string reason; // the same for the save and the load
    } cases[] = {
        {"a folder named items.dat",
         [] {
             fs::remove("items.dat");
             fs::create_directory("items.dat");
         },
         "items.dat: Is a directory."},
        {"a folder named items.dat, no player.dat",
         [] {
             // The save must find the folder in the way before it creates player.dat, or the first
             // snapshot comparison fails. The load, in contrast, may create it empty.
             fs::remove("player.dat");
             fs::remove("items.dat");
             fs::create_directory("items.dat");
         },
         "items.dat: Is a directory."},
        {"a folder named player.dat",
         [] {
             fs::remove("player.dat");
             fs::create_directory("player.dat");
         },
         "player.dat: Is a directory."},
        {"a pipe named player.dat",
         [] {
             fs::remove("player.dat");
             // Opening a pipe can wait until something opens its other end, so a save or load that
             // simply opened this one could hang the test instead of refusing.
             ASSERT_EQ(::mkfifo("player.dat", 0644), 0);
         },
         "player.dat: Not a regular file."},
        {"a pipe named items.dat",
         [] {
             fs::remove("items.dat");
             ASSERT_EQ(::mkfifo("items.dat", 0644), 0);
         },
         "items.dat: Not a regular file."},
        {"a link that leads to itself",
         [] {
             fs::remove("player.dat");
             fs::create_symlink("player.dat", "player.dat");
         },
         "player.dat: Too many levels of symbolic links."},
        {"a socket named player.dat",
         [] {
             fs::remove("player.dat");
             int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un at{};
             at.sun_family = AF_UNIX;
             // The short relative name fits sun_path, which holds only about a hundred bytes; a
             // full path to the test's folder might not. The socket's file stays in the folder
             // after the descriptor is closed.
             std::strcpy(at.sun_path, "player.dat");
             ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
             ::close(fd);
         },
         "player.dat: Not a regular file."},
        {"a link to a device named items.dat",
         [] {
             fs::remove("items.dat");
             // The link is followed and what it leads to is judged. Writes to /dev/null succeed
             // and keep nothing, so a save accepted here would be lost without a word.
             fs::create_symlink("/dev/null", "items.dat");
         },
         "items.dat: Not a regular file."},
    };
    for (const auto& c : cases)
        inCaseFolder(c.what, c.setup, [&] {
            auto before = snapshot();
            VeteranSession run;
            SaveGame_Click(run.game);
            EXPECT_EQ(run.host.messages, std::vector<std::string>{cannotSave + c.reason});
            EXPECT_EQ(snapshot(), before);

            run.host.messages.clear();
            LoadGame_Click(run.game);
            EXPECT_EQ(run.host.messages, std::vector<std::string>{cannotLoad + c.reason});
            auto after = snapshot();
            for (const char* f : {"player.dat", "items.dat"}) {
                // Snapshot entries are named from the fixture's folder, not the current one, so
                // the case's folder comes before the file's name.
                const std::string entry = std::string(c.what) + "/" + f;
                // Forgives only a save file that was not there before and is now empty. A changed
                // file, or any other new entry, still fails the comparison below.
                if (!before.contains(entry) && after.contains(entry)) {
                    EXPECT_EQ(readFile(f), "") << f;
                    after.erase(entry);
                }
            }
            EXPECT_EQ(after, before);
            EXPECT_EQ(run.game.player, veteran());
            EXPECT_EQ(run.game.items, fullPack());
        });
}

// A load may create missing files, but it must not ask for write permission on those that are
// there. The tails after the records are no hindrance to it either.
TEST_F(SaveLoad, ReadOnlyFilesStillLoad) {
    writeSavedGame(hero(), startingItems());
    fs::permissions("player.dat", fs::perms(0444));
    fs::permissions("items.dat", fs::perms(0444));
    LoadGame_Click(s.game);
    EXPECT_TRUE(s.host.messages.empty());
    expectGameIs(hero(), startingItems());
}

} // namespace
} // namespace tarvokia
