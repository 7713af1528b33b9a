// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the event storm from the command line, for long runs:
//   storm [--events N] [--seed S] [--folder DIR] [--file-weight W] [--progress N]
//   storm --differential [--events N] [--seed S] [--folder DIR] [--progress N]
// The second plays the stream on a free-running and a sleeping game side by
// side. STORM_EVENTS and STORM_SEED are read first; the arguments win.
#include "storm/differential.h"
#include "storm/runner.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>

// Builds one set of options in layers, environment first, then the scratch folder, then the
// arguments, and hands it to one of two runs. Both runs end alike: the scratch folder goes, a
// failure is printed to stderr, or a summary to stdout. The exit status is 0 when the run held, 1
// when it failed and 2 when the arguments could not be used, in which case nothing was run.
int main(int argc, char** argv) {
    using namespace tarvokia;
    storm::Options o = storm::fromEnvironment({});
    // The process id keeps storms running at the same time out of each other's folder. This
    // replaces whatever folder the options held before.
    o.folder =
        std::filesystem::temp_directory_path() / ("tarvokia-storm-" + std::to_string(::getpid()));
    // True only while the folder is the one named above; one given with --folder is left in place
    // after the run.
    bool ownFolder = true;
    bool differential = false;
    for (int i = 1; i < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--differential") {
            differential = true;
            // This flag takes no value, so the step back turns the loop's stride of two into one:
            // from i = 1 it goes to 0, then on to 2.
            --i;
            continue;
        }
        // Must come before argv[i + 1] is read as a value: for the last argument that is
        // argv[argc], a null pointer. An unknown word in last place ends here too, before the
        // usage text.
        if (i + 1 >= argc) {
            std::cerr << "storm: " << a << " wants a value\n";
            return 2;
        }
        const char* v = argv[i + 1];
        if (a == "--events")
            o.events = std::atoll(v);
        else if (a == "--seed")
            o.seed = std::strtoull(v, nullptr, 10);
        else if (a == "--folder") {
            o.folder = v;
            ownFolder = false;
        } else if (a == "--file-weight")
            o.fileWeight = std::atoi(v);
        else if (a == "--progress")
            o.progressEvery = std::atoll(v);
        else {
            std::cerr << "usage: storm [--differential] [--events N] [--seed S] [--folder DIR] "
                         "[--file-weight W] [--progress N]\n";
            return 2;
        }
    }
    if (differential) {
        // The file weight is not passed on, so --file-weight has no effect on this run.
        storm::DifferentialOptions d;
        d.seed = o.seed;
        d.events = o.events;
        d.folder = o.folder;
        d.progressEvery = o.progressEvery;
        const storm::DifferentialResult r = storm::runDifferential(d);
        // Done before the result is looked at, so a failed run leaves no folder of ours behind
        // either.
        if (ownFolder)
            std::filesystem::remove_all(o.folder);
        if (!r.ok) {
            std::cerr << r.failure;
            return 1;
        }
        std::cout << "differential: " << r.events << " events with seed " << o.seed << " over "
                  << r.milliseconds << " ms of game time, the same game at every step\n"
                  << "  ticks: " << r.freeTicks << " free-running, " << r.sleepingTicks
                  << " sleeping\n"
                  << "  wake-ups: " << r.freeWakeups << " free-running, " << r.sleepingWakeups
                  << " sleeping\n"
                  << "  timers settled looking ahead: " << r.settledAhead << "\n"
                  << "  picture files changed: " << r.pictureChanges << "\n";
        return 0;
    }
    const storm::Result r = storm::run(o);
    if (ownFolder)
        std::filesystem::remove_all(o.folder);
    if (!r.ok) {
        std::cerr << r.failure;
        return 1;
    }
    std::cout << "storm: " << r.events << " events with seed " << o.seed
              << ", every invariant held\n";
    for (const auto& [name, n] : r.counts)
        std::cout << "  " << name << ": " << n << "\n";
    for (const auto& [name, n] : r.reached)
        std::cout << "  reached " << name << ": " << n << "\n";
    return 0;
}
