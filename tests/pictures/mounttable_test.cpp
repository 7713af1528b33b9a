// SPDX-License-Identifier: GPL-3.0-or-later
// The mount table as the game reads it: each change names the mount points
// that came, went or changed, their names as the bytes they are, and a
// mount point is told a step of a picture's way only where it is one.
#include "pictures/mounttable.h"
#include "pictures/picturefiles.h"
#include "support/picture_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace tarvokia::test {
namespace {

void writeTable(const std::string& path, const std::vector<std::string>& lines) {
    std::ofstream out(path, std::ios::trunc);
    for (const std::string& l : lines)
        out << l << '\n';
}

const std::string rootLine = "21 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw";
const std::string tmpLine = "30 21 0:40 / /tmp rw,nosuid shared:9 - tmpfs tmpfs rw";
const std::string oddLine =
    "31 21 0:41 / /media/my\\040disk\\134x rw shared:10 - vfat /dev/sdb1 rw";

TEST(MountTable, NamesTheMountPointsThatCameWentOrChanged) {
    TempFolder dir;
    const std::string table = dir.path() + "/mountinfo";
    writeTable(table, {rootLine, tmpLine});
    MountTable mounts(table);
    EXPECT_TRUE(mounts.changed().empty());

    writeTable(table, {rootLine, tmpLine, oddLine});
    EXPECT_EQ(mounts.changed(), std::vector<std::string>{"/media/my disk\\x"});
    EXPECT_TRUE(mounts.changed().empty()) << "told once";

    // Remounted read-only, and one gone.
    std::string readOnly = tmpLine;
    readOnly.replace(readOnly.find("rw,nosuid"), 2, "ro");
    writeTable(table, {rootLine, readOnly});
    std::vector<std::string> moved = mounts.changed();
    std::sort(moved.begin(), moved.end());
    EXPECT_EQ(moved, (std::vector<std::string>{"/media/my disk\\x", "/tmp", "/tmp"}));
}

TEST(MountTable, AMountPointIsOnAWayOnlyWhereItIsAStep) {
    TempFolder dir;
    writePictureFiles(dir.path());
    PictureFiles files(dir.path());
    ASSERT_EQ(files.look(std::string(pics::hero1), false).state, PictureState::Read);
    const std::string hero = files.path(pics::hero1);
    EXPECT_TRUE(files.onAWay({hero}));
    EXPECT_TRUE(files.onAWay({"/tmp", dir.path() + "/bmp"}));
    EXPECT_TRUE(files.onAWay({"/"}));
    EXPECT_FALSE(files.onAWay({dir.path() + "/elsewhere", dir.path() + "/bmp/other.bmp"}));
    EXPECT_FALSE(files.onAWay({}));
}

} // namespace
} // namespace tarvokia::test
