// SPDX-License-Identifier: GPL-3.0-or-later
// Where the game started from the desktop menu saves: `tarvokia --help`
// names the folder, the manual page and the README name the same one, and
// the menu's launcher starts the game in it.
#include "documents.h"
#include "installed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

namespace tarvokia::test {
namespace {

const fs::path usr = fs::path(TARVOKIA_STAGE) / "usr";

// A text with each run of blanks and line ends as one blank.
std::string words(const std::string& text) {
    std::istringstream in(text);
    std::string word, all;
    while (in >> word)
        all += (all.empty() ? "" : " ") + word;
    return all;
}

// The word that follows `before` in `text`, without the comma or full stop
// after it; empty where `before` is not in the text.
std::string wordAfter(const std::string& text, const std::string& before) {
    const size_t at = text.find(before);
    if (at == std::string::npos)
        return "";
    const size_t from = at + before.size();
    std::string word = text.substr(from, text.find(' ', from) - from);
    while (!word.empty() && (word.back() == ',' || word.back() == '.'))
        word.pop_back();
    return word;
}

TEST(SaveFolder, HelpManualPageReadmeAndLauncherNameTheSameFolder) {
    ScratchDir tmp("tarvokia save folder");
    const ChildRun help = runFor({(usr / "bin/tarvokia").string(), "--help"}, tmp.path(), {},
                                 std::chrono::seconds(10));
    const std::string said = words(help.output);
    // "~/.local/share/tarvokia", and "$XDG_DATA_HOME/tarvokia" where that is set.
    const std::string menu = wordAfter(said, "the desktop menu starts it in ");
    const std::string set = wordAfter(said, "(or in ");
    ASSERT_EQ(menu.rfind("~/", 0), 0u) << said;
    ASSERT_EQ(set.rfind('$', 0), 0u) << said;
    const std::string variable = set.substr(1, set.find('/') - 1);
    const std::string inData = set.substr(set.find('/') + 1);

    const std::string manual = gunzip(usr / "share/man/man6/tarvokia.6.gz");
    EXPECT_NE(manual.find("\n.I " + menu + "/\n"), std::string::npos) << menu;
    EXPECT_NE(manual.find("\n.I " + set + "/\n"), std::string::npos) << set;
    EXPECT_NE(manual.find("\n.B " + variable + "\nWhere the menu's launcher keeps the saved game"),
              std::string::npos)
        << variable;

    const std::string readme = readFile(fs::path(TARVOKIA_SOURCE_DIR) / "README.md");
    EXPECT_NE(readme.find("`" + menu + "`"), std::string::npos) << menu;
    EXPECT_NE(readme.find("`" + set + "`"), std::string::npos) << set;

    // The launcher goes there, with the data folder unset and set.
    const fs::path home = tmp.path() / "home";
    const fs::path data = tmp.path() / "data";
    fs::create_directories(home);
    const std::vector<std::string> launcher = {(usr / "lib/tarvokia/tarvokia-desktop").string()};
    const ChildRun unset =
        runGameFor(launcher, tmp.path(), {{"HOME", home.string()}, {variable, std::nullopt}});
    expectFoundItsPictures(unset);
    EXPECT_EQ(unset.cwd, home / menu.substr(2));
    const ChildRun given =
        runGameFor(launcher, tmp.path(), {{"HOME", home.string()}, {variable, data.string()}});
    expectFoundItsPictures(given);
    EXPECT_EQ(given.cwd, data / inData);
}

} // namespace
} // namespace tarvokia::test
