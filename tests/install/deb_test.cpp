// The Debian package made by cpack: its control fields, its files, and the
// game unpacked from it.
#include "installed.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace tarvokia::test {
namespace {

// The package made and unpacked by the deb_build test.
const fs::path out = TARVOKIA_DEB_OUT;
const fs::path root = out / "root";

fs::path package() {
    for (const auto& e : fs::directory_iterator(out)) {
        std::string name = e.path().filename().string();
        if (name.rfind("tarvokia_", 0) == 0 && e.path().extension() == ".deb") {
            return e.path();
        }
    }
    return {};
}

std::string controlField(const std::string& field) {
    std::string command = quoted(TARVOKIA_DPKG_DEB) + " -f " + quoted(package()) + " " + field;
    std::string value;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p) != nullptr) {
            value += buf;
        }
        pclose(p);
    }
    while (!value.empty() && value.back() == '\n') {
        value.pop_back();
    }
    return value;
}

TEST(DebianPackage, ControlFields) {
    ASSERT_FALSE(package().empty()) << "run the deb_build test first";
    EXPECT_EQ(package().filename().string().rfind("tarvokia_1.0.0_", 0), 0u) << package();
    EXPECT_EQ(controlField("Package"), "tarvokia");
    EXPECT_EQ(controlField("Version"), "1.0.0");
    EXPECT_EQ(controlField("Section"), "games");
    EXPECT_FALSE(controlField("Maintainer").empty());
    // Worked out by dpkg-shlibdeps from what the game links.
    std::string depends = controlField("Depends");
    for (const char* lib : {"libc6", "libqt6core6", "libqt6widgets6", "libstdc++6"}) {
        EXPECT_NE(depends.find(lib), std::string::npos) << lib << " in " << depends;
    }
}

TEST(DebianPackage, HoldsTheGameUnderUsr) {
    ASSERT_TRUE(fs::is_directory(root / "usr")) << "run the deb_build test first";
    std::map<std::string, char> expected;
    for (const auto& [rel, kind] : expectedInstall()) {
        expected["usr/" + rel] = kind;
    }
    EXPECT_EQ(treeDifference(listTree(root), expected), "");
    EXPECT_EQ(fs::read_symlink(root / "usr/bin/tarvokia"), "../lib/tarvokia/tarvokia");

    std::string entry =
        readFile(root / "usr/share/applications" / (std::string(appId) + ".desktop"));
    std::optional<std::string> exec = desktopValue(entry, "Exec");
    ASSERT_TRUE(exec);
    EXPECT_EQ(execWords(*exec), std::vector<std::string>{"/usr/lib/tarvokia/tarvokia-desktop"});
}

TEST(DebianPackage, UnpackedGameFindsItsPictures) {
    ScratchDir cwd;
    ChildRun r = runGameFor({(root / "usr/bin/tarvokia").string()}, cwd.path());
    expectFoundItsPictures(r);
}

} // namespace
} // namespace tarvokia::test
