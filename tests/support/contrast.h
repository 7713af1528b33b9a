// SPDX-License-Identifier: GPL-3.0-or-later
// The contrast of two colours as the accessibility guidelines reckon it:
// from 1 (the same) to 21 (black on white); text wants 4.5 or more.
#pragma once

#include <QRgb>

#include <algorithm>
#include <cmath>

namespace tarvokia::test {

inline double luminance(QRgb c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

inline double contrast(QRgb a, QRgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace tarvokia::test
