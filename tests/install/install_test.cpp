// SPDX-License-Identifier: GPL-3.0-or-later
// The installed game: what `cmake --install` puts where, and that the game
// and its launcher work from there.
#include "documents.h"
#include "installed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <regex>

namespace tarvokia::test {
namespace {

// The install staged by the install_stage test: DESTDIR=stage, prefix /usr.
const fs::path stage = TARVOKIA_STAGE;
const fs::path usr = stage / "usr";

// Width and height from a PNG file's header, or 0 × 0 if it is no PNG.
std::pair<uint32_t, uint32_t> pngSize(const fs::path& p) {
    std::string s = readFile(p);
    if (s.size() < 24 || s.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        s.compare(12, 4, "IHDR") != 0) {
        return {0, 0};
    }
    auto be32 = [&](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i) {
            v = v << 8 | static_cast<unsigned char>(s[at + i]);
        }
        return v;
    };
    return {be32(16), be32(20)};
}

TEST(StagedInstall, HoldsExactlyTheGameFiles) {
    ASSERT_TRUE(fs::is_directory(usr)) << "run the install_stage test first";
    std::map<std::string, char> found = listTree(stage);
    std::map<std::string, char> expected;
    for (const auto& [rel, kind] : expectedInstall(Layout::Prefix)) {
        expected["usr/" + rel] = kind;
    }
    EXPECT_EQ(treeDifference(found, expected), "");
}

TEST(StagedInstall, CarriesTheManualPageChangelogAndCopyright) {
    expectManualPage(usr, TARVOKIA_VERSION);
    expectChangelog(usr, TARVOKIA_VERSION);
    expectCopyright(usr, TARVOKIA_SOURCE_DIR);
}

TEST(StagedInstall, PathSymlinkIsRelativeAndLeadsToTheGame) {
    fs::path link = usr / "bin/tarvokia";
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "../lib/tarvokia/tarvokia");
    EXPECT_EQ(fs::canonical(link), fs::canonical(usr / "lib/tarvokia/tarvokia"));
}

TEST(StagedInstall, IconsHaveTheSizeOfTheirFolder) {
    for (uint32_t size : {16u, 32u, 48u, 64u, 128u, 256u}) {
        std::string dir = std::to_string(size) + "x" + std::to_string(size);
        fs::path icon = usr / "share/icons/hicolor" / dir / "apps" / (std::string(appId) + ".png");
        EXPECT_EQ(pngSize(icon), std::make_pair(size, size)) << icon;
    }
}

TEST(StagedInstall, DesktopEntryStartsTheInstalledLauncher) {
    std::string entry = readFile(usr / "share/applications" / (std::string(appId) + ".desktop"));
    std::optional<std::string> exec = desktopValue(entry, "Exec");
    ASSERT_TRUE(exec);
    EXPECT_EQ(execWords(*exec), std::vector<std::string>{"/usr/lib/tarvokia/tarvokia-desktop"});
    EXPECT_EQ(desktopValue(entry, "Icon"), appId);
    EXPECT_EQ(desktopValue(entry, "Name"), "Tarvokia");
    EXPECT_EQ(desktopValue(entry, "Categories"), "Game;RolePlaying;");

    std::string metainfo =
        readFile(usr / "share/metainfo" / (std::string(appId) + ".metainfo.xml"));
    EXPECT_NE(metainfo.find(std::string("<id>") + appId + "</id>"), std::string::npos);
    EXPECT_NE(metainfo.find(std::string(">") + appId + ".desktop</launchable>"), std::string::npos);
    // The newest release described is this version.
    const std::string newest =
        std::string("<releases>\n    <release version=\"") + TARVOKIA_VERSION + "\"";
    EXPECT_NE(metainfo.find(newest), std::string::npos) << metainfo;
}

// What a software centre shows: each screenshot is a picture of the source
// of the size the description gives, and the newest release is the
// changelog's, of the same day.
TEST(StagedInstall, MetainfoScreenshotsAndReleaseAreThoseOfTheSource) {
    const std::string metainfo =
        readFile(usr / "share/metainfo" / (std::string(appId) + ".metainfo.xml"));
    const std::regex image(
        R"re(<image type="source" width="(\d+)" height="(\d+)">[^<]*/main/([^<]+)</image>)re");
    int screenshots = 0;
    for (auto it = std::sregex_iterator(metainfo.begin(), metainfo.end(), image);
         it != std::sregex_iterator(); ++it, ++screenshots) {
        const fs::path picture = fs::path(TARVOKIA_SOURCE_DIR) / (*it)[3].str();
        EXPECT_EQ(pngSize(picture), std::make_pair(static_cast<uint32_t>(std::stoul((*it)[1])),
                                                   static_cast<uint32_t>(std::stoul((*it)[2]))))
            << picture;
    }
    EXPECT_GE(screenshots, 3);

    std::smatch release;
    ASSERT_TRUE(std::regex_search(metainfo, release,
                                  std::regex(R"re(<release version="([^"]+)" date="([^"]+)">)re")));
    const std::string changelog = readFile(fs::path(TARVOKIA_SOURCE_DIR) / "CHANGELOG.md");
    std::smatch heading;
    ASSERT_TRUE(std::regex_search(changelog, heading, std::regex(R"(\n## (\S+) \((\S+)\)\n)")));
    EXPECT_EQ(release[1], heading[1]);
    EXPECT_EQ(release[2], heading[2]);
}

TEST(StagedInstall, GameStartedThroughThePathSymlinkFindsItsPictures) {
    ScratchDir cwd;
    ChildRun r = runGameFor({(usr / "bin/tarvokia").string()}, cwd.path());
    expectFoundItsPictures(r);
}

// The check above is only worth something if the game does tell: in a copy
// of the install without one picture it must, and name that one only, even
// where the copy's folder has a name that is no text (the message shows
// the bytes it cannot spell as replacement characters).
TEST(StagedInstall, GameWithAPictureMissingSaysSo) {
    for (const std::string name : {"tarvokia", "\xff\xfe"}) {
        SCOPED_TRACE(name == "tarvokia" ? "a plain folder" : "a folder named with bytes ff fe");
        ScratchDir copy(name);
        fs::copy(usr, copy.path() / "usr",
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        fs::path lib = copy.path() / "usr/lib/tarvokia";
        ASSERT_TRUE(fs::remove(lib / "bmp/gg.bmp"));

        ChildRun r = runGameFor({(copy.path() / "usr/bin/tarvokia").string()}, copy.path());
        EXPECT_TRUE(r.stillRunning) << r.errorOutput;
        size_t at = r.errorOutput.find(missingPictures);
        ASSERT_NE(at, std::string::npos) << r.errorOutput;
        std::string line = r.errorOutput.substr(at, r.errorOutput.find('\n', at) - at);
        std::string folder = fs::canonical(lib).string();
        if (const size_t odd = folder.find("\xff\xfe"); odd != std::string::npos) {
            folder.replace(odd, 2, "\xef\xbf\xbd\xef\xbf\xbd");
        }
        EXPECT_NE(line.find(folder + "/bmp: gg.bmp."), std::string::npos) << line;
        EXPECT_EQ(line.find("n.bmp"), std::string::npos) << line;
    }
}

// The modes of an install do not follow the installer's umask: every
// folder it makes is rwxr-xr-x, every file rw-r--r-- and every program
// rwxr-xr-x, the desktop entry written at install time too.
TEST(InstallUnderAnyUmask, GivesEveryFolderAndFileItsFixedMode) {
    for (const char* mask : {"077", "002"}) {
        SCOPED_TRACE(std::string("umask ") + mask);
        ScratchDir dest("tarvokia umask");
        ASSERT_EQ(run(std::string("umask ") + mask + " && DESTDIR=" + quoted(dest.path()) + " " +
                      quoted(TARVOKIA_CMAKE) + " --install " + quoted(TARVOKIA_BUILD_DIR) +
                      " --prefix /usr >/dev/null"),
                  0);
        EXPECT_EQ(modeDifference(dest.path() / "usr"), "");
        std::map<std::string, char> expected;
        for (const auto& [rel, kind] : expectedInstall(Layout::Prefix)) {
            expected["usr/" + rel] = kind;
        }
        EXPECT_EQ(treeDifference(listTree(dest.path()), expected), "");
    }
}

// An install straight into a prefix with a blank in its name, as a player
// might make in the home folder, started the way the desktop menu does.
class InstallWithBlanks : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        scratch_ = new ScratchDir("tarvokia install");
        prefix_ = scratch_->path() / "my games";
        int rc = run(quoted(TARVOKIA_CMAKE) + " --install " + quoted(TARVOKIA_BUILD_DIR) +
                     " --prefix " + quoted(prefix_) + " >/dev/null");
        ASSERT_EQ(rc, 0);
    }
    static void TearDownTestSuite() {
        delete scratch_;
        scratch_ = nullptr;
    }
    static fs::path entryFile() {
        return prefix_ / "share/applications" / (std::string(appId) + ".desktop");
    }
    // What the menu runs: the words of the desktop entry's Exec.
    static std::vector<std::string> menuCommand() {
        std::optional<std::string> exec = desktopValue(readFile(entryFile()), "Exec");
        return exec ? execWords(*exec) : std::vector<std::string>{};
    }

    static inline ScratchDir* scratch_ = nullptr;
    static inline fs::path prefix_;
};

TEST_F(InstallWithBlanks, DesktopEntryIsValidAndNamesTheLauncher) {
    EXPECT_EQ(run(quoted(TARVOKIA_DESKTOP_FILE_VALIDATE) + " " + quoted(entryFile())), 0);
    EXPECT_EQ(menuCommand(),
              std::vector<std::string>{(prefix_ / "lib/tarvokia/tarvokia-desktop").string()});
}

struct LauncherCase {
    const char* name;
    std::optional<std::string> dataHome; // XDG_DATA_HOME, "@" standing for the test's folder
    std::string saves;                   // where the game must run, under the test's folder
    bool savesExist = false;             // the folder is there already, with a saved game
};

void PrintTo(const LauncherCase& c, std::ostream* os) {
    *os << c.name;
}

class Launcher : public InstallWithBlanks, public testing::WithParamInterface<LauncherCase> {};

TEST_P(Launcher, StartsTheGameInItsSaveFolder) {
    const LauncherCase& c = GetParam();
    ScratchDir tmp("tarvokia user");
    fs::path home = tmp.path() / "home";
    fs::create_directories(home);
    fs::path saves = tmp.path() / c.saves;
    if (c.savesExist) {
        fs::create_directories(saves);
        std::ofstream(saves / "player.dat") << "kept";
    }
    std::optional<std::string> dataHome = c.dataHome;
    if (dataHome && dataHome->rfind("@", 0) == 0) {
        *dataHome = tmp.path().string() + dataHome->substr(1);
    }

    std::vector<std::string> command = menuCommand();
    ASSERT_EQ(command.size(), 1u);
    // Where the machine's font cache is not current (as in a fresh build
    // chroot), fontconfig caches the fonts in the user's cache folder: that
    // is not the game's doing, and goes beside the home folder here.
    ChildRun r = runGameFor(command, tmp.path(),
                            {{"HOME", home.string()},
                             {"XDG_DATA_HOME", dataHome},
                             {"XDG_CACHE_HOME", (tmp.path() / "cache").string()}});

    expectFoundItsPictures(r);
    EXPECT_TRUE(fs::is_directory(saves));
    EXPECT_EQ(r.cwd, fs::canonical(saves));
    if (c.savesExist) {
        EXPECT_EQ(readFile(saves / "player.dat"), "kept");
    }
    // The home folder gets nothing but the data folder, when that is in it.
    EXPECT_EQ(std::distance(fs::directory_iterator(home), fs::directory_iterator()),
              c.saves.rfind("home/", 0) == 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    DataFolders, Launcher,
    testing::Values(LauncherCase{"DataHomeSet", "@/data", "data/tarvokia"},
                    LauncherCase{"DataHomeUnset", std::nullopt, "home/.local/share/tarvokia"},
                    LauncherCase{"DataHomeEmpty", "", "home/.local/share/tarvokia"},
                    LauncherCase{"DataHomeRelativeIsIgnored", "data", "home/.local/share/tarvokia"},
                    LauncherCase{"DataHomeWithBlanks", "@/my data", "my data/tarvokia"},
                    LauncherCase{"SaveFolderAlreadyThere", "@/data", "data/tarvokia", true}),
    [](const testing::TestParamInfo<LauncherCase>& c) { return c.param.name; });

// What the game says where the launcher could not have its save folder, and
// saves in a temporary folder instead.
std::string toldInstead(const std::string& problem, const fs::path& instead) {
    return "The game cannot keep its saved game in a folder of its own: " + problem +
           ". It saves in " + instead.string() +
           " instead, a temporary folder: a game saved there may be lost when you log out or "
           "the computer starts again.";
}

// Whether a folder is the player's alone: owned by this user, mode 0700.
::testing::AssertionResult isPrivateFolder(const fs::path& p) {
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return ::testing::AssertionFailure() << p << " is no folder";
    }
    if (st.st_uid != geteuid() || (st.st_mode & 07777) != 0700) {
        return ::testing::AssertionFailure()
               << p << " is of user " << st.st_uid << ", mode " << std::oct << (st.st_mode & 07777);
    }
    return ::testing::AssertionSuccess();
}

// Where the launcher cannot have the save folder, the game still opens its
// window, in the player's runtime folder, never in the folder the menu
// started the launcher in (often /), and says why and where it saves
// instead, in a message box and on standard error.
struct LauncherProblem {
    const char* name;
    std::optional<std::string> home;     // HOME, "@" standing for the test's folder
    std::optional<std::string> dataHome; // XDG_DATA_HOME, the same
    std::string problem;                 // what the launcher says, each "@" as above
    std::string inTheWay = {};           // a file made there first, under the test's folder
    bool readOnlyData = false;           // the data folder is there, of mode 0555
};

void PrintTo(const LauncherProblem& c, std::ostream* os) {
    *os << c.name;
}

class LauncherWithoutSaveFolder : public InstallWithBlanks,
                                  public testing::WithParamInterface<LauncherProblem> {};

TEST_P(LauncherWithoutSaveFolder, StartsTheGameThatSaysWhy) {
    const LauncherProblem& c = GetParam();
    if (c.readOnlyData && geteuid() == 0) {
        GTEST_SKIP() << "the superuser writes into a folder of mode 0555";
    }
    ScratchDir tmp("tarvokia user");
    auto at = [&](std::optional<std::string> v) {
        if (v && v->rfind("@", 0) == 0) {
            *v = tmp.path().string() + v->substr(1);
        }
        return v;
    };
    fs::path start = tmp.path() / "start";
    fs::create_directories(start);
    fs::path runtime = tmp.path() / "run";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms(0700));
    if (!c.inTheWay.empty()) {
        fs::create_directories((tmp.path() / c.inTheWay).parent_path());
        std::ofstream(tmp.path() / c.inTheWay) << "a file";
    }
    if (c.readOnlyData) {
        fs::create_directories(*at(c.dataHome));
        fs::permissions(*at(c.dataHome), fs::perms(0555));
    }

    ChildRun r = runGameFor(menuCommand(), start,
                            {{"HOME", at(c.home)},
                             {"XDG_DATA_HOME", at(c.dataHome)},
                             {"XDG_RUNTIME_DIR", runtime.string()},
                             {"TMPDIR", tmp.path().string()}});
    if (c.readOnlyData) {
        fs::permissions(*at(c.dataHome), fs::perms(0755));
    }

    expectFoundItsPictures(r);
    const fs::path instead = fs::canonical(runtime) / "tarvokia";
    EXPECT_EQ(r.cwd, instead);
    EXPECT_TRUE(isPrivateFolder(instead));
    std::string problem = c.problem;
    for (size_t i; (i = problem.find('@')) != std::string::npos;) {
        problem.replace(i, 1, tmp.path().string());
    }
    EXPECT_NE(r.errorOutput.find("tarvokia-desktop: " + problem + "\n"), std::string::npos)
        << r.errorOutput;
    EXPECT_NE(r.errorOutput.find(toldInstead(problem, instead)), std::string::npos)
        << r.errorOutput;
    EXPECT_TRUE(fs::is_empty(start));
}

INSTANTIATE_TEST_SUITE_P(
    Problems, LauncherWithoutSaveFolder,
    testing::Values(
        LauncherProblem{"HomeUnset", std::nullopt, std::nullopt,
                        "there is no home folder (HOME is not set)"},
        LauncherProblem{"HomeRelative", "home", "data",
                        "the home folder is not an absolute path (HOME=home)"},
        LauncherProblem{"FileInTheWay", "@/home", "@/data",
                        "cannot create directory '@/data/tarvokia': File exists", "data/tarvokia"},
        // The launcher hands on the reason as it is, backslashes and all.
        LauncherProblem{"FileInTheWayOfAnOddName", "@/home", "@/my da\\nta",
                        "cannot create directory '@/my da\\\\nta/tarvokia': File exists",
                        "my da\\nta/tarvokia"},
        LauncherProblem{"FileInTheWayOfTheDataFolder", "@/home", std::nullopt,
                        "cannot create directory '@/home': Not a directory", "home"},
        LauncherProblem{"DataFolderTakesNoFolder", "@/home", "/proc/self",
                        "cannot create directory '/proc/self/tarvokia': No such file or directory"},
        LauncherProblem{"ReadOnlyDataFolder", "@/home", "@/data",
                        "cannot create directory '@/data/tarvokia': Permission denied", "", true}),
    [](const testing::TestParamInfo<LauncherProblem>& c) { return c.param.name; });

// Which folder the launcher falls back on when there is no home folder:
// the runtime folder where it is the player's own, or else a private folder
// under the temporary one, named after the player's user; where that name
// is not the player's private folder, a new folder of a name of its own.
struct FallbackCase {
    const char* name;
    std::optional<std::string> runtime; // XDG_RUNTIME_DIR, "@" standing for the test's folder
    std::function<void(const fs::path& test, const std::string& userFolder)> before;
    std::string expected;   // under the test's folder; "@" for the player's folder under the
                            // temporary one, "*" for a new folder of its own
    bool superuser = false; // only the superuser can give a folder to another user
};

void PrintTo(const FallbackCase& c, std::ostream* os) {
    *os << c.name;
}

class LauncherFallback : public InstallWithBlanks,
                         public testing::WithParamInterface<FallbackCase> {};

TEST_P(LauncherFallback, SavesInAFolderOfThePlayersOwn) {
    const FallbackCase& c = GetParam();
    if (c.superuser && geteuid() != 0) {
        GTEST_SKIP() << "only the superuser can give a folder to another user";
    }
    ScratchDir tmp("tarvokia user");
    const fs::path temporary = tmp.path() / "tmp";
    fs::create_directory(temporary);
    fs::permissions(temporary, fs::perms(01777));
    const std::string userFolder = "tmp/tarvokia-" + std::to_string(geteuid());
    fs::create_directory(tmp.path() / "run");
    fs::permissions(tmp.path() / "run", fs::perms(0700));
    if (c.before) {
        c.before(tmp.path(), userFolder);
    }
    std::optional<std::string> runtime = c.runtime;
    if (runtime && runtime->rfind("@", 0) == 0) {
        *runtime = tmp.path().string() + runtime->substr(1);
    }

    ChildRun r = runGameFor(menuCommand(), tmp.path(),
                            {{"HOME", std::nullopt},
                             {"XDG_DATA_HOME", std::nullopt},
                             {"XDG_RUNTIME_DIR", runtime},
                             {"TMPDIR", temporary.string()}});

    expectFoundItsPictures(r);
    if (c.expected == "*") {
        EXPECT_EQ(r.cwd.parent_path(), fs::canonical(temporary));
        EXPECT_TRUE(r.cwd.filename().string().starts_with("tarvokia-")) << r.cwd;
        EXPECT_NE(r.cwd.filename().string(), fs::path(userFolder).filename().string());
    } else {
        EXPECT_EQ(r.cwd, fs::canonical(tmp.path() / (c.expected == "@" ? userFolder : c.expected)));
    }
    EXPECT_TRUE(isPrivateFolder(r.cwd));
    EXPECT_NE(r.errorOutput.find(toldInstead("there is no home folder (HOME is not set)", r.cwd)),
              std::string::npos)
        << r.errorOutput;
    if (fs::exists(tmp.path() / userFolder / "player.dat")) {
        EXPECT_EQ(readFile(tmp.path() / userFolder / "player.dat"), "kept");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, LauncherFallback,
    testing::Values(FallbackCase{"RuntimeFolder", "@/run", nullptr, "run/tarvokia"},
                    FallbackCase{"RuntimeFolderAlreadyThere", "@/run",
                                 [](const fs::path& test, const std::string&) {
                                     fs::create_directory(test / "run/tarvokia");
                                     fs::permissions(test / "run/tarvokia", fs::perms(0700));
                                 },
                                 "run/tarvokia"},
                    FallbackCase{"RuntimeFolderUnset", std::nullopt, nullptr, "@"},
                    FallbackCase{"RuntimeFolderRelative", "run", nullptr, "@"},
                    FallbackCase{"RuntimeFolderOthersCanWrite", "@/run",
                                 [](const fs::path& test, const std::string&) {
                                     fs::permissions(test / "run", fs::perms(0777));
                                 },
                                 "@"},
                    FallbackCase{"FileInTheWayOfTheRuntimeFolder", "@/run",
                                 [](const fs::path& test, const std::string&) {
                                     std::ofstream(test / "run/tarvokia") << "a file";
                                 },
                                 "@"},
                    FallbackCase{"TemporaryFolderAlreadyThere", std::nullopt,
                                 [](const fs::path& test, const std::string& user) {
                                     fs::create_directory(test / user);
                                     fs::permissions(test / user, fs::perms(0700));
                                     std::ofstream(test / user / "player.dat") << "kept";
                                 },
                                 "@"},
                    FallbackCase{"TemporaryNameIsALink", std::nullopt,
                                 [](const fs::path& test, const std::string& user) {
                                     fs::create_directory(test / "elsewhere");
                                     fs::permissions(test / "elsewhere", fs::perms(0700));
                                     fs::create_directory_symlink(test / "elsewhere", test / user);
                                 },
                                 "*"},
                    FallbackCase{"TemporaryNameOthersCanWrite", std::nullopt,
                                 [](const fs::path& test, const std::string& user) {
                                     fs::create_directory(test / user);
                                     fs::permissions(test / user, fs::perms(0777));
                                 },
                                 "*"},
                    FallbackCase{"TemporaryNameIsAnothers", std::nullopt,
                                 [](const fs::path& test, const std::string& user) {
                                     fs::create_directory(test / user);
                                     fs::permissions(test / user, fs::perms(0700));
                                     ASSERT_EQ(chown((test / user).c_str(), 65534, 65534), 0);
                                 },
                                 "*", true}),
    [](const testing::TestParamInfo<FallbackCase>& c) { return c.param.name; });

// A launcher reached through a symlink elsewhere still finds the game.
TEST_F(InstallWithBlanks, LauncherThroughASymlinkFindsTheGame) {
    ScratchDir tmp("tarvokia user");
    fs::create_directories(tmp.path() / "bin");
    fs::path link = tmp.path() / "bin/tarvokia-menu";
    fs::create_symlink(prefix_ / "lib/tarvokia/tarvokia-desktop", link);

    ChildRun r = runGameFor({link.string()}, tmp.path(),
                            {{"HOME", tmp.path().string()}, {"XDG_DATA_HOME", std::nullopt}});
    expectFoundItsPictures(r);
    EXPECT_EQ(r.cwd, fs::canonical(tmp.path() / ".local/share/tarvokia"));
}

} // namespace
} // namespace tarvokia::test
