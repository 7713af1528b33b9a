// SPDX-License-Identifier: GPL-3.0-or-later
#include "image.h"

#include <algorithm>
#include <cmath>

namespace makeart {

// Draws hard-edged shapes on an Image and makes enlarged or mirrored copies. Pixels are written
// through Image::set, which ignores positions off the canvas, so a shape may hang over the border
// without clipping of its own. Ellipses and polygons walk a bounding range and test pixel centres.
// Nothing is blended: a later shape replaces what lies under it, so the order of calls is the
// order of depth.
void fillRect(Image& img, int x, int y, int w, int h, Rgba c) {
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            img.set(i, j, c);
}

void fillEllipse(Image& img, double cx, double cy, double rx, double ry, Rgba c) {
    if (rx <= 0 || ry <= 0)
        return;
    const int x0 = static_cast<int>(std::floor(cx - rx)), x1 = static_cast<int>(std::ceil(cx + rx));
    const int y0 = static_cast<int>(std::floor(cy - ry)), y1 = static_cast<int>(std::ceil(cy + ry));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            // With cx = 5 and rx = 2, pixel 6 has its centre at 6.5 and dx = 0.75, inside; pixel 7
            // gives 1.25, outside.
            const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy <= 1.0)
                img.set(x, y, c);
        }
}

void fillCircle(Image& img, double cx, double cy, double r, Rgba c) {
    fillEllipse(img, cx, cy, r, r, c);
}

void line(Image& img, int x0, int y0, int x1, int y1, Rgba c) {
    // dy is kept negative so that one error term serves both axes. From (0, 0) to (3, 1) it starts
    // at 2 and the pixels are (0, 0), (1, 0), (2, 1), (3, 1).
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        img.set(x0, y0, c);
        if (x0 == x1 && y0 == y1)
            break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void fillPolygon(Image& img, const std::vector<Point>& pts, Rgba c) {
    if (pts.size() < 3)
        return;
    double top = pts[0].y, bottom = pts[0].y;
    for (const Point& p : pts) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    for (int y = static_cast<int>(std::floor(top)); y <= static_cast<int>(std::ceil(bottom)); ++y) {
        const double sy = y + 0.5;
        std::vector<double> xs;
        for (size_t i = 0; i < pts.size(); ++i) {
            const Point& a = pts[i];
            const Point& b = pts[(i + 1) % pts.size()];
            // Counting one end of an edge but not the other makes a shared corner count once where
            // the outline passes through it. Level edges never match, so the division is never by
            // zero.
            if ((a.y <= sy && b.y > sy) || (b.y <= sy && a.y > sy))
                xs.push_back(a.x + (sy - a.y) / (b.y - a.y) * (b.x - a.x));
        }
        std::sort(xs.begin(), xs.end());
        // Sorted crossings are taken in pairs, inside from the first to the second.
        for (size_t i = 0; i + 1 < xs.size(); i += 2)
            for (int x = static_cast<int>(std::floor(xs[i])); x <= static_cast<int>(xs[i + 1]); ++x)
                if (x + 0.5 >= xs[i] && x + 0.5 < xs[i + 1])
                    img.set(x, y, c);
    }
}

void shadedEllipse(Image& img, double cx, double cy, double rx, double ry,
                   const std::vector<Rgba>& bands, double bias) {
    if (rx <= 0 || ry <= 0 || bands.empty())
        return;
    const int n = static_cast<int>(bands.size());
    const int x0 = static_cast<int>(std::floor(cx - rx)), x1 = static_cast<int>(std::ceil(cx + rx));
    const int y0 = static_cast<int>(std::floor(cy - ry)), y1 = static_cast<int>(std::ceil(cy + ry));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            const double d2 = dx * dx + dy * dy;
            if (d2 > 1.0)
                continue;
            // Light from the upper left and towards the viewer.
            const double dz = std::sqrt(1.0 - d2);
            const double lit = (-0.45 * dx - 0.55 * dy + 0.7 * dz) + bias;
            // Spreads the light over the bands. At the centre of a four-band ellipse without bias,
            // lit is 0.7, which gives 3.11 and so band 3; the clamp catches values beyond either
            // end.
            int k = static_cast<int>(std::floor((lit + 0.35) / 1.35 * n));
            k = std::clamp(k, 0, n - 1);
            img.set(x, y, bands[static_cast<size_t>(k)]);
        }
}

void outline(Image& img, Rgba c) {
    // Neighbours are looked up in a copy, or fresh rim pixels would count as opaque and the rim
    // would spread right and down. A sprite touching the canvas border gets no rim on that side.
    const Image before = img;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (!before.opaque(x, y) && (before.opaque(x - 1, y) || before.opaque(x + 1, y) ||
                                         before.opaque(x, y - 1) || before.opaque(x, y + 1)))
                img.set(x, y, c);
}

void recolour(Image& img, Rgba from, Rgba to) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.at(x, y) == from)
                img.set(x, y, to);
}

void blit(Image& dst, const Image& src, int x, int y) {
    for (int j = 0; j < src.height(); ++j)
        for (int i = 0; i < src.width(); ++i)
            if (src.opaque(i, j))
                dst.set(x + i, y + j, src.at(i, j));
}

Image scaled(const Image& src, int factor) {
    Image out(src.width() * factor, src.height() * factor);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            out.set(x, y, src.at(x / factor, y / factor));
    return out;
}

Image mirrored(const Image& src) {
    Image out(src.width(), src.height());
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x)
            out.set(src.width() - 1 - x, y, src.at(x, y));
    return out;
}

} // namespace makeart
