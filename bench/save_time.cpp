// SPDX-License-Identifier: GPL-3.0-or-later
// What a save costs on the disk of a folder: the median save of the two
// records beside the median 30-byte write and flush (fdatasync) of one
// file in the same folder, which is as little as any save that reaches the
// disk can cost; and the median save when player.dat holds 256 MiB after
// record 1, beside the save without them. Targets: a save at most 4 times
// the write and flush (two flushes in a row are the floor of a pair that
// is saved all or nothing), and the long save at most 1.5 times the short.
//
//   save_time [--rounds N] [--smoke] FOLDER
//
// FOLDER is made when missing and emptied of what the measurement made.
// Exits 1 when a target is missed, unless --smoke (a brief run that only
// shows that it still works).
#include "bench/median.h"
#include "persist/records.h"
#include "persist/savefiles.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Seconds that `f` takes, the median of `rounds` runs.
template <class F> double timed(int rounds, F&& f) {
    std::vector<double> took;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = Clock::now();
        f(i);
        took.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return tarvokia::bench::medianOf(std::move(took));
}

bool check(const char* what, double value, double limit) {
    const bool met = value <= limit;
    std::printf("  %-52s %s\n", what, met ? "met" : "MISSED");
    return met;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "save_time: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 31;
    bool smoke = false;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--smoke")
            smoke = true;
        else
            folder = a;
    }
    if (folder.empty()) {
        std::fprintf(stderr, "usage: save_time [--rounds N] [--smoke] FOLDER\n");
        return 2;
    }
    fs::create_directories(folder);
    fs::current_path(folder);
    for (const char* f : {"player.dat", "items.dat", "flushed.dat"})
        fs::remove(f);

    // The records of two heroes, saved in turn so that each save changes
    // the files.
    tarvokia::Player a, b;
    a.name = "Ann";
    b.name = "Bo";
    b.gold = 300;
    const std::string heroes[] = {tarvokia::encodePlayer(a).bytes, tarvokia::encodePlayer(b).bytes};
    const std::string items = tarvokia::encodeItems({});
    auto save = [&](int i) {
        if (auto t = tarvokia::writeSavedGame(heroes[i % 2], items)) {
            std::fprintf(stderr, "save_time: the save failed: %s: %s\n", t->file.c_str(),
                         t->reason.c_str());
            std::exit(2);
        }
    };

    // One 30-byte write and its flush, in the same folder.
    const int fd = ::open("flushed.dat", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        fail("flushed.dat");
    const double flushed = timed(rounds, [&](int i) {
        if (::pwrite(fd, heroes[i % 2].data(), 30, 0) != 30 || ::fdatasync(fd) != 0)
            fail("flushed.dat");
    });
    ::close(fd);

    save(0);
    const double shortSave = timed(rounds, save);

    // 256 MiB of data after record 1 of player.dat, written once and
    // flushed, so that the saves find them on the disk.
    {
        const int p = ::open("player.dat", O_WRONLY | O_CLOEXEC);
        if (p < 0)
            fail("player.dat");
        const std::string piece(1 << 20, '\x5A');
        for (off_t at = 30; at < 30 + (off_t{256} << 20); at += static_cast<off_t>(piece.size()))
            if (::pwrite(p, piece.data(), piece.size(), at) != static_cast<ssize_t>(piece.size()))
                fail("player.dat");
        if (::fsync(p) != 0)
            fail("player.dat");
        ::close(p);
    }
    const double longSave = timed(rounds, save);
    for (const char* f : {"player.dat", "items.dat", "flushed.dat"})
        fs::remove(f);

    std::printf("  in %s, the median of %d rounds:\n", fs::current_path().c_str(), rounds);
    std::printf("  %-52s %9.3f ms\n", "a 30-byte write and its flush", flushed * 1000);
    std::printf("  %-52s %9.3f ms\n", "a save", shortSave * 1000);
    std::printf("  %-52s %9.3f ms\n", "a save, player.dat 256 MiB long", longSave * 1000);
    bool met = check("a save at most 4 x the write and its flush:", shortSave, 4 * flushed);
    met = check("the long save at most 1.5 x the save:", longSave, 1.5 * shortSave) && met;
    return met || smoke ? 0 : 1;
}
