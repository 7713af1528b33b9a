// SPDX-License-Identifier: GPL-3.0-or-later
// The event storm: a seeded stream of random events of the kinds the window
// sends (clicks on reachable buttons, menu commands, ticks of running timers,
// answers to the name prompt) together with hand-damaged save files, with the
// game's invariants checked after every event.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tarvokia::storm {

struct Options {
    std::uint64_t seed = 1;
    long long events = 200000;
    // Folder that becomes the current directory while the storm runs, so the
    // save files land there. It is created when missing.
    std::filesystem::path folder;
    // Relative weight of the file events (save, load, damaged files); 0
    // leaves the files alone. Saving flushes to disk, so keep it small.
    int fileWeight = 4;
    // Print a line every this many events (0: silent).
    long long progressEvery = 0;
};

struct Result {
    bool ok = true;
    long long events = 0;                     // events run, the failing one included
    std::string failure;                      // what went wrong, with the seed and the last events
    std::map<std::string, long long> counts;  // events run, by name
    std::map<std::string, long long> reached; // how often the storm got into each notable state
};

// The names of the events, as `counts` spells them.
std::vector<std::string> eventNames();

Result run(const Options& options);

// Count and seed from STORM_EVENTS and STORM_SEED when set, else the defaults.
Options fromEnvironment(Options defaults);

// The event count from the variable named, and the seed from STORM_SEED,
// where they are set; otherwise they stay as they are.
void countAndSeedFromEnvironment(const char* countVariable, long long& count, std::uint64_t& seed);

} // namespace tarvokia::storm
