// Runs the event storm from the command line, for long runs:
//   storm [--events N] [--seed S] [--folder DIR] [--file-weight W] [--progress N]
// STORM_EVENTS and STORM_SEED are read first; the arguments win.
#include "storm/runner.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    using namespace tarvokia;
    storm::Options o = storm::fromEnvironment({});
    o.folder =
        std::filesystem::temp_directory_path() / ("tarvokia-storm-" + std::to_string(::getpid()));
    bool ownFolder = true;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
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
            std::cerr << "usage: storm [--events N] [--seed S] [--folder DIR] [--file-weight W] "
                         "[--progress N]\n";
            return 2;
        }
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
