// SPDX-License-Identifier: GPL-3.0-or-later
// Reads any bytes as the two save files of a game and plays them the whole
// way: the game starts, loads them, runs some status ticks and an item
// refresh, saves, and loads that save again. After each step the storm's
// checks of the game must hold; a save that went through must load back
// as it was saved.
//
// The input: one byte of flags (bit 0: no player.dat, bit 1: no items.dat,
// bits 2 to 4: the number of status ticks less one), one byte with the
// length of player.dat, then the bytes of player.dat and, after them, those
// of items.dat.
#include "fuzz_target.h"
#include "play/startup.h"
#include "storm/checks.h"
#include "storm/events.h"
#include "storm/files.h"
#include "support/scripted_host.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

using namespace tarvokia;
using storm::Bytes;
using storm::Ev;
namespace fs = std::filesystem;

// The game saves into a folder of its own, made at the first input (in
// memory where the machine has /dev/shm: each save flushes its files) and
// removed at exit. A plain array, so that it outlives the exit handler.
char scratch[4096];

void removeScratch() {
    std::error_code ec;
    fs::remove_all(scratch, ec);
}

void enterScratchFolder() {
    if (scratch[0] == '\0') {
        const fs::path shm = "/dev/shm";
        const std::string t =
            ((fs::is_directory(shm) ? shm : fs::temp_directory_path()) / "tarvokia-fuzz-XXXXXX")
                .string();
        if (t.size() >= sizeof scratch) {
            std::fprintf(stderr, "the scratch folder's name is too long: %s\n", t.c_str());
            std::abort();
        }
        t.copy(scratch, t.size());
        if (::mkdtemp(scratch) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit(removeScratch);
    }
    fs::current_path(scratch);
}

void place(const char* file, bool present, std::string_view bytes) {
    if (present)
        storm::writeBytes(file, Bytes(bytes));
    else
        fs::remove(file);
}

class Play {
  public:
    Play() : g_(host_) { Main1_Load(g_); }

    // A status tick or an item refresh, where its timer runs.
    void tick(Ev e) {
        if (!storm::available(g_.screen, e))
            return;
        const auto b = storm::Snapshot::of(g_);
        fresh();
        storm::send(g_, e);
        checks_.always(b, g_, e, seen());
        checks_.event(b, g_, e, seen());
    }

    void load() {
        const FileEvent f = fileEvent(Ev::Load);
        const storm::Expected e =
            checks_.load(f.before, g_, seen(), f.pb, f.ib, f.pa, f.ia, saved_);
        if (e.kind == storm::Expected::fine)
            loadedTexts_ = std::make_pair(e.name, e.sparetext);
    }

    void save() {
        const FileEvent f = fileEvent(Ev::Save);
        // The hero's name came from the files or from the new game, so the
        // code page holds every letter of it.
        if (checks_.save(f.before, g_, seen(), f.pb, f.ib, f.pa, f.ia, true, nameTold_,
                         loadedTexts_))
            saved_ = std::make_pair(g_.player, g_.items);
    }

  private:
    bool nameTold_ = false; // names that fit are never told

    // A load or a save: the game and both files before, both files after.
    struct FileEvent {
        storm::Snapshot before;
        std::optional<Bytes> pb, ib, pa, ia;
    };
    FileEvent fileEvent(Ev e) {
        FileEvent f{storm::Snapshot::of(g_), storm::readBytes("player.dat"),
                    storm::readBytes("items.dat"), std::nullopt, std::nullopt};
        fresh();
        storm::send(g_, e);
        f.pa = storm::readBytes("player.dat");
        f.ia = storm::readBytes("items.dat");
        checks_.always(f.before, g_, e, seen());
        return f;
    }

    // What the host saw during one step only.
    void fresh() {
        host_.messages.clear();
        host_.prompts.clear();
        closes_ = host_.closes;
    }
    storm::Seen seen() const {
        return {host_.messages, host_.prompts, host_.closes - closes_, std::nullopt};
    }

    test::ScriptedHost host_;
    Game g_;
    storm::Checks checks_;
    int closes_ = 0;
    std::optional<std::pair<Player, Items>> saved_;
    std::optional<std::pair<Bytes, Bytes>> loadedTexts_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto flags = static_cast<unsigned>(data[0]);
    const std::string_view files = input.substr(2);
    const std::string_view player = files.substr(0, data[1]);
    const std::string_view items = files.substr(player.size());

    enterScratchFolder();
    place("player.dat", (flags & 1u) == 0, player);
    place("items.dat", (flags & 2u) == 0, items);
    try {
        Play play;
        play.load();
        for (unsigned i = 0; i <= ((flags >> 2) & 7u); ++i)
            play.tick(Ev::Timer1);
        play.tick(Ev::Timer5);
        play.save();
        play.load();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::abort();
    }
    return 0;
}
