// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers of the game: 16-bit record fields that saturate, and the game
// variables, which are either empty or a whole number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarvokia {

using i16 = std::int16_t;

// Every result stored into a record field goes through here: it stops at
// the ends of the 16-bit range instead of wrapping.
constexpr i16 sat16(long long v) {
    if (v > 32767)
        return 32767;
    if (v < -32768)
        return -32768;
    return static_cast<i16>(v);
}

// A game variable. It starts empty; an empty value compares equal to 0 and
// to no other number. Numbers are exact whole numbers (a variable such as
// `damage` may pass the 16-bit range).
class Var {
  public:
    Var() = default;
    Var(long long v) : v_(v) {}

    bool empty() const { return !v_.has_value(); }
    long long num() const { return v_.value_or(0); }
    void clear() { v_.reset(); }

    // As the rules compare: empty is 0.
    friend bool operator==(const Var& a, long long b) { return a.num() == b; }
    friend bool operator==(const Var& a, const Var& b) { return a.num() == b.num(); }
    // Tells empty from 0, for the checks that must (a state compared whole).
    friend bool identical(const Var& a, const Var& b) { return a.v_ == b.v_; }

  private:
    std::optional<long long> v_;
};

// Plain decimal text, with a leading minus sign when negative.
inline std::string dec(long long v) {
    return std::to_string(v);
}

} // namespace tarvokia
