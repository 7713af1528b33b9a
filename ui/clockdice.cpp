// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/clockdice.h"

#include <chrono>

namespace tarvokia {

std::uint64_t ClockDice::timeOfDay() {
    using namespace std::chrono;
    // Counts from the system clock's epoch, not midnight, so the seed does not repeat daily.
    return static_cast<std::uint64_t>(
        duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count());
}

} // namespace tarvokia
