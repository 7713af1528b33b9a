// SPDX-License-Identifier: GPL-3.0-or-later
// A small seeded generator of our own, so the pictures come out the same on
// every machine and every standard library.
#pragma once

#include <cstdint>
#include <string_view>

namespace makeart {

class Rng {
  public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A whole number in lo..hi.
    int range(int lo, int hi) {
        return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    // A number in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double real(double lo, double hi) { return lo + (hi - lo) * unit(); }
    bool chance(int percent) { return range(1, 100) <= percent; }

  private:
    std::uint64_t state_;
};

inline std::uint64_t hashName(std::string_view s) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (char c : s) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001B3ull;
    }
    return h;
}

// Smooth value noise in [0, 1) over the plane, with features about `cell`
// pixels across.
inline double valueNoise(std::uint64_t seed, double x, double y, double cell) {
    auto lattice = [seed](long long i, long long j) {
        Rng r(seed ^ (static_cast<std::uint64_t>(i) * 0x9E3779B1ull) ^
              (static_cast<std::uint64_t>(j) * 0x85EBCA77C2B2AE63ull));
        return r.unit();
    };
    const double fx = x / cell, fy = y / cell;
    const auto i = static_cast<long long>(fx < 0 ? fx - 1 : fx);
    const auto j = static_cast<long long>(fy < 0 ? fy - 1 : fy);
    const double tx = fx - static_cast<double>(i), ty = fy - static_cast<double>(j);
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const double top = lattice(i, j) + (lattice(i + 1, j) - lattice(i, j)) * sx;
    const double bottom = lattice(i, j + 1) + (lattice(i + 1, j + 1) - lattice(i, j + 1)) * sx;
    return top + (bottom - top) * sy;
}

} // namespace makeart
