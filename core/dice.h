// SPDX-License-Identifier: GPL-3.0-or-later
// The game's random generator. Re-seeding mixes the clock into the current
// state, so two re-seeds within one tick of the clock never repeat a draw.
#pragma once

#include <cstdint>
#include <random>

namespace tarvokia {

class Dice {
  public:
    explicit Dice(std::uint64_t seed = 0x7a72766f6b6961ULL) : gen_(seed) {}

    void reseed(std::uint64_t clock) {
        std::seed_seq seq{static_cast<std::uint32_t>(gen_()), static_cast<std::uint32_t>(gen_()),
                          static_cast<std::uint32_t>(clock),
                          static_cast<std::uint32_t>(clock >> 32)};
        gen_.seed(seq);
    }

    // r uniformly from [0, 1), from 53 random bits.
    double draw() { return static_cast<double>(gen_() >> 11) * 0x1.0p-53; }

  private:
    std::mt19937_64 gen_;
};

} // namespace tarvokia
