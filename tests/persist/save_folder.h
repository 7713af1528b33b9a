// SPDX-License-Identifier: GPL-3.0-or-later
// Each test of the save files runs in a fresh folder of its own, which is
// the current folder for the length of the test. When the tests run as the
// superuser they take on an ordinary user's identity inside it, so that a
// read-only file or folder refuses them as it would refuse a player.
#pragma once

#include "core/game.h"
#include "support/scripted_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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
        if (::geteuid() == 0) {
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
        // A test may have left a folder read-only.
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.symlink_status().type() == fs::file_type::directory)
                fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }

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
    bool switched = false;
};

} // namespace tarvokia::test
