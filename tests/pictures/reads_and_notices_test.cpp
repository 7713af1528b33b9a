// SPDX-License-Identifier: GPL-3.0-or-later
// The picture files as the game reads and watches them, with no decoder: a
// bitmap's header never makes the game read more than a picture of 4096
// pixels a side can need; files that come and go beside the way to a
// picture wake nothing, while every change to the way itself is told; a
// notice walks again only the pictures it concerns; and a notice that one
// picture's look takes in still reaches whoever waits on the notices.
#include "pictures/picturefiles.h"
#include "support/picture_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tarvokia {
namespace {

namespace fs = std::filesystem;

using test::put32;

void put16(std::string& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// A bitmap of `width` by `height` at 24 bits a pixel, every byte of its
// pixels `shade`, its pixels right after the headers.
std::string bitmap(std::uint32_t width, std::uint32_t height, char shade = 'a') {
    const auto grey = static_cast<std::uint32_t>(static_cast<unsigned char>(shade)) * 0x010101u;
    return test::bitmapBytes(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                             grey);
}

void writeFile(const fs::path& p, const std::string& bytes) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << p;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// A case's words as a test's name.
std::string caseName(const char* what) {
    std::string name;
    for (const char* c = what; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

// Whether the notices' descriptor turns readable within `ms`.
bool woken(const PictureFiles& files, int ms) {
    pollfd p{.fd = files.noticeFd(), .events = POLLIN, .revents = 0};
    return ::poll(&p, 1, ms) > 0;
}

// A game folder of its own, under the folder the test runs in (a build
// folder, where nothing else comes and goes), with the pictures in bmp/.
class PictureFolder : public testing::Test {
  protected:
    void SetUp() override {
        // Each test its own folder, so that tests run side by side never
        // touch each other's ways.
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        std::replace(name.begin(), name.end(), '/', '.');
        root = fs::absolute(fs::path("pictures-" + name));
        fs::remove_all(root);
        fs::create_directories(root / "game" / "bmp");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(root / "elsewhere", fs::perms::owner_all, ignored);
        fs::remove_all(root, ignored);
    }
    fs::path game() const { return root / "game"; }
    fs::path bmp() const { return game() / "bmp"; }
    // The bmp folder becomes a link to elsewhere/pics, which holds hero.bmp.
    void linkBmpElsewhere() const {
        fs::create_directories(root / "elsewhere" / "pics");
        fs::remove(bmp());
        fs::create_directory_symlink(root / "elsewhere" / "pics", bmp());
        writeFile(root / "elsewhere" / "pics" / "hero.bmp", bitmap(2, 2));
    }

    fs::path root;
};

// --- what a header may ask for -----------------------------------------

struct Header {
    const char* what;
    std::function<std::string()> bytes;
    std::uint64_t fileSize; // 0: the bytes' own length
    bool taken;
};

// A 1-by-1 bitmap whose pixels begin `at` bytes into the file.
std::string pixelsAt(std::uint32_t at) {
    std::string b = bitmap(1, 1);
    put32(b, 10, at);
    put32(b, 2, at + 4);
    return b;
}

// A run-length coded bitmap of 8 bits a pixel, `width` by `height`, whose
// header says its runs take `runs` bytes.
std::string coded(std::uint32_t width, std::uint32_t height, std::uint32_t runs) {
    std::string b = bitmap(1, 1);
    b.resize(54 + 256 * 4);
    put32(b, 10, 54 + 256 * 4);
    put32(b, 18, width);
    put32(b, 22, height);
    put16(b, 28, 8);
    put32(b, 30, 1);
    put32(b, 34, runs);
    put32(b, 2, 54 + 256 * 4 + runs);
    return b;
}

constexpr std::uint64_t gib = std::uint64_t{1} << 30;
constexpr std::uint32_t mostBefore = 14 + 40 + 16 + 256 * 4;
constexpr std::uint32_t longestRuns = (2 * 4096 + 2) * 4096 + 2;

const Header headers[] = {
    {"a plain bitmap", [] { return bitmap(3, 2); }, 0, true},
    {"the pixels after headers, masks and a palette of 256", [] { return pixelsAt(mostBefore); },
     mostBefore + 4, true},
    {"the pixels one byte further on", [] { return pixelsAt(mostBefore + 1); }, mostBefore + 5,
     false},
    {"the pixels 3 GiB into a file that long", [] { return pixelsAt(3 * gib); }, 3 * gib + 4,
     false},
    {"the pixels inside the headers", [] { return pixelsAt(40); }, 44, false},
    {"runs as long as the longest coding of 4096 by 4096",
     [] { return coded(4096, 4096, longestRuns); }, 54 + 1024 + longestRuns, true},
    {"runs one byte longer", [] { return coded(4096, 4096, longestRuns + 1); },
     54 + 1024 + longestRuns + 1, false},
    {"runs of 3 GiB for a 1 by 1 picture", [] { return coded(1, 1, 3 * gib); }, 4 * gib, false},
    {"4097 pixels wide", [] { return bitmap(4097, 1); }, 0, false},
    {"the file shorter than its rows", [] { return bitmap(16, 16).substr(0, 300); }, 0, false},
};

class HeaderAsks : public testing::TestWithParam<Header> {};

TEST_P(HeaderAsks, NoMoreThanAPictureOf4096ASideCanNeed) {
    const Header& h = GetParam();
    const std::string b = h.bytes();
    const std::uint64_t size = h.fileSize != 0 ? h.fileSize : b.size();
    const std::uint64_t length = bitmapLength(std::string_view(b).substr(0, 138), size);
    if (!h.taken) {
        EXPECT_EQ(length, 0U);
        return;
    }
    EXPECT_GT(length, 0U);
    EXPECT_LE(length, size);
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, HeaderAsks, testing::ValuesIn(headers),
                         [](const auto& p) { return caseName(p.param.what); });

TEST_F(PictureFolder, PixelsFarIntoASparseFileAreRefusedAtOnceUnread) {
    // The file holds every byte the header names, but no picture of 4096 a
    // side needs them: nothing past the header is read, nothing is held.
    const fs::path hero = bmp() / "hero.bmp";
    writeFile(hero, pixelsAt(3 * gib).substr(0, 54));
    ASSERT_EQ(::truncate(hero.c_str(), static_cast<off_t>(3 * gib + 4)), 0);
    PictureFiles files(game().string());
    bool decoded = false;
    const auto start = std::chrono::steady_clock::now();
    const PictureFiles::Look look = files.look("\\bmp\\hero.bmp", false, [&](int, std::size_t) {
        decoded = true;
        return true;
    });
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(look.state, PictureState::Unreadable);
    EXPECT_FALSE(decoded) << "nothing more is read";
    EXPECT_LT(took, std::chrono::milliseconds(200));

    // The same header with its pixels right after it goes to the decoder,
    // which reads the file itself; what it says goes.
    writeFile(hero, bitmap(2, 2, 'q'));
    std::string read;
    auto decode = [&](int fd, std::size_t length) {
        read.resize(length);
        return ::pread(fd, read.data(), length, 0) == static_cast<ssize_t>(length);
    };
    const PictureFiles::Look again = files.look("\\bmp\\hero.bmp", false, decode);
    EXPECT_EQ(again.state, PictureState::Read);
    EXPECT_EQ(again.length, read.size());
    EXPECT_TRUE(again.bytes.empty());
    EXPECT_EQ(read, bitmap(2, 2, 'q'));
    EXPECT_EQ(files.look("\\bmp\\hero.bmp", false, [](int, std::size_t) { return false; }).state,
              PictureState::Unreadable);
}

// --- what wakes the game -------------------------------------------------

TEST_F(PictureFolder, FilesThatComeAndGoBesideTheWayWakeNothing) {
    // The bmp folder is a link to a folder elsewhere: the steps of both
    // ways are watched, and each folder on them sees files come and go, and
    // a file and a folder beside the way touched and chmod-ed.
    linkBmpElsewhere();
    const std::vector<fs::path> folders = {root, game(), bmp(), root / "elsewhere",
                                           root / "elsewhere" / "pics"};
    for (const fs::path& folder : folders) {
        writeFile(folder / "beside", "unrelated");
        fs::create_directory(folder / "beside.d");
    }
    PictureFiles files(game().string());
    ASSERT_EQ(files.look("\\bmp\\hero.bmp", false).state, PictureState::Read);
    ASSERT_FALSE(files.needsLooking());
    ASSERT_FALSE(files.takeNotices());

    for (const fs::path& folder : folders) {
        for (int i = 0; i < 5; ++i) {
            for (const fs::path& p : {folder / "beside", folder / "beside.d"}) {
                ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), nullptr, 0), 0);
                ASSERT_EQ(::chmod(p.c_str(), i % 2 == 0 ? 0700 : 0755), 0);
            }
            const fs::path p = folder / ("other" + std::to_string(i));
            writeFile(p, "unrelated");
            fs::rename(p, folder / "renamed");
            fs::remove(folder / "renamed");
        }
        fs::create_directory(folder / "sub");
        fs::remove(folder / "sub");
        EXPECT_FALSE(woken(files, 50)) << "woken by files in " << folder;
    }
    EXPECT_FALSE(files.takeNotices());
    const std::uint64_t walks = files.walks();
    EXPECT_TRUE(files.look("\\bmp\\hero.bmp", true).same);
    EXPECT_EQ(files.walks(), walks);
}

TEST_F(PictureFolder, OnlyWhereANameIsMissingDoesAFolderTellOfItsEntries) {
    fs::remove(bmp());
    PictureFiles files(game().string());
    ASSERT_EQ(files.look("\\bmp\\hero.bmp", false).state, PictureState::Missing);
    // Other names come and go in the folder that misses "bmp": they may
    // wake the game, but concern no picture.
    writeFile(game() / "notes.txt", "unrelated");
    fs::remove(game() / "notes.txt");
    EXPECT_FALSE(files.takeNotices());
    // Nothing beside the way elsewhere wakes it at all.
    writeFile(root / "notes.txt", "unrelated");
    fs::remove(root / "notes.txt");
    (void)files.takeNotices();
    EXPECT_FALSE(woken(files, 50));
    // The missing name comes.
    fs::create_directory(bmp());
    ASSERT_TRUE(woken(files, 1000));
    EXPECT_TRUE(files.takeNotices());
    EXPECT_EQ(files.look("\\bmp\\hero.bmp", false).state, PictureState::Missing);
    writeFile(bmp() / "hero.bmp", bitmap(2, 2));
    ASSERT_TRUE(woken(files, 1000));
    EXPECT_TRUE(files.takeNotices());
    EXPECT_EQ(files.look("\\bmp\\hero.bmp", false).state, PictureState::Read);
    // Now that nothing is missing, the folders' entries are no concern.
    writeFile(game() / "notes.txt", "unrelated");
    writeFile(bmp() / "notes.txt", "unrelated");
    EXPECT_FALSE(woken(files, 50));
}

// Where no mark can be had (an older kernel, a file system without file
// handles), each step's folder is watched instead: it tells of its entries'
// times and permissions too, which may wake the game but change no picture
// and walk no way.
TEST_F(PictureFolder, WhereNoMarkCanBeHadAFolderWatchStandsIn) {
    writeFile(bmp() / "hero.bmp", bitmap(2, 2));
    writeFile(bmp() / "beside", "unrelated");
    PictureFiles files(game().string(), true, false);
    ASSERT_EQ(files.look("\\bmp\\hero.bmp", false).state, PictureState::Read);
    ASSERT_FALSE(files.needsLooking());
    const std::uint64_t walks = files.walks();
    ASSERT_EQ(::chmod((bmp() / "beside").c_str(), 0600), 0);
    EXPECT_TRUE(woken(files, 1000)) << "a folder watch hears its entries";
    EXPECT_FALSE(files.takeNotices());
    EXPECT_TRUE(files.look("\\bmp\\hero.bmp", true).same);
    EXPECT_EQ(files.walks(), walks);

    // The same with the steps marked: nothing is heard at all.
    PictureFiles marked(game().string());
    ASSERT_EQ(marked.look("\\bmp\\hero.bmp", false).state, PictureState::Read);
    ASSERT_EQ(::chmod((bmp() / "beside").c_str(), 0644), 0);
    EXPECT_FALSE(woken(marked, 50));
}

// A change to the way to the hero's picture: game/bmp is a link to
// elsewhere/pics, which holds hero.bmp.
struct WayChange {
    const char* what;
    std::function<void(const fs::path& root)> change;
    PictureState after;
    // The superuser reads on where others cannot: the very file as before.
    bool superuserReadsOn = false;
};

const WayChange wayChanges[] = {
    {"the game folder renamed", [](const fs::path& r) { fs::rename(r / "game", r / "game.old"); },
     PictureState::Missing},
    {"the link's target renamed",
     [](const fs::path& r) { fs::rename(r / "elsewhere" / "pics", r / "elsewhere" / "old"); },
     PictureState::Missing},
    {"the link replaced by one to another folder",
     [](const fs::path& r) {
         fs::create_directories(r / "other");
         writeFile(r / "other" / "hero.bmp", bitmap(3, 3, 'z'));
         fs::create_directory_symlink(r / "other", r / "game" / "new");
         fs::rename(r / "game" / "new", r / "game" / "bmp");
     },
     PictureState::Read},
    {"a folder on the way deleted", [](const fs::path& r) { fs::remove_all(r / "elsewhere"); },
     PictureState::Missing},
    {"a folder on the way closed to all",
     [](const fs::path& r) { fs::permissions(r / "elsewhere", fs::perms::none); },
     PictureState::Unreadable, true},
    {"the picture replaced by a rename",
     [](const fs::path& r) {
         writeFile(r / "elsewhere" / "pics" / "new", bitmap(1, 1, 'n'));
         fs::rename(r / "elsewhere" / "pics" / "new", r / "elsewhere" / "pics" / "hero.bmp");
     },
     PictureState::Read},
    {"the picture written through a second name",
     [](const fs::path& r) {
         fs::create_hard_link(r / "elsewhere" / "pics" / "hero.bmp", r / "second");
         const int fd = ::open((r / "second").c_str(), O_WRONLY | O_CLOEXEC);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::pwrite(fd, "x", 1, 54), 1);
         ::close(fd);
     },
     PictureState::Read},
};

class WayChanges : public PictureFolder, public testing::WithParamInterface<WayChange> {};

// With the steps marked, and with folder watches standing in where no
// mark can be had.
TEST_P(WayChanges, AreToldAndLookedAtAgain) {
    for (const bool marks : {true, false}) {
        SCOPED_TRACE(marks ? "steps marked" : "folders watched");
        if (!marks) {
            TearDown();
            SetUp();
        }
        linkBmpElsewhere();
        PictureFiles files(game().string(), true, marks);
        const PictureFiles::Look first = files.look("\\bmp\\hero.bmp", false);
        ASSERT_EQ(first.state, PictureState::Read);
        ASSERT_FALSE(files.needsLooking());

        GetParam().change(root);
        ASSERT_TRUE(woken(files, 1000)) << GetParam().what;
        EXPECT_TRUE(files.takeNotices());
        const PictureFiles::Look now = files.look("\\bmp\\hero.bmp", true);
        if (GetParam().superuserReadsOn && ::geteuid() == 0) {
            EXPECT_EQ(now.state, PictureState::Read);
            EXPECT_TRUE(now.same);
            continue;
        }
        EXPECT_FALSE(now.same);
        EXPECT_EQ(now.state, GetParam().after);
        if (now.state == PictureState::Read) {
            EXPECT_NE(now.bytes, first.bytes);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Hero, WayChanges, testing::ValuesIn(wayChanges),
                         [](const auto& p) { return caseName(p.param.what); });

// --- the program's folder moved while the game runs ------------------------

// The player moves or renames the game's folder while playing: the
// pictures go with it. The one shown stays (the very file, moved), and a
// picture written in the new place shows; the old place is no concern any
// more. The executable's link is played here by a link of the test's own,
// which the test points at the new place as the kernel does
// /proc/self/exe.
TEST_F(PictureFolder, TheProgramFolderMovedTakesItsPicturesAlong) {
    writeFile(bmp() / "hero.bmp", bitmap(2, 2, 'a'));
    const fs::path exe = root / "exe";
    fs::create_symlink(game() / "tarvokia", exe);
    PictureFiles files(programFolder(exe.c_str()));
    files.followProgram(exe.string());
    const std::string tail = "\\bmp\\hero.bmp";
    ASSERT_EQ(files.look(tail, false).state, PictureState::Read);

    fs::rename(game(), root / "moved");
    fs::remove(exe);
    fs::create_symlink(root / "moved" / "tarvokia", exe);
    ASSERT_TRUE(woken(files, 1000));
    EXPECT_TRUE(files.takeNotices());
    const PictureFiles::Look moved = files.look(tail, true);
    EXPECT_EQ(moved.state, PictureState::Read);
    EXPECT_TRUE(moved.same) << "the very picture, moved with its folder";
    EXPECT_EQ(files.folder(), (root / "moved").string());

    writeFile(root / "moved" / "bmp" / "hero.bmp", bitmap(2, 2, 'z'));
    ASSERT_TRUE(woken(files, 1000));
    EXPECT_TRUE(files.takeNotices());
    EXPECT_EQ(files.look(tail, true).bytes, bitmap(2, 2, 'z'));

    fs::create_directories(bmp());
    writeFile(bmp() / "hero.bmp", bitmap(2, 2, 'o'));
    EXPECT_FALSE(woken(files, 50)) << "the old place is no concern";

    // A folder given by name stays that folder: moved, its pictures are
    // missing there.
    PictureFiles named(game().string());
    ASSERT_EQ(named.look(tail, false).state, PictureState::Read);
    fs::rename(game(), root / "named");
    ASSERT_TRUE(woken(named, 1000));
    EXPECT_TRUE(named.takeNotices());
    EXPECT_EQ(named.look(tail, true).state, PictureState::Missing);
}

// --- a picture the player may not read, and then may ------------------------

struct Closed {
    const char* what;
    const char* name; // under the game folder
    mode_t open;
};

const Closed closedCases[] = {
    {"the picture", "bmp/hero.bmp", 0644},
    {"the bmp folder", "bmp", 0755},
};

class ReadableAgain : public PictureFolder, public testing::WithParamInterface<Closed> {
  protected:
    // What a player sees, in steps; empty when all went as it should.
    std::string asPlayer(bool marks) const {
        const fs::path closed = game() / GetParam().name;
        PictureFiles files(game().string(), true, marks);
        const std::string tail = "\\bmp\\hero.bmp";
        if (files.look(tail, false).state != PictureState::Read)
            return "not read at first";
        if (::chmod(closed.c_str(), 0) != 0)
            return "cannot close it";
        if (!woken(files, 1000) || !files.takeNotices())
            return "closing it is not told";
        if (files.look(tail, true).state != PictureState::Unreadable)
            return "still read when closed";
        if (files.needsLooking())
            return "a look once a second is needed while it is closed";
        if (woken(files, 50))
            return "woken while nothing changed";
        const auto start = std::chrono::steady_clock::now();
        if (::chmod(closed.c_str(), GetParam().open) != 0)
            return "cannot open it";
        if (!woken(files, 1000))
            return "opening it is not told";
        const auto took = std::chrono::steady_clock::now() - start;
        if (!files.takeNotices() || files.look(tail, true).state != PictureState::Read)
            return "not read once it can be";
        if (took > std::chrono::milliseconds(10))
            return "told only after " + std::to_string(took / std::chrono::milliseconds(1)) + " ms";
        return {};
    }
};

// Run as a player would, whom permissions hold (root passes them all): in
// a child that has given root up, on a game folder of its own.
TEST_P(ReadableAgain, IsToldAtOnceWithNoLookOnceASecond) {
    writeFile(bmp() / "hero.bmp", bitmap(2, 2));
    if (::geteuid() == 0) {
        ASSERT_EQ(::lchown(root.c_str(), 65534, 65534), 0);
        for (const auto& p : fs::recursive_directory_iterator(root))
            ASSERT_EQ(::lchown(p.path().c_str(), 65534, 65534), 0);
    }
    for (const bool marks : {true, false}) {
        SCOPED_TRACE(marks ? "steps marked" : "folders watched");
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(out[0]);
            std::string what = "could not give up root";
            if (::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0))
                what = asPlayer(marks);
            (void)!::write(out[1], what.data(), what.size());
            ::_exit(what.empty() ? 0 : 1);
        }
        ::close(out[1]);
        std::string what(256, '\0');
        const ssize_t n = ::read(out[0], what.data(), what.size());
        what.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        ::close(out[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::chmod((game() / GetParam().name).c_str(), GetParam().open);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(Hero, ReadableAgain, testing::ValuesIn(closedCases),
                         [](const auto& p) { return caseName(p.param.what); });

// --- what a notice costs, and where it goes ----------------------------------

TEST_F(PictureFolder, ANoticeWalksAgainOnlyThePicturesItConcerns) {
    std::vector<std::string> tails;
    for (int i = 0; i < 19; ++i) {
        tails.push_back("\\bmp\\p" + std::to_string(i) + ".bmp");
        writeFile(bmp() / ("p" + std::to_string(i) + ".bmp"), bitmap(1, 1));
    }
    PictureFiles files(game().string());
    for (const std::string& t : tails)
        ASSERT_EQ(files.look(t, false).state, PictureState::Read);
    auto walksOfAllLooks = [&] {
        const std::uint64_t before = files.walks();
        for (const std::string& t : tails)
            (void)files.look(t, true);
        return files.walks() - before;
    };
    EXPECT_EQ(walksOfAllLooks(), 0U);

    // One picture's file written to: it is read again, no way walked.
    writeFile(bmp() / "p7.bmp", bitmap(1, 1, 'b'));
    ASSERT_TRUE(woken(files, 1000));
    EXPECT_TRUE(files.takeNotices());
    const std::uint64_t before = files.walks();
    EXPECT_EQ(files.look(tails[7], true).bytes, bitmap(1, 1, 'b'));
    EXPECT_EQ(files.walks(), before);
    EXPECT_EQ(walksOfAllLooks(), 0U);

    // One picture's file replaced: only its way is walked again.
    writeFile(bmp() / "new", bitmap(1, 1, 'c'));
    fs::rename(bmp() / "new", bmp() / "p7.bmp");
    ASSERT_TRUE(woken(files, 1000));
    EXPECT_TRUE(files.takeNotices());
    EXPECT_EQ(walksOfAllLooks(), 1U);

    // The folder that holds them all: every way is.
    fs::permissions(bmp(), fs::perms::owner_all);
    ASSERT_TRUE(woken(files, 1000));
    EXPECT_TRUE(files.takeNotices());
    EXPECT_EQ(walksOfAllLooks(), 19U);
    EXPECT_EQ(walksOfAllLooks(), 0U);
}

TEST_F(PictureFolder, ANoticeALookTakesInForAnotherPictureStillWakesTheClock) {
    // One clock round looks at the hero, then at the monster; the hero's
    // file changes between the two, and the monster's look takes in the
    // notice. The clock must still hear of it, or the hero stays old until
    // something else wakes the game.
    writeFile(bmp() / "hero.bmp", bitmap(1, 1, 'h'));
    writeFile(bmp() / "monster.bmp", bitmap(1, 1, 'm'));
    PictureFiles files(game().string());
    ASSERT_EQ(files.look("\\bmp\\hero.bmp", false).state, PictureState::Read);
    ASSERT_EQ(files.look("\\bmp\\monster.bmp", false).state, PictureState::Read);
    ASSERT_FALSE(files.takeNotices());

    EXPECT_TRUE(files.look("\\bmp\\hero.bmp", true).same);
    writeFile(bmp() / "hero.bmp", bitmap(1, 1, 'H'));
    ASSERT_TRUE(woken(files, 1000));
    EXPECT_TRUE(files.look("\\bmp\\monster.bmp", true).same);

    EXPECT_TRUE(woken(files, 0)) << "the notice is still there to be heard";
    EXPECT_TRUE(files.takeNotices());
    EXPECT_FALSE(woken(files, 0));
    EXPECT_FALSE(files.takeNotices()) << "told once";
    const PictureFiles::Look hero = files.look("\\bmp\\hero.bmp", true);
    EXPECT_FALSE(hero.same);
    EXPECT_EQ(hero.bytes, bitmap(1, 1, 'H'));

    // A notice about the very picture looked at is that look's own: it
    // wakes nothing more.
    writeFile(bmp() / "hero.bmp", bitmap(1, 1, 'i'));
    ASSERT_TRUE(woken(files, 1000));
    EXPECT_EQ(files.look("\\bmp\\hero.bmp", true).bytes, bitmap(1, 1, 'i'));
    EXPECT_FALSE(woken(files, 0));
    EXPECT_FALSE(files.takeNotices());
}

} // namespace
} // namespace tarvokia
