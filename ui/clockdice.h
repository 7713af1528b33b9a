// SPDX-License-Identifier: GPL-3.0-or-later
// The window's dice: the game's generator, re-seeded from the time of day.
#pragma once

#include "core/dice.h"

#include <cstdint>

namespace tarvokia {

class ClockDice {
  public:
    // The time of day in nanoseconds.
    static std::uint64_t timeOfDay();
    // Mixes `now` into the dice.
    void reseed(std::uint64_t now) { dice_.reseed(now); }
    double draw() { return dice_.draw(); }

  private:
    Dice dice_;
};

} // namespace tarvokia
