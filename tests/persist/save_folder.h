// SPDX-License-Identifier: GPL-3.0-or-later
// Each test of the save files runs in a fresh folder of its own, which is
// the current folder for the length of the test. When the tests run as the
// superuser they take on an ordinary user's identity inside it, so that a
// read-only file or folder refuses them as it would refuse a player.
// XDG_STATE_HOME names a fresh folder beside it, so that a test can show
// that nothing of the save goes there.
#pragma once

#include "core/game.h"
#include "persist/journal.h"
#include "persist/records.h"
#include "persist/saveload.h"
#include "saved_games.h"
#include "support/scripted_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarvokia::test {

namespace fs = std::filesystem;

// A game with its own scripted host.
struct Session {
    ScriptedHost host;
    Game game{host};
};

inline std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << p;
}

class SaveFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        start = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "tarvokia-save-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        std::string statePattern = (fs::temp_directory_path() / "tarvokia-state-XXXXXX").string();
        ASSERT_NE(::mkdtemp(statePattern.data()), nullptr);
        stateHome = statePattern;
        if (const char* was = std::getenv("XDG_STATE_HOME"))
            stateHomeBefore = was;
        ::setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(stateHome.c_str(), user, user), 0);
            ASSERT_EQ(::chown(dir.c_str(), user, user), 0);
            ASSERT_EQ(::setegid(user), 0);
            ASSERT_EQ(::seteuid(user), 0);
            switched = true;
        }
        fs::current_path(dir);
    }

    void TearDown() override {
        if (switched) {
            ASSERT_EQ(::seteuid(0), 0);
            ASSERT_EQ(::setegid(0), 0);
        }
        fs::current_path(start);
        if (stateHomeBefore)
            ::setenv("XDG_STATE_HOME", stateHomeBefore->c_str(), 1);
        else
            ::unsetenv("XDG_STATE_HOME");
        // A test may have left a folder read-only.
        for (const fs::path& top : {dir, stateHome}) {
            for (const auto& e : fs::recursive_directory_iterator(top))
                if (e.symlink_status().type() == fs::file_type::directory)
                    fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
            fs::permissions(top, fs::perms::owner_all, fs::perm_options::add);
            fs::remove_all(top);
        }
    }

    // The save before, in the current folder: the new-game hero and items,
    // each file with a later record after its first.
    static void writeSaveBefore() {
        writeFile("player.dat", heroBytes + "second hero");
        writeFile("items.dat", itemBytes + "second pack");
    }

    // The game's folder in the player's state folder, which the save never
    // uses.
    fs::path stateFolder() const { return stateHome / "tarvokia"; }

    // Every entry of the folder, with its permissions and a regular file's
    // bytes: two equal snapshots mean nothing in the folder changed, and no
    // file was left behind.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> all;
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            struct stat st;
            ::lstat(e.path().c_str(), &st);
            std::ostringstream d;
            d << std::oct << st.st_mode << ' ';
            if (S_ISREG(st.st_mode))
                d << readFile(e.path());
            all[e.path().lexically_relative(dir).string()] = d.str();
        }
        return all;
    }

    static constexpr uid_t user = 65534; // nobody
    fs::path start;
    fs::path dir;
    fs::path stateHome;
    std::optional<std::string> stateHomeBefore;
    bool switched = false;
};

// The journal in the current folder, as whole, or nothing when it is torn
// or missing.
inline std::optional<Journal> journalHere() {
    if (!fs::is_regular_file(journalFile))
        return std::nullopt;
    return readJournal(readFile(journalFile));
}

// Is the journal in the current folder whole and marked done (or, with
// `done` false, whole and under way)?
inline bool journalIs(bool done) {
    auto j = journalHere();
    return j && j->done == done;
}

// A save of the new-game hero and items: no message, and the files hold
// just their example bytes.
inline void saveTheNewGameHero(Session& s) {
    s.game.player = hero();
    s.game.items = startingItems();
    SaveGame_Click(s.game);
    EXPECT_TRUE(s.host.messages.empty());
    EXPECT_EQ(readFile("player.dat"), heroBytes);
    EXPECT_EQ(readFile("items.dat"), itemBytes);
}

// A save folder holding the save before: the new-game hero and items, each
// file with a later record after its first.
class SaveBeforeFolder : public SaveFolder {
  protected:
    void SetUp() override {
        SaveFolder::SetUp();
        writeSaveBefore();
    }

    // The files hold this save, with their later records.
    static void expectTheFilesHold(const Player& p, const Items& it) {
        EXPECT_EQ(readFile("player.dat"), encodePlayer(p).bytes + "second hero");
        EXPECT_EQ(readFile("items.dat"), encodeItems(it) + "second pack");
    }

    // A save of this hero and these items, in a game of its own; its
    // messages.
    static std::vector<std::string> save(const Player& p, const Items& it) {
        Session s;
        s.game.player = p;
        s.game.items = it;
        SaveGame_Click(s.game);
        return s.host.messages;
    }

    // A load in a game of its own: its messages and what it gave.
    struct Loaded {
        std::vector<std::string> messages;
        Player player;
        Items items;
    };
    static Loaded load() {
        Session s;
        LoadGame_Click(s.game);
        return {s.host.messages, s.game.player, s.game.items};
    }

    // The next load gives this save, and the files hold it with their
    // later records.
    static void expectTheSaveIs(const Player& p, const Items& it) {
        Loaded back = load();
        EXPECT_TRUE(back.messages.empty()) << back.messages[0];
        EXPECT_EQ(back.player, p);
        EXPECT_EQ(back.items, it);
        expectTheFilesHold(p, it);
    }
};

} // namespace tarvokia::test
