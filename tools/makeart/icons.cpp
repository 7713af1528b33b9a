// SPDX-License-Identifier: GPL-3.0-or-later
#include "icons.h"

#include "palette.h"
#include "sprites.h"

namespace makeart {

namespace {

// A rounded tile of meadow with the green slime sitting on it, drawn at a
// small size; the larger icons are this tile enlarged pixel for pixel.
Image tile(int n) {
    Image img(n, n);
    const int r = n / 4;
    auto inRounded = [n, r](int x, int y, int inset) {
        const int lo = inset, hi = n - 1 - inset, rr = r - inset;
        const int cx = x < lo + rr ? lo + rr : x > hi - rr ? hi - rr : x;
        const int cy = y < lo + rr ? lo + rr : y > hi - rr ? hi - rr : y;
        const int dx = x - cx, dy = y - cy;
        return x >= lo && x <= hi && y >= lo && y <= hi && dx * dx + dy * dy <= rr * rr + rr;
    };
    const Rgba sky = rgb(0x8CCBF2), skyHigh = rgb(0xB4DEF8);
    const int horizon = n * 5 / 8;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            if (!inRounded(x, y, 0))
                continue;
            Rgba c = pal::leafLine;
            if (inRounded(x, y, 1)) {
                if (y < horizon)
                    c = y < n / 4 ? skyHigh : sky;
                else if (y == horizon)
                    c = pal::grassLight;
                else
                    c = y > n * 7 / 8 ? pal::grassShade : pal::grass;
            }
            img.set(x, y, c);
        }
    const int m = n * 13 / 16;
    const Image slime = drawSlime(Slime::Green, m);
    blit(img, slime, (n - m) / 2, n * 27 / 32 - m * 9 / 10);
    return img;
}

} // namespace

Image drawIcon(int size) {
    const int base = size % 32 == 0 ? 32 : 16;
    const Image small = tile(base);
    return size == base ? small : scaled(small, size / base);
}

} // namespace makeart
