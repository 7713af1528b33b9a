// SPDX-License-Identifier: GPL-3.0-or-later
// The file helpers on real files: reads and writes that go a bounded piece
// at a time, opens that never wait on a pipe or a device, flushes that tell
// a disk that failed from one that has nothing to flush, and links followed
// to the file they end at.
#include "posix/disk.h"
#include "posix/files.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarvokia {
namespace {

using namespace std::chrono_literals;

// Puts the system's calls back after a test that stood in for some of them.
struct DiskStandIn {
    DiskStandIn() = default;
    ~DiskStandIn() { disk = systemDisk; }
    DiskStandIn(const DiskStandIn&) = delete;
    DiskStandIn& operator=(const DiskStandIn&) = delete;
};

// Each test gets a folder of its own and a descriptor for it. Files are prepared and inspected
// with plain streams and system calls, so a fault in the helpers cannot hide itself in the checks.
class Files : public ::testing::Test {
  protected:
    test::TempFolder folder;
    // Members are built in the order they are declared, so folder has to stay above dir, which
    // needs its path.
    Fd dir = openFolder(AT_FDCWD, folder.path());

    std::string path(const std::string& name) const { return folder.path() + "/" + name; }

    void make(const std::string& name, const std::string& bytes) const {
        // The stream is a temporary and closes at the end of the statement, so the bytes are in
        // the file when this returns. A file already there is emptied first.
        std::ofstream(path(name), std::ios::binary) << bytes;
    }

    std::string contents(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    Fd open(const std::string& name, int flags = O_RDONLY) const {
        // The mode 0600 matters only when the flags create the file.
        return openIn(dir.get(), name, flags, 0600);
    }
};

// Bytes that tell one place of a file from another.
std::string pattern(std::size_t size) {
    std::string s(size, '\0');
    // The letters step by 7, and the whole row shifts by one after every 251 bytes: byte 251 is
    // 'q' where the plain steps would give 'p'. The pattern repeats after 251 * 26 = 6526 bytes,
    // which does not divide 1 MiB, so a piece put in another's place is noticed.
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return s;
}

TEST_F(Files, AReadTakesAtMostWhatIsAskedAndStopsWhereTheFileEnds) {
    constexpr std::size_t mib = std::size_t{1} << 20;
    const std::string bytes = pattern(3 * mib + 5); // more than one piece of a read
    make("f", bytes);
    struct Case {
        off_t offset;
        std::size_t most;
        std::size_t from, length; // what of `bytes` comes back
    };
    // The rows cover the whole file, a short read from the start, reads that cross the 1 MiB mark,
    // and one that runs into the end: 100 bytes asked 3 before it give 3. Starting at the end or
    // 50 past it gives no bytes and no error.
    const Case cases[] = {
        {0, bytes.size(), 0, bytes.size()},
        {0, 10, 0, 10},
        {5, mib + 3, 5, mib + 3},
        {static_cast<off_t>(mib) - 2, 4, mib - 2, 4},
        {static_cast<off_t>(bytes.size()) - 3, 100, bytes.size() - 3, 3},
        {static_cast<off_t>(bytes.size()), 100, 0, 0},
        {static_cast<off_t>(bytes.size()) + 50, 100, 0, 0},
        {7, 0, 0, 0},
    };
    Fd fd = open("f");
    ASSERT_TRUE(fd.open());
    for (const Case& c : cases) {
        // The old text must be replaced and not added to, even when nothing is read.
        std::string out = "left over";
        EXPECT_EQ(readAt(fd.get(), c.offset, c.most, out), std::nullopt);
        // EXPECT_TRUE keeps a failure from printing megabytes; the message gives the sizes
        // instead.
        EXPECT_TRUE(out == bytes.substr(c.from, c.length))
            << "from " << c.offset << ", at most " << c.most << ": " << out.size() << " bytes";
    }
}

TEST_F(Files, AReadAskingForFarMoreThanTheFileHoldsCostsNoMoreThanAPiece) {
    make("small", "twelve bytes");
    Fd fd = open("small");
    std::string out;
    // A header may claim gigabytes; what is held follows what the file gave.
    EXPECT_EQ(readAt(fd.get(), 0, std::size_t{1} << 40, out), std::nullopt);
    EXPECT_EQ(out, "twelve bytes");
    // The capacity is checked because the size would be 12 even if a huge buffer had been set
    // aside first.
    EXPECT_LE(out.capacity(), std::size_t{2} << 20);
}

TEST_F(Files, AReadThatFailsSaysWhyInEnglish) {
    ASSERT_EQ(::mkdir(path("d").c_str(), 0700), 0);
    Fd fd(::open(path("d").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string out = "left over";
    EXPECT_EQ(readAt(fd.get(), 0, 10, out), "Is a directory");
    // A failed read empties the output too, so a caller never finds old bytes in it.
    EXPECT_EQ(out, "");
    EXPECT_EQ(readAt(-1, 0, 10, out), "Bad file descriptor");
}

// How a stand-in disk answers each write: a number of bytes it takes (at
// most what was asked), or -1 with an error number. After its script it
// takes everything.
struct WriteScript {
    // In each pair the first number is the bytes taken and the second the error, used only when
    // the first is negative. A pair of zeros is a write that takes nothing and reports no error.
    std::vector<std::pair<ssize_t, int>> answers;
    std::size_t next = 0;
    int calls = 0;
};
// scriptedWrite has the signature of the call it replaces, with no room for a script, so it finds
// the script here. This must be set before the first write.
WriteScript* script = nullptr;

ssize_t scriptedWrite(int fd, const void* data, std::size_t size, off_t offset) {
    ++script->calls;
    if (script->next == script->answers.size())
        return ::pwrite(fd, data, size, offset);
    const auto [take, err] = script->answers[script->next++];
    if (take < 0) {
        errno = err;
        return -1;
    }
    // The bytes taken are really written, so the file afterwards shows what a short write left
    // behind.
    return ::pwrite(fd, data, std::min(size, static_cast<std::size_t>(take)), offset);
}

// The 30 bytes go in at offset 4 of a ten-byte file. Ten bytes before a full disk leave 14 in all;
// four bytes leave "89" of the old text standing. A write that takes 0 bytes is reported as a full
// disk, since going on might never end.
TEST_F(Files, AWriteGoesOnAfterShortWritesAndInterruptionsAndSaysWhyItStopped) {
    const std::string data = "the new record, thirty bytes!!";
    struct Case {
        const char* what;
        std::vector<std::pair<ssize_t, int>> answers;
        std::optional<std::string> trouble;
        bool wrote;
        std::string file; // what the file holds after, on "0123456789"
    };
    const Case cases[] = {
        {"all at once", {}, std::nullopt, true, "0123" + data},
        {"three bytes a write",
         {{3, 0}, {3, 0}, {3, 0}, {3, 0}, {3, 0}, {3, 0}, {3, 0}, {3, 0}, {3, 0}, {3, 0}},
         std::nullopt,
         true,
         "0123" + data},
        {"interrupted before and between",
         {{-1, EINTR}, {10, 0}, {-1, EINTR}},
         std::nullopt,
         true,
         "0123" + data},
        {"full after ten bytes",
         {{10, 0}, {-1, ENOSPC}},
         "No space left on device",
         true,
         "0123" + data.substr(0, 10)},
        {"a disk that takes nothing more",
         {{4, 0}, {0, 0}},
         "No space left on device",
         true,
         "0123" + data.substr(0, 4) + "89"},
        {"failing at once", {{-1, EIO}}, "Input/output error", false, "0123456789"},
    };
    DiskStandIn standIn;
    disk.writeAt = scriptedWrite;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make("f", "0123456789");
        // A fresh script per case starts again at its first answer. It lives only for this pass of
        // the loop, so the pointer is cleared after the last one.
        WriteScript s{c.answers};
        script = &s;
        Fd fd = open("f", O_RDWR);
        bool wrote = false;
        EXPECT_EQ(writeAll(fd.get(), data, 4, &wrote), c.trouble);
        // The flag tells a file that is still whole from one partly overwritten: it is true once
        // any byte went in, even if the write then failed.
        EXPECT_EQ(wrote, c.wrote);
        EXPECT_EQ(contents("f"), c.file);
        EXPECT_EQ(s.next, s.answers.size()) << "every answer taken";
    }
    script = nullptr;
}

// The process's file mask, left as it was.
mode_t umaskNow() {
    // The mask can only be read by setting another, so it is 0 for a moment for the whole process.
    // No other thread should be creating files meanwhile.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// What a file found in a save's or a picture's place is, once opened.
Trouble kindOf(const Fd& fd) {
    struct stat st {};
    // The question goes to the open descriptor and not to the name, so the answer is about the
    // very file that was opened.
    if (::fstat(fd.get(), &st) != 0)
        return because(errno);
    return regularOnly(st);
}

TEST_F(Files, APipeInAFilesPlaceIsOpenedWithoutWaitingAndRefused) {
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    // With no writer, a plain open for reading would wait for one for good.
    auto opening = std::async(std::launch::async, [&] { return open("pipe"); });
    // A future from std::async waits in its destructor for its task. Opening the other end
    // releases a stuck open first; without that the failing test would hang instead of reporting.
    if (opening.wait_for(5s) != std::future_status::ready) {
        Fd writer(::open(path("pipe").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        FAIL() << "opening a pipe waited for a writer";
    }
    Fd fd = opening.get();
    ASSERT_TRUE(fd.open()) << reasonOf(errno);
    EXPECT_EQ(kindOf(fd), "Not a regular file");

    // To write, a pipe nobody reads is refused at once.
    fd.reset();
    // With the reading end closed just above, the pipe has no reader left. ENXIO comes only from
    // an open that does not block, and the test passes no such flag, so openIn must add it.
    Fd writer = open("pipe", O_WRONLY);
    // errno is saved at once, because the checks that follow may change it.
    const int err = errno;
    EXPECT_FALSE(writer.open());
    EXPECT_EQ(err, ENXIO) << reasonOf(err);
}

TEST_F(Files, OnlyARegularFileIsAFileToReadOrWrite) {
    make("plain", "x");
    ASSERT_EQ(::mkdir(path("folder").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("/dev/null", path("device").c_str()), 0);
    struct Case {
        const char* name;
        std::optional<std::string> trouble;
    };
    const Case cases[] = {
        {"plain", std::nullopt},
        {"folder", "Is a directory"},
        {"device", "Not a regular file"},
    };
    for (const Case& c : cases) {
        Fd fd = open(c.name);
        // Opening works for all three, the device through its link. The refusal comes only from
        // the check of the kind afterwards.
        ASSERT_TRUE(fd.open()) << c.name;
        EXPECT_EQ(kindOf(fd), c.trouble) << c.name;
    }
}

TEST_F(Files, EveryOpenIsClosedOnExecNeverBlocksAndGoesThroughTheDisk) {
    make("plain", "x");
    // A lambda that stands in for a system call cannot capture, so the count is static. It is set
    // to 0 again below in case the test is repeated in one process.
    static int opens = 0;
    opens = 0;
    DiskStandIn standIn;
    disk.openAt = [](int at, const char* name, int flags, mode_t mode) {
        ++opens;
        // The call goes on to systemDisk; going through disk would call this lambda again without
        // end.
        return systemDisk.openAt(at, name, flags, mode);
    };
    Fd fd = open("plain", O_RDWR);
    ASSERT_TRUE(fd.open());
    EXPECT_EQ(opens, 1);
    EXPECT_NE(::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_NE(::fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0);

    Fd made = open("new", O_RDWR | O_CREAT | O_EXCL);
    ASSERT_TRUE(made.open());
    EXPECT_EQ(opens, 2);
    struct stat st {};
    ASSERT_EQ(::fstat(made.get(), &st), 0);
    // 07777 strips the file type from the mode. The system takes the process's mask off the 0600
    // asked for, so the expected value does the same.
    EXPECT_EQ(st.st_mode & 07777, 0600u & ~umaskNow());
}

TEST_F(Files, AFlushSaysWhenTheDiskFailedAndNotWhenThereIsNothingToFlush) {
    // Which of the two flushes was called, and with what it fails.
    static std::vector<std::string> called;
    static int failWith = 0;
    DiskStandIn standIn;
    disk.flush = [](int) {
        called.emplace_back("flush");
        errno = failWith;
        return failWith ? -1 : 0;
    };
    disk.flushData = [](int) {
        called.emplace_back("flushData");
        errno = failWith;
        return failWith ? -1 : 0;
    };
    struct Case {
        int err;
        std::optional<std::string> trouble;
    };
    const Case cases[] = {
        {0, std::nullopt},
        // A file system that cannot flush (a pipe, some network and
        // memory file systems) has nothing to lose.
        {EINVAL, std::nullopt},
        {ENOTSUP, std::nullopt},
        {EBADF, std::nullopt},
        {EIO, "Input/output error"},
        {ENOSPC, "No space left on device"},
        {EDQUOT, "Disk quota exceeded"},
    };
    for (const Case& c : cases) {
        failWith = c.err;
        called.clear();
        EXPECT_EQ(flush(7), c.trouble) << c.err;
        EXPECT_EQ(flushData(7), c.trouble) << c.err;
        // One call each, in this order: neither flush stands in for the other, and a failure is
        // not tried again.
        EXPECT_EQ(called, (std::vector<std::string>{"flush", "flushData"}));
    }
}

TEST_F(Files, AFlushOfARealFileAndFolderSucceeds) {
    make("f", "bytes");
    Fd fd = open("f", O_RDWR);
    EXPECT_EQ(flush(fd.get()), std::nullopt);
    EXPECT_EQ(flushData(fd.get()), std::nullopt);
    EXPECT_EQ(flush(dir.get()), std::nullopt);
}

// A link's target counts from the folder the link is in, so "sub/up" holding "../f" becomes
// "sub/../f". The ".." is kept, not worked out in the text. A target that does not exist is no
// trouble: its name is the result, just as for a plain missing file.
TEST_F(Files, LinksAreFollowedToTheNameTheyEndAt) {
    ASSERT_EQ(::mkdir(path("sub").c_str(), 0700), 0);
    make("f", "x");
    const std::pair<const char*, const char*> links[] = {
        {"to-f", "f"},           {"to-to-f", "to-f"},     {"sub/up", "../f"},
        {"to-sub-up", "sub/up"}, {"dangling", "not-yet"}, {"absolute", "/dev/null"},
        {"loop-a", "loop-b"},    {"loop-b", "loop-a"},
    };
    for (const auto& [name, to] : links)
        ASSERT_EQ(::symlink(to, path(name).c_str()), 0) << name;
    struct Case {
        const char* from;
        const char* to;
        std::optional<std::string> trouble;
    };
    const Case cases[] = {
        {"f", "f", std::nullopt},
        {"missing", "missing", std::nullopt},
        {"to-to-f", "f", std::nullopt},
        {"sub/up", "sub/../f", std::nullopt},
        {"to-sub-up", "sub/../f", std::nullopt},
        {"dangling", "not-yet", std::nullopt},
        {"absolute", "/dev/null", std::nullopt},
        {"loop-a", "", "Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        std::string p = c.from;
        EXPECT_EQ(followLinks(dir.get(), p), c.trouble) << c.from;
        // After trouble the path is not checked, so the empty name in the loop's row has no
        // meaning.
        if (!c.trouble) {
            EXPECT_EQ(p, c.to) << c.from;
        }
    }
}

TEST_F(Files, AFolderThatCannotBeReadIsStillOpenedToReachItsNames) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every folder";
    ASSERT_EQ(::mkdir(path("search-only").c_str(), 0700), 0);
    make("search-only/f", "inside");
    // Mode 0100 lets the owner pass through to a known name but not list the folder. The file had
    // to be made first, since creating one needs write permission.
    ASSERT_EQ(::chmod(path("search-only").c_str(), 0100), 0);
    Fd d = openFolder(dir.get(), "search-only");
    ASSERT_TRUE(d.open());
    Fd f = openIn(d.get(), "f", O_RDONLY);
    ASSERT_TRUE(f.open());
    std::string out;
    EXPECT_EQ(readAt(f.get(), 0, 100, out), std::nullopt);
    EXPECT_EQ(out, "inside");
    ::chmod(path("search-only").c_str(), 0700);
}

TEST(Reasons, AreTheSystemsWordsInEnglish) {
    EXPECT_EQ(reasonOf(ENOENT), "No such file or directory");
    EXPECT_EQ(reasonOf(EACCES), "Permission denied");
    // A number without a known meaning still gives a usable text that contains the number.
    EXPECT_EQ(reasonOf(123456), "Unknown error 123456");
    EXPECT_EQ(because(ENOSPC), "No space left on device");
}

// Ownership goes from a to b by construction, to c by assignment and out again by release, so the
// three destructors at the end of the block have nothing left to close. A plain Fd then shows the
// opposite case.
TEST(Descriptors, CloseOnceAndOnlyWhenTheirOwnerGoes) {
    // Asking for a descriptor's flags fails once it is closed and changes nothing while it is
    // open.
    auto isOpen = [](int fd) { return ::fcntl(fd, F_GETFD) != -1; };
    int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(raw, 0);
    {
        Fd a(raw);
        Fd b(std::move(a));
        EXPECT_EQ(b.get(), raw);
        Fd c;
        c = std::move(b);
        EXPECT_TRUE(isOpen(raw));
        EXPECT_EQ(c.release(), raw);
    }
    // Neither the moved-from descriptors nor the one that released it closed it.
    EXPECT_TRUE(isOpen(raw));
    { Fd d(raw); }
    // This is checked straight away, because a file opened in between could be given the same
    // number.
    EXPECT_FALSE(isOpen(raw));
}

} // namespace
} // namespace tarvokia
