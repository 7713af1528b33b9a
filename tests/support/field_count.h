// SPDX-License-Identifier: GPL-3.0-or-later
// How many fields a plain struct has: the most values it can be built from
// in braces, each value one that turns into anything. A table of cases that
// must cover every field of a struct checks its length against this, so a
// field added to the struct fails the test until it has its case.
#pragma once

#include <cstddef>

namespace tarvokia::test {

// Turns into a value of any type; only ever named, never run.
struct AnyField {
    template <class T> operator T() const; // NOLINT(google-explicit-constructor)
};

template <class T, class... Taken> constexpr std::size_t fieldCount() {
    if constexpr (requires { T{Taken{}..., AnyField{}}; })
        return fieldCount<T, Taken..., AnyField>();
    else
        return sizeof...(Taken);
}

} // namespace tarvokia::test
