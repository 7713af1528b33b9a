// SPDX-License-Identifier: GPL-3.0-or-later
// The Debian packages made by dpkg-buildpackage from debian/: the game's
// control fields and files, the source package, what lintian says of them,
// and the game unpacked from the package.
#include "documents.h"
#include "installed.h"

#include <gtest/gtest.h>

#include <iostream>

namespace tarvokia::test {
namespace {

// The package made and unpacked by the deb_build test.
const fs::path out = TARVOKIA_DEB_OUT;
const fs::path root = out / "root";
const fs::path usr = root / "usr";

// The one file the build made of the given ending, as tarvokia_VERSION...
fs::path made(const std::string& ending) {
    fs::path found;
    for (const auto& e : fs::directory_iterator(out)) {
        std::string name = e.path().filename().string();
        if (name.starts_with("tarvokia_") && name.ends_with(ending)) {
            EXPECT_TRUE(found.empty()) << "two " << ending << ": " << found << " " << e.path();
            found = e.path();
        }
    }
    return found;
}

fs::path package() {
    return made(".deb");
}

std::string controlField(const std::string& field) {
    return output(quoted(TARVOKIA_DPKG_DEB) + " -f " + quoted(package()) + " " + field);
}

TEST(DebianPackage, ControlFields) {
    ASSERT_FALSE(package().empty()) << "run the deb_build test first";
    const std::string name = std::string("tarvokia_") + TARVOKIA_VERSION + "_";
    EXPECT_EQ(package().filename().string().rfind(name, 0), 0u) << package();
    EXPECT_EQ(controlField("Package"), "tarvokia");
    EXPECT_EQ(controlField("Version"), TARVOKIA_VERSION);
    EXPECT_EQ(controlField("Section"), "games");
    EXPECT_FALSE(controlField("Maintainer").empty());
    // Worked out by dpkg-shlibdeps from what the game links.
    std::string depends = controlField("Depends");
    for (const char* lib : {"libc6", "libqt6core6", "libqt6widgets6", "libstdc++6"}) {
        EXPECT_NE(depends.find(lib), std::string::npos) << lib << " in " << depends;
    }
    EXPECT_EQ(controlField("Recommends"), "qt6-wayland");
}

// The package is built under umask 002 (see prepare.cmake), yet every
// folder in it is rwxr-xr-x, every file rw-r--r-- or, for a program,
// rwxr-xr-x, all root's, and so are the three members of its outer
// archive: the modes never follow the builder's umask.
TEST(DebianPackage, ModesAreFixedWhateverTheBuildersUmask) {
    ASSERT_FALSE(package().empty()) << "run the deb_build test first";
    std::istringstream listing(output(quoted(TARVOKIA_DPKG_DEB) + " -c " + quoted(package())));
    std::string line;
    int entries = 0;
    while (std::getline(listing, line)) {
        ++entries;
        std::istringstream words(line);
        std::string mode, owner;
        words >> mode >> owner;
        if (mode.starts_with("l")) {
            continue;
        }
        if (mode.starts_with("d")) {
            EXPECT_EQ(mode, "drwxr-xr-x") << line;
        } else {
            EXPECT_TRUE(mode == "-rw-r--r--" || mode == "-rwxr-xr-x") << line;
        }
        EXPECT_EQ(owner, "root/root") << line;
    }
    EXPECT_GT(entries, 30);

    // An ar archive: "!<arch>\n", then each member's header of 60 bytes
    // (name 16, time 12, owner 6, group 6, mode in octal 8, size 10, "`\n")
    // and its data, padded to an even length.
    const std::string deb = readFile(package());
    ASSERT_EQ(deb.substr(0, 8), "!<arch>\n");
    std::vector<std::string> members;
    for (size_t at = 8; at + 60 <= deb.size();) {
        const std::string header = deb.substr(at, 60);
        ASSERT_EQ(header.substr(58), "`\n") << "at byte " << at;
        const std::string name = header.substr(0, header.find_first_of(" /"));
        members.push_back(name);
        EXPECT_EQ(std::stoul(header.substr(40, 8), nullptr, 8), 0100644u) << name;
        EXPECT_EQ(std::stoul(header.substr(28, 6)), 0u) << name;
        EXPECT_EQ(std::stoul(header.substr(34, 6)), 0u) << name;
        const size_t size = std::stoul(header.substr(48, 10));
        at += 60 + size + size % 2;
    }
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0], "debian-binary");
}

// Lintian checks the upload as Debian would take it, the source package
// and the binary ones, at every level down to the pedantic one; an error
// or a warning fails, and what it says at any level is in the log. The
// tags it is told to pass over are in debian/tarvokia.lintian-overrides,
// each with its reason.
TEST(DebianPackage, LintianFindsNoErrorOrWarning) {
    fs::path changes = made(".changes");
    ASSERT_FALSE(changes.empty()) << "run the deb_build test first";
    std::string said = output(quoted(TARVOKIA_LINTIAN) +
                              " --pedantic -I -E --fail-on error,warning --tag-display-limit 0 " +
                              quoted(changes) + " 2>&1; echo \"exit $?\"");
    std::string status = said.substr(said.rfind('\n') + 1);
    EXPECT_EQ(status, "exit 0") << said;
    std::istringstream lines(said);
    std::string line;
    while (std::getline(lines, line)) {
        EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
        EXPECT_NE(line.rfind("W: ", 0), 0u) << line;
    }
    std::cout << said << "\n";
}

// The source package is the game's own: a native one, of the version the
// build gives the game, whose archive holds the source and no build of it.
TEST(DebianPackage, SourcePackageIsTheGamesOwn) {
    fs::path dsc = made(".dsc");
    ASSERT_FALSE(dsc.empty()) << "run the deb_build test first";
    std::vector<Paragraph> fields = paragraphs(readFile(dsc));
    ASSERT_FALSE(fields.empty());
    EXPECT_EQ(fields[0]["Format"], "3.0 (native)");
    EXPECT_EQ(fields[0]["Source"], "tarvokia");
    EXPECT_EQ(fields[0]["Version"], TARVOKIA_VERSION);
    fs::path archive = made(".tar.xz");
    ASSERT_FALSE(archive.empty());
    std::string listing = output("tar -tJf " + quoted(archive));
    for (const char* file : {"tarvokia/CMakeLists.txt", "tarvokia/debian/rules",
                             "tarvokia/debian/tests/control", "tarvokia/assets/LICENSE"}) {
        EXPECT_NE(listing.find(std::string("\n") + file + "\n"), std::string::npos) << file;
    }
    for (const char* stray : {"/build/", "/debian/build/", "/.git/", "CMakeCache.txt"}) {
        EXPECT_EQ(listing.find(stray), std::string::npos) << stray << " in\n" << listing;
    }
}

// Whether the C library's start files, which every program is linked with,
// say that they keep to control-flow protection. Where they do not, the
// linker cannot mark any program of the system as protected, however it was
// compiled.
bool startFilesMarkControlFlow() {
    fs::path crt = output(quoted(fs::path(TARVOKIA_CXX)) + " -print-file-name=Scrt1.o");
    return output("readelf -n " + quoted(crt)).find("IBT, SHSTK") != std::string::npos;
}

// The packaged game carries the protections Debian builds its own packages
// with, as hardening-check reads them from the program.
TEST(DebianPackage, GameIsHardened) {
    fs::path game = usr / "lib/games/tarvokia/tarvokia";
    ASSERT_TRUE(fs::is_regular_file(game)) << "run the deb_build test first";
    std::string options = startFilesMarkControlFlow() ? "" : " --nocfprotection";
    std::string said = output(quoted(TARVOKIA_HARDENING_CHECK) + options + " " + quoted(game) +
                              " 2>&1; echo \"exit $?\"");
    EXPECT_EQ(said.substr(said.rfind('\n') + 1), "exit 0") << said;
    std::cout << said << "\n";

    // What hardening-check cannot see in a stripped program (a stack clash
    // probe is only needed in a frame larger than a page, and the control
    // flow mark needs the C library's too): every part of the game, as
    // built, was compiled with them. The program the package build left in
    // its build folder keeps its debugging information, where gcc names the
    // compiler's options.
    fs::path built = out / "tarvokia/debian/build/tarvokia";
    std::string producers =
        output("readelf --debug-dump=info " + quoted(built) + " 2>/dev/null | grep DW_AT_producer");
    ASSERT_NE(producers, "");
    std::istringstream lines(producers);
    std::string line;
    while (std::getline(lines, line)) {
        for (const char* flag :
             {"-fstack-protector-strong", "-fstack-clash-protection", "-fcf-protection=full"}) {
            EXPECT_NE(line.find(flag), std::string::npos) << flag << " in " << line;
        }
    }
}

// The package takes Debian's layout of games: the command in /usr/games,
// the game in /usr/lib/games/tarvokia, its pictures in
// /usr/share/games/tarvokia and a link to them beside the game.
TEST(DebianPackage, HoldsTheGameInTheLayoutOfGames) {
    ASSERT_TRUE(fs::is_directory(usr)) << "run the deb_build test first";
    std::map<std::string, char> expected;
    for (const auto& [rel, kind] : expectedInstall(Layout::Games)) {
        expected["usr/" + rel] = kind;
    }
    EXPECT_EQ(treeDifference(listTree(root), expected), "");
    EXPECT_EQ(fs::read_symlink(usr / "games/tarvokia"), "../lib/games/tarvokia/tarvokia");
    EXPECT_EQ(fs::read_symlink(usr / "lib/games/tarvokia/bmp"),
              "../../../share/games/tarvokia/bmp");
}

TEST(DebianPackage, CarriesTheManualPageChangelogAndCopyright) {
    ASSERT_TRUE(fs::is_directory(usr)) << "run the deb_build test first";
    expectManualPage(usr, TARVOKIA_VERSION);
    expectChangelog(usr, TARVOKIA_VERSION);
    expectCopyright(usr, TARVOKIA_SOURCE_DIR);
}

TEST(DebianPackage, CommandFindsThePictures) {
    ScratchDir cwd;
    ChildRun r = runGameFor({(usr / "games/tarvokia").string()}, cwd.path());
    expectFoundItsPictures(r);
}

// What the menu runs, the desktop entry's Exec, taken inside the unpacked
// package: the launcher starts the game in the player's save folder.
TEST(DebianPackage, MenuEntryStartsTheGameInItsSaveFolder) {
    std::string entry = readFile(usr / "share/applications" / (std::string(appId) + ".desktop"));
    std::optional<std::string> exec = desktopValue(entry, "Exec");
    ASSERT_TRUE(exec);
    std::vector<std::string> command = execWords(*exec);
    ASSERT_EQ(command, std::vector<std::string>{"/usr/lib/games/tarvokia/tarvokia-desktop"});

    ScratchDir home("tarvokia home");
    command[0] = (root / fs::path(command[0]).relative_path()).string();
    ChildRun r = runGameFor(command, home.path(),
                            {{"HOME", home.path().string()}, {"XDG_DATA_HOME", std::nullopt}});
    expectFoundItsPictures(r);
    EXPECT_EQ(r.cwd, fs::canonical(home.path() / ".local/share/tarvokia"));
}

} // namespace
} // namespace tarvokia::test
