// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmarks' one statistic: the median of a set of timings.
#pragma once

#include <algorithm>
#include <vector>

namespace tarvokia::bench {

// The median of `v` (the upper one of an even count); `v` is not empty.
inline double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace tarvokia::bench
