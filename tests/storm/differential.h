// SPDX-License-Identifier: GPL-3.0-or-later
// The differential run of the sleeping timers: one random stream of the
// storm's events (clicks, menu commands, dialogs answered, saves, loads,
// damaged save files, picture files changed on disk) on a simulated clock,
// played at once on two games, one whose timers run free and one whose
// timers sleep. After every millisecond and every event both must hold the
// same records, game variables and screen data, and must have shown the
// same messages and prompts and used the generator alike; only the picture
// reads of ticks that changed nothing may differ.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tarvokia::storm {

struct DifferentialOptions {
    std::uint64_t seed = 1;
    long long events = 300000;    // events from outside; the clock runs between them
    std::filesystem::path folder; // the current directory for the save files while it runs
    long long progressEvery = 0;
};

struct DifferentialResult {
    bool ok = true;
    long long events = 0;
    std::uint64_t milliseconds = 0;  // of game time
    std::uint64_t freeTicks = 0;     // ticks run by the free-running game
    std::uint64_t sleepingTicks = 0; // ticks run by the sleeping game
    std::uint64_t freeWakeups = 0;   // milliseconds in which a tick ran
    std::uint64_t sleepingWakeups = 0;
    std::uint64_t settledAhead = 0; // timers the sleeping game settled by looking ahead
    long long pictureChanges = 0;   // picture files changed on disk
    long long picturesNoticed = 0;  // of them, those the sleeping game's watches told of
    std::string failure;
};

DifferentialResult runDifferential(const DifferentialOptions& options);

// Count and seed from DIFFERENTIAL_EVENTS and STORM_SEED when set.
DifferentialOptions differentialFromEnvironment(DifferentialOptions defaults);

} // namespace tarvokia::storm
