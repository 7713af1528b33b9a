// SPDX-License-Identifier: GPL-3.0-or-later
// A small RGBA canvas and the drawing primitives the art is made of. Every
// shape is decided at pixel centres, with no smoothing, so edges stay crisp
// and a sprite's background stays exactly transparent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace makeart {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

constexpr Rgba rgb(std::uint32_t hex) {
    return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
            static_cast<std::uint8_t>(hex), 255};
}

inline constexpr Rgba clear{0, 0, 0, 0};

class Image {
  public:
    Image(int w, int h, Rgba fill = clear)
        : w_(w), h_(h), px_(static_cast<std::size_t>(w * h), fill) {}

    int width() const { return w_; }
    int height() const { return h_; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }

    Rgba at(int x, int y) const { return inside(x, y) ? px_[index(x, y)] : clear; }
    void set(int x, int y, Rgba c) {
        if (inside(x, y))
            px_[index(x, y)] = c;
    }
    bool opaque(int x, int y) const { return at(x, y).a != 0; }

  private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) +
               static_cast<std::size_t>(x);
    }
    int w_, h_;
    std::vector<Rgba> px_;
};

void fillRect(Image& img, int x, int y, int w, int h, Rgba c);
// An ellipse centred on (cx, cy) in pixel coordinates, where the centre of
// pixel (x, y) lies at (x + 0.5, y + 0.5).
void fillEllipse(Image& img, double cx, double cy, double rx, double ry, Rgba c);
void fillCircle(Image& img, double cx, double cy, double r, Rgba c);
void line(Image& img, int x0, int y0, int x1, int y1, Rgba c);
struct Point {
    double x, y;
};
void fillPolygon(Image& img, const std::vector<Point>& pts, Rgba c);

// An ellipse lit from the upper left: the colours run from the shadowed side
// (first) to the lit side (last) in flat bands.
void shadedEllipse(Image& img, double cx, double cy, double rx, double ry,
                   const std::vector<Rgba>& bands, double bias = 0.0);

// Paints `c` on every transparent pixel that touches an opaque one (four
// neighbours), the dark rim that keeps a sprite readable on any ground.
void outline(Image& img, Rgba c);

// Replaces every pixel of colour `from` by `to`.
void recolour(Image& img, Rgba from, Rgba to);

// Copies `src` onto `dst` at (x, y), skipping transparent pixels.
void blit(Image& dst, const Image& src, int x, int y);

// Nearest-neighbour enlargement by a whole factor.
Image scaled(const Image& src, int factor);

Image mirrored(const Image& src);

} // namespace makeart
