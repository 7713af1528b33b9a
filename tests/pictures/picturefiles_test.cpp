// SPDX-License-Identifier: GPL-3.0-or-later
// The picture files, without Qt: whatever lies in a picture's place, a look
// at it never waits and tells a missing picture from one that cannot be
// read, and the program's folder is found whatever its name.
#include "core/picturenames.h"
#include "pictures/picturefiles.h"
#include "support/picture_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvokia::test {
namespace {

TEST(PictureInPlace, EachIsReadMissingOrUnreadableAtOnce) {
    for (const InPlace& c : inPlace) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        writePictureFiles(dir.path());
        const std::string folder = dir.path() + "/bmp";
        c.make(folder + "/yorlf1.bmp", folder);
        PictureFiles files(dir.path());
        const std::string tail(pics::hero1);
        const auto start = std::chrono::steady_clock::now();
        for (bool kept : {false, true}) {
            const PictureFiles::Look look = files.look(tail, kept);
            EXPECT_EQ(look.state, c.state);
            EXPECT_EQ(files.state(tail), c.state);
            if (c.state == PictureState::Read && !look.same) {
                EXPECT_EQ(look.bytes.substr(0, 2), "BM");
            }
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    }
}

// Run as a player would, who cannot look into a folder: root passes every
// permission, so the look is made in a child that has given root up.
TEST(PictureInPlace, AFolderThatCannotBeSearchedCannotBeRead) {
    TempFolder dir;
    writePictureFiles(dir.path());
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string bmp = dir.path() + "/bmp";
    ASSERT_EQ(::chmod(bmp.c_str(), 0), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        PictureFiles files(dir.path());
        const std::string tail(pics::hero1);
        files.look(tail, false);
        ::_exit(files.state(tail) == PictureState::Unreadable ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(bmp.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not 'cannot be read'; 3: could not give up root";
}

TEST(ProgramFolder, IsTheBytesOfTheFolderOfTheExecutable) {
    TempFolder dir;
    // A folder whose name is no text in any encoding, with the pictures.
    const std::string odd = dir.path() + "/\xff\xfe";
    ASSERT_EQ(::mkdir(odd.c_str(), 0755), 0);
    writePictureFiles(odd);
    const std::string exe = odd + "/tarvokia";
    const std::string link = dir.path() + "/exe";
    ASSERT_EQ(::symlink(exe.c_str(), link.c_str()), 0);

    EXPECT_EQ(programFolder(link.c_str()), odd);
    EXPECT_EQ(programFolder("/proc/self/exe"),
              std::filesystem::canonical(TARVOKIA_TEST_FOLDER).string());
    EXPECT_EQ(programFolder((dir.path() + "/not-there").c_str()), "");

    PictureFiles files(programFolder(link.c_str()));
    for (std::string_view tail : pics::all)
        EXPECT_EQ(files.look(std::string(tail), false).state, PictureState::Read) << tail;
}

} // namespace
} // namespace tarvokia::test
