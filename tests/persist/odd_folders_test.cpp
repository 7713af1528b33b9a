// SPDX-License-Identifier: GPL-3.0-or-later
// What others can do to the save folder while the game runs: hold its lock,
// leave a huge file with holes, make the folder take no new file, cut a
// save of an earlier version short between its renames. Nothing may keep the window waiting for
// more than a moment, and every load gives one whole save.
#include "persist/earlierleftovers.h"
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
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvokia {
namespace {

using namespace test;
using Clock = std::chrono::steady_clock;

class OddFolder : public SaveBeforeFolder {
  protected:
    // A save of the veteran; its messages.
    static std::vector<std::string> saveVeteran() { return save(veteran(), fullPack()); }
};

// Another user, who may only read the save folder, holds its lock (as
// `flock -s FOLDER sleep 30` does). The save and the load each give up
// after a moment with one message, and change nothing; once the lock is let
// go, both work again. The holder lets go by itself after a few seconds, so
// a game that waits for it can be seen to wait.
TEST_F(OddFolder, AnotherUsersLockKeepsTheGameWaitingAMomentAtMost) {
    fs::permissions(".", fs::perms(0755));
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::close(ready[0]);
        ::close(done[1]);
        bool ok = true;
        if (::getuid() == 0)
            ok = ::seteuid(0) == 0 && ::setresgid(1234, 1234, 1234) == 0 &&
                 ::setresuid(1234, 1234, 1234) == 0;
        int d = ::open(".", O_RDONLY | O_DIRECTORY);
        ok = ok && d >= 0 && ::flock(d, LOCK_SH) == 0;
        (void)!::write(ready[1], ok ? "y" : "n", 1);
        pollfd p{done[0], POLLIN, 0};
        ::poll(&p, 1, 6000);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y') << "the other user could not take the lock";

    auto before = snapshot();
    struct Case {
        const char* what;
        std::function<std::vector<std::string>()> run;
        std::string message;
    } cases[] = {
        {"save", saveVeteran,
         "The game could not be saved: another program is using the saved game's folder."},
        {"load", [] { return load().messages; },
         "The saved game could not be loaded: another program is using the saved game's "
         "folder."},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        auto t0 = Clock::now();
        auto messages = k.run();
        auto waited = std::chrono::duration<double>(Clock::now() - t0).count();
        EXPECT_EQ(messages, std::vector<std::string>{k.message});
        EXPECT_GE(waited, 1.5);
        EXPECT_LT(waited, 3.0);
        EXPECT_EQ(snapshot(), before);
    }
    ::close(done[1]);
    ::close(ready[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(saveVeteran().empty());
    expectTheSaveIs(veteran(), fullPack());
}

// A file system of 64 MiB of its own, for the length of a test, where the
// superuser can mount one; empty where not.
struct SmallDisk {
    explicit SmallDisk(const fs::path& at) : where(at) {
        if (::getuid() != 0)
            return;
        fs::create_directory(at);
        bool ok = ::seteuid(0) == 0;
        ok = ok && ::unshare(CLONE_NEWNS) == 0 &&
             ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
             ::mount("tarvokia-small", at.c_str(), "tmpfs", 0, "size=64m,mode=0777") == 0;
        mounted = ok;
        if (::seteuid(65534) != 0)
            mounted = false;
    }
    ~SmallDisk() {
        if (mounted && ::seteuid(0) == 0) {
            ::umount2(where.c_str(), MNT_DETACH);
            (void)!::seteuid(65534);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    fs::path where;
    bool mounted = false;
};

// player.dat of 4 GiB that is nearly all hole: a whole record 1, then a
// few bytes at 2 GiB and at its end. The save takes a moment, writes next
// to nothing, and keeps every byte after record 1 where it was.
TEST_F(OddFolder, AHugeFileWithHolesSavesInAMoment) {
    const off_t size = off_t{4} << 30, middle = off_t{2} << 30;
    SmallDisk small(dir / "small");
    struct Case {
        const char* what;
        fs::path folder;
    } cases[] = {{"the test folder", dir}, {"a file system of 64 MiB", dir / "small"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.folder == small.where && !small.mounted) {
            std::cout << "no file system of 64 MiB here (it needs the superuser)\n";
            continue;
        }
        fs::current_path(c.folder);
        {
            Fd f(::open("player.dat", O_RDWR | O_CREAT | O_TRUNC, 0644));
            ASSERT_TRUE(f.open());
            ASSERT_EQ(::pwrite(f.get(), heroBytes.data(), heroBytes.size(), 0), 30);
            ASSERT_EQ(::pwrite(f.get(), "middle", 6, middle), 6);
            ASSERT_EQ(::pwrite(f.get(), "end", 3, size - 3), 3);
        }
        writeFile("items.dat", itemBytes);

        auto t0 = Clock::now();
        auto messages = saveVeteran();
        auto took = std::chrono::duration<double>(Clock::now() - t0).count();
        EXPECT_TRUE(messages.empty()) << messages[0];
        EXPECT_LT(took, 0.5) << "seconds to save";
        struct stat st {};
        ASSERT_EQ(::stat("player.dat", &st), 0);
        EXPECT_EQ(st.st_size, size);
        EXPECT_LT(st.st_blocks * 512, 1 << 20) << "bytes of the disk taken";
        std::cout << c.what << ": a save of a 4 GiB file with holes took " << took * 1000
                  << " ms and " << st.st_blocks * 512 << " bytes of the disk\n";
        // The bytes that hold data are where they were; the rest reads as
        // nothing, as before.
        Fd f(::open("player.dat", O_RDONLY));
        std::string head(30, '\0'), mid(6, '\0'), end(3, '\0');
        ASSERT_EQ(::pread(f.get(), head.data(), 30, 0), 30);
        ASSERT_EQ(::pread(f.get(), mid.data(), 6, middle), 6);
        ASSERT_EQ(::pread(f.get(), end.data(), 3, size - 3), 3);
        EXPECT_EQ(head, veteranRecord);
        EXPECT_EQ(mid, "middle");
        EXPECT_EQ(end, "end");
        for (off_t at : {off_t{30}, middle + 6}) {
            off_t data = ::lseek(f.get(), at, SEEK_DATA);
            std::string between(static_cast<std::size_t>(std::min<off_t>(data - at, 1 << 16)),
                                '\1');
            ASSERT_EQ(::pread(f.get(), between.data(), between.size(), at),
                      static_cast<ssize_t>(between.size()));
            EXPECT_EQ(between.find_first_not_of('\0'), std::string::npos) << "after " << at;
            EXPECT_LE(data, at == 30 ? middle : size - 3) << "after " << at;
        }
        fs::remove("player.dat");
        fs::current_path(dir);
    }
}

// The game is killed in the middle of a save, when only player.dat has its
// new record; the next load finishes the save from its note.
void killedBetweenTheFiles() {
    static ino_t items = 0;
    struct stat st {};
    ASSERT_EQ(::stat("items.dat", &st), 0);
    items = st.st_ino;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        disk.writeAt = [](int fd, const void* data, std::size_t size, off_t offset) {
            struct stat of {};
            if (::fstat(fd, &of) == 0 && of.st_ino == items)
                ::raise(SIGKILL);
            return ::pwrite(fd, data, size, offset);
        };
        Session s;
        s.game.player = veteran();
        s.game.items = fullPack();
        SaveGame_Click(s.game);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not cut short";
}

// A folder that takes no new file (mode 0555) but whose two files and
// journal the player may write, since an earlier save made the journal:
// every file is written in place, the journal too, and a save killed
// between the two files is finished by the next load. The state folder is
// never used.
TEST_F(OddFolder, AFolderThatTakesNoNewFileSavesInPlaceOnceItHasItsJournal) {
    fs::remove("player.dat");
    fs::remove("items.dat");
    Session first;
    saveTheNewGameHero(first);
    writeSaveBefore();
    fs::permissions(".", fs::perms(0555));
    killedBetweenTheFiles();
    EXPECT_EQ(readFile("player.dat"), veteranRecord + "second hero");
    EXPECT_EQ(readFile("items.dat"), itemBytes + "second pack");
    EXPECT_TRUE(journalIs(false));
    expectTheSaveIs(veteran(), fullPack());
    EXPECT_TRUE(journalIs(true));
    EXPECT_EQ(snapshot().size(), 3u);
    Session s;
    s.game.player = hero();
    s.game.items = startingItems();
    SaveGame_Click(s.game);
    EXPECT_TRUE(s.host.messages.empty());
    expectTheSaveIs(hero(), startingItems());
    EXPECT_TRUE(fs::is_empty(stateHome));
}

// The journal travels with the saves: a save killed between the two files,
// and the folder then copied elsewhere (another disk, another device
// number, another inode), is finished by a load in the copy.
TEST_F(OddFolder, AFolderCopiedElsewhereKeepsItsJournal) {
    const fs::path game = dir / "game", copy = dir / "copy";
    fs::create_directory(game);
    fs::current_path(game);
    writeSaveBefore();
    killedBetweenTheFiles();
    fs::current_path(dir);
    fs::copy(game, copy, fs::copy_options::recursive);
    fs::current_path(copy);
    expectTheSaveIs(veteran(), fullPack());
}

// A save cut short after its note was whole, in each way a crash can leave
// the renames of its new files: the load finishes it from the new files that
// are still there, so the bytes after record 1 are kept; and a save made
// then never takes those files for leftovers.
TEST_F(OddFolder, ANoteNamesItsNewFilesAndTheLoadFinishesWithThem) {
    const std::string newHero = ".player.dat.tarvokia-Ab12Cd",
                      newPack = ".items.dat.tarvokia-Ef34Gh";
    struct Case {
        const char* what;
        bool heroRenamed, packRenamed; // the new file has taken the old one's name
        bool heroNameGone;             // the old name gone, the new file not in it yet
        bool packFileLost;             // the new file is not there at all
    } cases[] = {
        {"no rename yet", false, false, false, false},
        {"player.dat's rename torn", false, false, true, false},
        {"player.dat renamed, items.dat's rename torn", true, false, false, false},
        {"both renamed, the note left", true, true, false, false},
        {"items.dat's new file lost", false, false, true, true},
    };
    for (bool thenSave : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (thenSave ? ", then a save" : ", then a load"));
            writeSaveBefore();
            writeFile(newHero, veteranRecord + "second hero");
            writeFile(newPack, fullPackRecord + "second pack");
            if (c.heroRenamed)
                fs::rename(newHero, "player.dat");
            if (c.packRenamed)
                fs::rename(newPack, "items.dat");
            if (c.heroNameGone)
                fs::remove("player.dat");
            if (c.packFileLost)
                fs::remove(newPack);
            writeFile(earlierNoteFile,
                      saveNoteBytes({veteranRecord, fullPackRecord, newHero, newPack}));
            if (thenSave) {
                Session s;
                s.game.player = hero();
                s.game.player.name = "Bo";
                s.game.items = startingItems();
                SaveGame_Click(s.game);
                EXPECT_TRUE(s.host.messages.empty()) << s.host.messages[0];
                expectTheSaveIs(s.game.player, s.game.items);
            } else {
                expectTheSaveIs(veteran(), fullPack());
            }
            // The note and the new files are gone; a save leaves its journal.
            EXPECT_EQ(snapshot().size(), thenSave ? 3u : 2u);
        }
}

// Another program renames a folder of the save in the middle of it and puts
// an empty folder of the old name in its place: the save folder itself, or
// the folder that player.dat's link leads to. At each moment of the save
// (each new file, flush and rename), the save goes on in the folders it
// began in and ends whole there, the bytes after record 1 kept; nothing
// of it reaches the new folder.
struct FolderSwap {
    static inline int moment = 0, swapAt = 0;
    static inline fs::path folder, movedTo;

    static void tick() {
        if (++moment == swapAt) {
            fs::rename(folder, movedTo);
            fs::create_directory(folder);
        }
    }
    FolderSwap(int at, fs::path swapped, fs::path away) {
        moment = 0;
        swapAt = at;
        folder = std::move(swapped);
        movedTo = std::move(away);
        disk.openAt = [](int d, const char* name, int flags, mode_t mode) {
            if ((flags & O_CREAT) != 0)
                tick();
            return ::openat(d, name, flags, mode);
        };
        disk.flush = [](int fd) {
            tick();
            return ::fsync(fd);
        };
        disk.renameAt = [](int fromDir, const char* from, int toDir, const char* to) {
            tick();
            return ::renameat(fromDir, from, toDir, to);
        };
    }
    ~FolderSwap() { disk = systemDisk; }
    FolderSwap(const FolderSwap&) = delete;
    FolderSwap& operator=(const FolderSwap&) = delete;
};

TEST_F(OddFolder, AFolderRenamedDuringASaveStillGetsTheWholeSave) {
    const fs::path game = dir / "game", linked = dir / "linked", moved = dir / "moved";
    struct Case {
        const char* what;
        bool heroLinked; // player.dat is a link into another folder
        fs::path swapped;
    } cases[] = {
        {"the save folder", false, game},
        {"the save folder, player.dat a link", true, game},
        {"the folder player.dat's link leads to", true, linked},
    };
    for (const auto& c : cases) {
        bool reached = true;
        for (int at = 1; reached && at < 60; ++at) {
            SCOPED_TRACE(std::string(c.what) + ", renamed at moment " + std::to_string(at));
            fs::current_path(dir);
            for (const fs::path& f : {game, linked, moved})
                fs::remove_all(f);
            fs::create_directory(game);
            fs::create_directory(linked);
            const std::string oldHero = heroBytes + "second hero",
                              oldPack = itemBytes + "second pack";
            if (c.heroLinked) {
                writeFile(linked / "player.dat", oldHero);
                fs::create_symlink("../linked/player.dat", game / "player.dat");
            } else {
                writeFile(game / "player.dat", oldHero);
            }
            writeFile(game / "items.dat", oldPack);
            fs::current_path(game);
            std::vector<std::string> messages;
            {
                FolderSwap swap(at, c.swapped, moved);
                messages = saveVeteran();
                reached = FolderSwap::moment >= at;
            }
            EXPECT_TRUE(messages.empty()) << messages[0];
            // Each file is saved in the folder it was in when the save began.
            auto nowIn = [&](const fs::path& f) { return reached && f == c.swapped ? moved : f; };
            EXPECT_EQ(readFile(nowIn(c.heroLinked ? linked : game) / "player.dat"),
                      veteranRecord + "second hero");
            EXPECT_EQ(readFile(nowIn(game) / "items.dat"), fullPackRecord + "second pack");
            if (reached) {
                EXPECT_TRUE(fs::is_empty(c.swapped)) << "the new folder takes nothing";
                std::size_t left = 0;
                for (const auto& e : fs::directory_iterator(moved))
                    left += e.path().filename().string().starts_with(".") &&
                                    e.path().filename() != journalFile
                                ? 1u
                                : 0u;
                EXPECT_EQ(left, 0u) << "files left behind";
            }
            EXPECT_TRUE(fs::is_empty(stateHome));
        }
    }
}

// The note of the first version of the game names neither the records it
// replaces nor new files: nothing can show that its save was cut, so it is
// never applied, and it goes.
TEST_F(OddFolder, TheNoteOfTheFirstVersionIsNeverApplied) {
    std::string note = "tarvokia note 1\n" + veteranRecord + fullPackRecord;
    std::uint32_t sum = crc32(note);
    for (int i = 0; i < 4; ++i)
        note += static_cast<char>((sum >> (8 * i)) & 0xFFu);
    writeFile(earlierNoteFile, note);
    expectTheSaveIs(hero(), startingItems());
    EXPECT_EQ(snapshot().size(), 2u);
}

} // namespace
} // namespace tarvokia
