// SPDX-License-Identifier: GPL-3.0-or-later
// What a save costs on the disk of a folder, measured in interleaved rounds
// (each round one of each, so that the disk's moods fall on all alike):
// the game's save of the two records; the least an all-or-nothing pair
// written in place can cost, a journal of the benchmark's own that exists
// already (its journal written in place and flushed, both records written
// in place and each flushed, the journal marked done: three flushes); and
// one 30-byte write and its flush (fdatasync) in the same folder. Then the
// median save when player.dat holds 256 MiB after record 1, beside the save
// without them. Goals: a save at most 1.25 times the three flushes and at
// most 3.6 times the one write and flush, and the long save at most 1.5
// times the short.
//
//   save_time [--rounds N] [--smoke] FOLDER
//
// FOLDER is made when missing and emptied of what the measurement made.
// Exits 1 when a goal is missed, unless --smoke (a brief run that only
// shows that it still works).
#include "bench/median.h"
#include "persist/journal.h"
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

const char* const madeHere[] = {"player.dat", "items.dat",  tarvokia::journalFile, "flushed.dat",
                                "pair-a.dat", "pair-b.dat", "pair-journal.dat"};

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "save_time: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(2);
}

// Seconds that one run of `f` takes.
template <class F> double took(F&& f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

bool check(const char* what, double value, double limit) {
    const bool met = value <= limit;
    std::printf("  %-56s %s\n", what, met ? "met" : "MISSED");
    return met;
}

int openHere(const char* name) {
    const int fd = ::open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(name);
    return fd;
}

void writeAndFlush(int fd, const std::string& bytes, off_t at, const char* name) {
    if (::pwrite(fd, bytes.data(), bytes.size(), at) != static_cast<ssize_t>(bytes.size()) ||
        ::fdatasync(fd) != 0)
        fail(name);
}

// The benchmark's own all-or-nothing pair in place: files that exist, the
// least such a save can do.
struct ThreeFlushes {
    int journal = openHere("pair-journal.dat"), a = openHere("pair-a.dat"),
        b = openHere("pair-b.dat");
    void save(const std::string& hero, const std::string& items) const {
        std::string entry(tarvokia::journalSize, '\0');
        entry.replace(0, hero.size(), hero);
        entry.replace(hero.size(), items.size(), items);
        writeAndFlush(journal, entry, 0, "pair-journal.dat");
        writeAndFlush(a, hero, 0, "pair-a.dat");
        writeAndFlush(b, items, 0, "pair-b.dat");
        if (::pwrite(journal, "d", 1, 0) != 1)
            fail("pair-journal.dat");
    }
    ~ThreeFlushes() {
        for (int fd : {journal, a, b})
            ::close(fd);
    }
};

// 256 MiB of data after record 1 of player.dat, written once and flushed,
// so that the saves find them on the disk.
void lengthenPlayerDat() {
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
    for (const char* f : madeHere)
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
            std::fprintf(stderr, "save_time: the save failed: %s%s%s\n", t->file.c_str(),
                         t->file.empty() ? "" : ": ", t->reason.c_str());
            std::exit(2);
        }
    };

    // The first save makes the files and the journal; so does the first
    // round of the benchmark's own.
    save(0);
    const ThreeFlushes pair;
    pair.save(heroes[0], items);
    const int one = openHere("flushed.dat");
    std::vector<double> saves, limits, flushes;
    for (auto* v : {&saves, &limits, &flushes})
        v->reserve(static_cast<std::size_t>(rounds));
    for (int i = 1; i <= rounds; ++i) {
        saves.push_back(took([&] { save(i); }));
        limits.push_back(took([&] { pair.save(heroes[i % 2], items); }));
        flushes.push_back(took([&] { writeAndFlush(one, heroes[i % 2], 0, "flushed.dat"); }));
    }
    ::close(one);
    using tarvokia::bench::medianOf;
    const double shortSave = medianOf(saves), limit = medianOf(limits), flushed = medianOf(flushes);

    lengthenPlayerDat();
    std::vector<double> longSaves;
    longSaves.reserve(static_cast<std::size_t>(rounds));
    for (int i = 0; i < rounds; ++i)
        longSaves.push_back(took([&] { save(i); }));
    const double longSave = medianOf(longSaves);
    for (const char* f : madeHere)
        fs::remove(f);

    std::printf("  in %s, the median of %d interleaved rounds:\n", fs::current_path().c_str(),
                rounds);
    std::printf("  %-56s %9.3f ms\n", "a 30-byte write and its flush", flushed * 1000);
    std::printf("  %-56s %9.3f ms\n", "a pair in place with a journal there (three flushes)",
                limit * 1000);
    std::printf("  %-56s %9.3f ms  (%.2f x the flush, %.2f x the three)\n", "a save",
                shortSave * 1000, shortSave / flushed, shortSave / limit);
    std::printf("  %-56s %9.3f ms\n", "a save, player.dat 256 MiB long", longSave * 1000);
    bool met = check("a save at most 1.25 x the three flushes:", shortSave, 1.25 * limit);
    met = check("a save at most 3.6 x the write and its flush:", shortSave, 3.6 * flushed) && met;
    met = check("the long save at most 1.5 x the save:", longSave, 1.5 * shortSave) && met;
    return met || smoke ? 0 : 1;
}
