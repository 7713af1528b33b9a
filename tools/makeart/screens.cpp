// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens.h"

#include "palette.h"
#include "random.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace makeart {

namespace {

// Paints a meadow screen from nothing but its name, whose letters choose the road's arms and whose
// hash seeds the random numbers. The ground comes first: grass, clearing, tufts, road. Then places
// are found for pond, trees, smaller things and flowers, tested against the road's distance field,
// the circles already taken and the clearing; painting them follows, sorted from back to front.
// One Rng runs through planning and painting alike, so an added, dropped or reordered draw changes
// what comes after it on the screen.
constexpr double midX = screenWidth / 2.0;
constexpr double midY = screenHeight / 2.0;
constexpr double roadHalf = 14.0; // a road a little wider than the hero
constexpr double farAway = std::numeric_limits<double>::max();

double segmentDistance(Point p, Point a, Point b) {
    const double vx = b.x - a.x, vy = b.y - a.y;
    const double len2 = vx * vx + vy * vy;
    // A segment of no length would divide by zero, so its distance is measured to point a.
    double t = len2 > 0 ? ((p.x - a.x) * vx + (p.y - a.y) * vy) / len2 : 0;
    // Beyond either end the nearest point is the end itself, not a point on the endless line.
    t = std::clamp(t, 0.0, 1.0);
    const double dx = p.x - (a.x + t * vx), dy = p.y - (a.y + t * vy);
    return std::sqrt(dx * dx + dy * dy);
}

// The road: arms from the middle of the screen to the middle of each named
// side, each bending gently on its way but meeting the side straight on, so
// that the road of the next screen carries on where this one leaves.
class Road {
  public:
    // Each valid letter takes one draw for its bend, so the order of letters in the name matters
    // as well as which ones occur.
    Road(std::string_view name, Rng& rng) {
        for (char side : name) {
            double ex = midX, ey = midY;
            switch (side) {
            case 'n':
                ey = 0;
                break;
            case 's':
                ey = screenHeight;
                break;
            case 'e':
                ex = screenWidth;
                break;
            case 'w':
                ex = 0;
                break;
            default:
                // Moves on to the next letter. Going on with the end still at the middle would
                // make len zero and the division below meaningless.
                continue;
            }
            const double dx = ex - midX, dy = ey - midY;
            const double len = std::sqrt(dx * dx + dy * dy);
            const double ux = dx / len, uy = dy / len;
            const double bend = rng.real(-9.0, 9.0);
            std::vector<Point> arm;
            for (int i = 0; i <= 24; ++i) {
                const double t = i / 24.0;
                // The bump is 0 with no slope at both ends and 1 at t = 0.5. The arm therefore
                // swings out by at most `bend` pixels halfway and arrives at the side straight.
                const double bump = 16 * t * t * (1 - t) * (1 - t);
                arm.push_back({midX + dx * t - uy * bend * bump, midY + dy * t + ux * bend * bump});
            }
            // Carrying the arm 20 pixels past the side keeps its rounded end off the screen.
            arm.push_back({ex + ux * 20, ey + uy * 20});
            arms_.push_back(arm);
        }
        // Where roads meet, the corner is rounded into a small square; a
        // road that ends here ends in a clearing.
        switch (arms_.size()) {
        case 0:
            break;
        case 1:
            // A disc of radius 23 around the middle, against the road's half width of 14.
            hub_ = roadHalf + 9;
            break;
        case 2:
            // No disc for two arms; field leaves it out when the radius is zero, and the join is
            // shaped by the fillet alone.
            hub_ = 0;
            break;
        default:
            hub_ = roadHalf + 2;
        }
        // Blending two opposite arms would swell a straight road by up to 4 pixels at the middle,
        // so it gets almost no fillet. The value may not be zero, because field divides by it.
        fillet_ = (name == "ns" || name == "ew") ? 0.001 : 16.0;
        // Taken after the bends; it seeds the noise of the ragged edge.
        seed_ = rng.next();
    }

    bool empty() const { return arms_.empty(); }
    bool deadEnd() const { return arms_.size() == 1; }

    // Signed distance from the road's edge: negative on the road.
    double field(double x, double y) const {
        // Without arms this value is returned as it is, so on an open meadow the road never stands
        // in the way of a placement.
        double best = farAway;
        const Point p{x, y};
        for (const auto& arm : arms_) {
            double d = farAway;
            for (size_t i = 0; i + 1 < arm.size(); ++i)
                d = std::min(d, segmentDistance(p, arm[i], arm[i + 1]) - roadHalf);
            // Where two roads join, the inside of the bend is filled in.
            const double k = fillet_;
            // A smooth minimum. Where two arms are equally far away h is 1 and the distance drops
            // by k / 4, 4 pixels for a fillet of 16; once they differ by k or more, h is 0 and the
            // plain minimum is left. The first arm meets farAway and is not blended.
            const double h = std::max(k - std::abs(best - d), 0.0) / k;
            best = std::min(best, d) - h * h * k / 4;
        }
        if (hub_ > 0) {
            const double dx = x - midX, dy = y - midY;
            // The disc joins by a plain minimum, without a fillet of its own.
            best = std::min(best, std::sqrt(dx * dx + dy * dy) - hub_);
        }
        return best;
    }

    // The same, with a ragged edge that calms down towards the borders of
    // the screen so that neighbouring screens meet cleanly.
    double ragged(int px, int py) const {
        const double x = px + 0.5, y = py + 0.5;
        const double border = std::min({x, y, screenWidth - x, screenHeight - y});
        // Raggedness grows from nothing at the border to full strength 14 pixels in, where the
        // noise moves the edge by up to 2.25 pixels either way.
        const double calm = std::clamp(border / 14.0, 0.0, 1.0);
        return field(x, y) - (valueNoise(seed_, x, y, 6.0) - 0.5) * 4.5 * calm;
    }

  private:
    std::vector<std::vector<Point>> arms_;
    double hub_ = 0;
    double fillet_ = 0.001;
    std::uint64_t seed_ = 0;
};

Rgba darker(Rgba c) {
    // The product is worked out as int, so it can't wrap in a byte: 200 becomes 150. The result is
    // opaque whatever alpha came in.
    auto f = [](std::uint8_t v) { return static_cast<std::uint8_t>(v * 3 / 4); };
    return {f(c.r), f(c.g), f(c.b), 255};
}

// The top-left corner of every screen is a sunlit clearing of short, pale
// grass where nothing stands. In a battle the screen is the backdrop of the
// panel, and the monster's hit points and magic points are written straight
// onto this corner; on the clearing they stay readable, black or blue.
constexpr double clearingW = 106, clearingH = 78;

// Below 1 inside the clearing, growing outwards; the edge is ragged.
double clearingField(std::uint64_t seed, double x, double y) {
    // Fourth powers make a box with a rounded corner rather than a quarter circle. Along the top
    // the limit of 1 lies near x = 106, down the left side near y = 78, and the noise shifts the
    // value by up to 0.225.
    const double fx = std::max(x, 0.0) / clearingW, fy = std::max(y, 0.0) / clearingH;
    return fx * fx * fx * fx + fy * fy * fy * fy +
           (valueNoise(seed ^ 0xC1EA, x, y, 11.0) - 0.5) * 0.45;
}

// Whether something whose drawing reaches no further left than `left` and
// no higher than `top` stays a few pixels away from the clearing.
bool clearOfClearing(double left, double top) {
    // Uses the smooth shape without noise, with 6 pixels of margin and a limit above 1 to allow
    // for the ragged edge. Something that reaches the left border must start about 88 pixels down
    // or lower.
    const double x = std::max(left - 6, 0.0) / clearingW, y = std::max(top - 6, 0.0) / clearingH;
    return x * x * x * x + y * y * y * y > 1.25;
}

void paintClearing(Image& img, std::uint64_t seed) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const double f = clearingField(seed, x + 0.5, y + 0.5);
            // Past this limit the meadow's own grass stays, so paintGrass has to run first.
            if (f >= 1.16)
                continue;
            // Towards the meadow the grass grows taller and darker.
            const Rgba c = f >= 1.08                                    ? pal::grassWarm
                           : f >= 1.0                                   ? pal::grassLight
                           : valueNoise(seed ^ 0x5A, x, y, 16.0) > 0.58 ? pal::grassSunWarm
                                                                        : pal::grassSun;
            img.set(x, y, c);
        }
}

// A soft shadow on the ground: whatever lies there, a shade darker.
void groundShadow(Image& img, double cx, double cy, double rx, double ry) {
    // The shadow reads back what is on the canvas, so it must come after the ground and before the
    // object that casts it. Where two shadows overlap the ground darkens twice: 200, 150, then
    // 112. Both radii must be above zero.
    const int x0 = static_cast<int>(std::floor(cx - rx)), x1 = static_cast<int>(std::ceil(cx + rx));
    const int y0 = static_cast<int>(std::floor(cy - ry)), y1 = static_cast<int>(std::ceil(cy + ry));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy <= 1.0 && img.inside(x, y))
                img.set(x, y, darker(img.at(x, y)));
        }
}

void paintGrass(Image& img, std::uint64_t seed) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // Broad patches about 26 pixels across; noise from 0.30 to 0.64 leaves the plain grass
            // colour.
            const double n = valueNoise(seed, x, y, 26.0);
            img.set(x, y, n > 0.64 ? pal::grassWarm : n < 0.30 ? pal::grassShade : pal::grass);
        }
}

// Little clumps of blades, spread evenly but not in rows.
void paintTufts(Image& img, Rng& rng) {
    for (int gy = 0; gy < screenHeight; gy += 10)
        for (int gx = 0; gx < screenWidth; gx += 10) {
            // About half of the 10 by 10 cells get a clump. The offsets below keep its root inside
            // its own cell, which holds the density even.
            if (!rng.chance(48))
                continue;
            const int x = gx + rng.range(2, 8), y = gy + rng.range(3, 8);
            // The blades reach at most 2 pixels left and 3 up from the root, so these bounds leave
            // one to spare.
            if (!clearOfClearing(x - 3, y - 4))
                continue; // the clearing's grass is short
            if (rng.chance(60)) {
                // A small fan of three blades.
                img.set(x - 2, y - 1, pal::grassDark);
                img.set(x - 1, y, pal::grassDark);
                img.set(x, y - 2, pal::grassDark);
                img.set(x, y - 1, pal::grassDark);
                img.set(x, y, pal::grassDark);
                img.set(x + 1, y, pal::grassDark);
                img.set(x + 2, y - 1, pal::grassDark);
                img.set(x - 2, y - 2, pal::grassLight);
                img.set(x, y - 3, pal::grassLight);
                img.set(x + 2, y - 2, pal::grassLight);
            } else {
                img.set(x, y, pal::grassDark);
                img.set(x + 1, y - 1, pal::grassDark);
                img.set(x + 1, y - 2, pal::grassLight);
                img.set(x - 1, y - 1, pal::grassLight);
            }
        }
}

void paintRoad(Image& img, const Road& road, Rng& rng, std::uint64_t seed) {
    if (road.empty())
        return;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // f counts pixels outwards from the ragged edge, and the tests below run from the
            // outside in. At f = -2, two pixels inside, the colour is dirtDark; the open dirt
            // begins 3.4 pixels in.
            const double f = road.ragged(x, y);
            if (f > 1.4)
                continue;
            Rgba c;
            if (f > 0)
                c = pal::grassDeep; // the grass hangs over the road's edge
            else if (f > -1.5)
                c = pal::dirtEdge;
            else if (f > -3.4)
                c = pal::dirtDark;
            else
                c = valueNoise(seed ^ 0x51, x, y, 9.0) > 0.66 ? pal::dirtLight : pal::dirt;
            img.set(x, y, c);
        }
    // Pebbles and ruts in the dirt.
    for (int gy = 0; gy < screenHeight; gy += 7)
        for (int gx = 0; gx < screenWidth; gx += 7) {
            // The position is drawn for every cell, on the road or not.
            const int x = gx + rng.range(0, 6), y = gy + rng.range(0, 6);
            // Pebbles keep 5.5 pixels from the edge, clear of the darker bands. The chance is
            // drawn just for cells that pass the first test.
            if (road.ragged(x, y) > -5.5 || !rng.chance(30))
                continue;
            switch (rng.range(0, 2)) {
            case 0:
                img.set(x, y, pal::pebbleDark);
                img.set(x + 1, y, pal::pebbleDark);
                img.set(x, y - 1, pal::pebbleLight);
                break;
            case 1:
                img.set(x, y, pal::dirtDark);
                break;
            default:
                img.set(x, y, pal::dirtLight);
                img.set(x + 1, y, pal::dirtLight);
            }
        }
}

// What stands on the meadow, drawn from the back to the front.
enum class Kind { Tree, Pine, Bush, Rock, Stump, Mushrooms, Sign };

struct Thing {
    Kind kind;
    double x, y; // where it meets the ground
    // A radius for trees, firs, bushes and rocks. Stumps, mushrooms and signs are drawn at a fixed
    // size, though scatter still uses this for their footprint.
    double size;
    // 1 adds apples to a tree, berries to a bush, a crack to a larger rock or a third mushroom;
    // the other kinds ignore it.
    int variant;
};

// How far left and up the drawing of a thing reaches, shadow included.
Point reach(const Thing& t) {
    // These bounds repeat the measurements in the draw functions. A shape that grows there must
    // grow here too, or it can creep onto the clearing.
    const double r = t.size;
    switch (t.kind) {
    case Kind::Tree:
        // 1.12 is a side lobe's offset of 0.5 plus its radius of 0.62. 1.66 is the crown's centre,
        // 0.72 above the trunk, plus about 0.93 for the upper lobes; 1.2 is the rim.
        return {t.x - 1.12 * r - 1.2, t.y - (static_cast<int>(r * 0.55) + 2) - 1.66 * r - 1.2};
    case Kind::Pine:
        // The tiers add up to 2.6 times the scaled radius above a foot of 4 pixels, and the rim's
        // tip stands 1.6 higher.
        return {t.x - 0.8 * r - 1.4, t.y - 4 - 2.6 * 0.8 * r - 1.6};
    case Kind::Bush:
        // From drawBush: 0.55 + 0.7 to the side, and 0.7 + 0.1 + 0.75 upwards.
        return {t.x - 1.25 * r - 1.2, t.y - 1.55 * r - 1.2};
    case Kind::Rock:
        return {t.x - r - 1, t.y - 1.44 * r - 1};
    case Kind::Stump:
        return {t.x - 5, t.y - 8.5};
    case Kind::Mushrooms:
        return {t.x - 6, t.y - 5};
    case Kind::Sign:
        return {t.x - 9, t.y - 19};
    }
    return {t.x, t.y};
}

bool clearOfClearing(const Thing& t) {
    const Point p = reach(t);
    return clearOfClearing(p.x, p.y);
}

struct Spot {
    double x, y, r;
};

class Layout {
  public:
    // The road is kept by reference and has to outlive the layout.
    Layout(const Road& road, bool openMeadow) : road_(road), open_(openMeadow) {}

    // True when a round footprint fits clear of the road, of what is already
    // placed and (for large things) of the place where the hero stands.
    bool fits(double x, double y, double r, double roadGap, bool large) const {
        // field gives the distance to the road's edge, so a circle of radius 5 with a gap of 2
        // needs its centre at least 7 pixels away. The smooth edge is used here, not the ragged
        // one.
        if (road_.field(x, y) < r + roadGap)
            return false;
        for (const Spot& s : taken_) {
            const double dx = x - s.x, dy = y - s.y;
            // Squares are compared, which saves the root; circles that just touch are accepted.
            if (dx * dx + dy * dy < (r + s.r) * (r + s.r))
                return false;
        }
        if (large && open_) {
            // An ellipse of 40 by 38 around a point 8 pixels above the middle. It is checked
            // against the centre of the footprint, not its rim, and just on screens without a
            // road.
            const double dx = (x - midX) / 40.0, dy = (y - midY + 8) / 38.0;
            if (dx * dx + dy * dy < 1.0)
                return false;
        }
        return true;
    }
    // Nothing is tested here, so callers ask fits first. Some reserve a smaller circle than they
    // tested, which lets later neighbours stand closer.
    void take(double x, double y, double r) { taken_.push_back({x, y, r}); }

  private:
    const Road& road_;
    bool open_;
    std::vector<Spot> taken_;
};

struct Pond {
    double x = 0, y = 0, rx = 0, ry = 0;
    double lobeX = 0, lobeY = 0; // a second, smaller bowl joined to the first
    // Stays false when no place was found; drawScreen then paints no pond.
    bool there = false;
};

// Paints the pond's outline grown by (gx, gy) and shifted down by dy.
void pondLayer(Image& img, const Pond& p, double gx, double gy, double dy, Rgba c) {
    // The second bowl has 0.6 of the width and 0.7 of the height of the first. The placement in
    // drawScreen uses the same shares, so they must change together.
    fillEllipse(img, p.x, p.y + dy, p.rx + gx, p.ry + gy, c);
    fillEllipse(img, p.lobeX, p.lobeY + dy, p.rx * 0.6 + gx, p.ry * 0.7 + gy, c);
}

void drawPond(Image& img, const Pond& p, Rng& rng) {
    // From the outside in: each layer covers the middle of the one before and leaves a ring of it
    // showing, first grass, then sand, then the dark waterline.
    pondLayer(img, p, 4, 3.5, 1, pal::grassDeep);
    pondLayer(img, p, 3, 2.5, 0, pal::sand);
    pondLayer(img, p, 1, 1, 0, pal::waterLine);
    pondLayer(img, p, 0, 0, 0, pal::waterDeep);
    // The far bank shades the water; nearer, it takes the sky.
    pondLayer(img, p, -1.5, -2.5, 2.5, pal::water);
    // An exact match of colour, so it is true on the lighter water alone and false on the deep rim
    // and on ripples or pads already painted.
    auto onWater = [&img](int x, int y) { return img.at(x, y) == pal::water; };
    // Ripples and glints.
    for (int i = 0; i < 7; ++i) {
        const int gx = static_cast<int>(p.x + rng.real(-0.8, 0.6) * p.rx);
        const int gy = static_cast<int>(p.y + rng.real(-0.2, 0.6) * p.ry);
        // The first three strokes are long ripples, the other four short glints.
        const int len = i < 3 ? rng.range(5, 9) : rng.range(2, 3);
        const Rgba c = i < 3 ? pal::waterLight : pal::glint;
        // Just the two ends are tested. A stroke that fails is dropped, not moved, so a pond may
        // show fewer than seven.
        if (!onWater(gx, gy) || !onWater(gx + len, gy))
            continue;
        for (int k = 0; k < len; ++k)
            img.set(gx + k, gy, c);
    }
    // Lily pads, one in flower now and then.
    const int pads = rng.range(1, 3);
    for (int i = 0; i < pads; ++i) {
        const double lx = p.x + rng.real(-0.55, 0.55) * p.rx;
        const double ly = p.y + rng.real(-0.1, 0.45) * p.ry;
        // Tests half a pixel beyond the pad's dark rim of 4.5 on either side.
        if (!onWater(static_cast<int>(lx - 5), static_cast<int>(ly)) ||
            !onWater(static_cast<int>(lx + 5), static_cast<int>(ly)))
            continue;
        fillEllipse(img, lx, ly + 0.5, 4.5, 3.2, pal::leafLine);
        fillEllipse(img, lx, ly, 4, 2.7, pal::leafLight);
        fillEllipse(img, lx + 0.5, ly + 0.5, 2.5, 1.5, pal::leaf);
        const int nx = static_cast<int>(lx), ny = static_cast<int>(ly);
        // Two pixels of water cut the notch into the leaf.
        img.set(nx + 1, ny - 1, pal::water);
        img.set(nx + 2, ny - 1, pal::water);
        if (rng.chance(50)) {
            img.set(nx - 1, ny - 1, pal::pink);
            img.set(nx - 2, ny, pal::pink);
            img.set(nx, ny, pal::pink);
            img.set(nx - 1, ny, pal::yellow);
        }
    }
    // Reeds at one end of the pond.
    const double side = rng.chance(50) ? -1 : 1;
    const int rx = static_cast<int>(p.x + side * (p.rx + 1));
    const int ry = static_cast<int>(p.y + 3);
    for (int k = 0; k < 4; ++k) {
        const int h = rng.range(6, 10);
        // Four stems two pixels apart, at rx - 3, -1, +1 and +3.
        const int bx = rx + k * 2 - 3;
        // Every other stem starts a pixel lower, so the feet don't form a straight line.
        line(img, bx, ry + (k % 2), bx, ry - h, pal::leafDark);
        img.set(bx, ry - h, pal::barkDark);
        img.set(bx, ry - h + 1, pal::bark);
        img.set(bx, ry - h + 2, pal::bark);
    }
}

void drawFlowers(Image& img, double cx, double cy, Rng& rng) {
    static const Rgba colours[] = {pal::red, pal::yellow, pal::white, pal::blue, pal::pink};
    const Rgba petal = colours[rng.range(0, 4)];
    // Yellow petals get an orange heart, which would otherwise vanish into them.
    const Rgba heart = petal == pal::yellow ? pal::orange : pal::yellow;
    const int count = rng.range(3, 6);
    for (int i = 0; i < count; ++i) {
        const int x = static_cast<int>(cx + rng.real(-9, 9));
        const int y = static_cast<int>(cy + rng.real(-5, 5));
        // The stem goes first because the lower petal then covers its upper pixel.
        img.set(x, y + 2, pal::grassDeep);
        img.set(x, y + 1, pal::grassDeep);
        img.set(x - 1, y, petal);
        img.set(x + 1, y, petal);
        img.set(x, y - 1, petal);
        img.set(x, y + 1, petal);
        img.set(x, y, heart);
    }
}

// A crown of leafy clumps, lit from the upper left, inside a dark rim.
void drawCrown(Image& img, double cx, double cy, double r, Rng& rng) {
    struct Lobe {
        double dx, dy, s;
    };
    // Offsets and radii as shares of r. The loop over `order` below picks lobes by their index,
    // and reach relies on their extent.
    static const Lobe lobes[] = {{0, 0.05, 1.0},      {-0.5, 0.2, 0.62}, {0.5, 0.2, 0.62},
                                 {-0.28, -0.38, 0.6}, {0.3, -0.36, 0.6}, {0, 0.45, 0.6}};
    const std::vector<Rgba> bands = {pal::leafDark, pal::leaf, pal::leafLight, pal::leafHigh};
    // The rims of all lobes are painted before any filling. The fillings then hide the lines
    // between clumps, and the dark rim is left around the whole crown.
    for (const Lobe& l : lobes)
        fillEllipse(img, cx + l.dx * r, cy + l.dy * r, l.s * r + 1.2, l.s * r * 0.92 + 1.2,
                    pal::leafLine);
    // A darker base, so that gaps between the clumps show shaded leaves.
    shadedEllipse(img, cx, cy + 0.05 * r, r, r * 0.92, {pal::leafDark, pal::leaf, pal::leaf});
    // The upper clumps first, the lower ones in front of them.
    for (int order : {3, 4, 1, 2, 5})
        shadedEllipse(img, cx + lobes[order].dx * r, cy + lobes[order].dy * r, lobes[order].s * r,
                      lobes[order].s * r * 0.92, bands, -0.05);
    // Loose leaves.
    const int specks = static_cast<int>(r * 1.4);
    for (int i = 0; i < specks; ++i) {
        const int x = static_cast<int>(cx + rng.real(-0.75, 0.75) * r);
        const int y = static_cast<int>(cy + rng.real(-0.7, 0.75) * r);
        const Rgba under = img.at(x, y);
        // Mid-tone leaves get darker specks and light ones brighter specks. Other colours are left
        // alone, so the rim stays whole and nothing lands outside the crown.
        if (under == pal::leaf)
            img.set(x, y, pal::leafDark);
        else if (under == pal::leafLight)
            img.set(x, y, pal::leafHigh);
    }
}

void drawTree(Image& img, const Thing& t, Rng& rng) {
    const double r = t.size;
    // The same sum as in reach: r = 16 gives 8 + 2 = 10 pixels.
    const int trunkH = static_cast<int>(r * 0.55) + 2;
    groundShadow(img, t.x + 3, t.y, r * 0.95, r * 0.38);
    const int tx = static_cast<int>(t.x), ty = static_cast<int>(t.y);
    const int tw = r > 15 ? 6 : 5;
    // The dark box is a pixel wider on each side than the wood painted over it, which leaves the
    // outline.
    fillRect(img, tx - tw / 2 - 1, ty - trunkH, tw + 2, trunkH + 1, pal::barkLine);
    fillRect(img, tx - tw / 2, ty - trunkH, tw, trunkH, pal::bark);
    fillRect(img, tx - tw / 2, ty - trunkH, 1, trunkH, pal::barkLight);
    fillRect(img, tx + tw / 2 - 2, ty - trunkH, 2, trunkH, pal::barkDark);
    // Roots.
    img.set(tx - tw / 2 - 2, ty, pal::barkLine);
    img.set(tx + tw / 2 + 1, ty, pal::barkLine);
    img.set(tx - tw / 2 - 1, ty - 1, pal::barkDark);
    img.set(tx + tw / 2, ty - 1, pal::barkDark);
    // At this height the crown hangs about a quarter of r below the trunk's top and hides the cut
    // end.
    const double cy = t.y - trunkH - r * 0.72;
    drawCrown(img, t.x, cy, r, rng);
    if (t.variant == 1) {
        // Apples.
        for (int i = 0; i < 7; ++i) {
            const int x = static_cast<int>(t.x + rng.real(-0.75, 0.75) * r);
            const int y = static_cast<int>(cy + rng.real(-0.5, 0.7) * r);
            // An apple is placed where its upper left pixel falls on mid or dark leaves. Misses
            // aren't repeated, so a tree may carry fewer than seven.
            if (img.at(x, y) == pal::leaf || img.at(x, y) == pal::leafDark) {
                fillRect(img, x, y, 2, 2, pal::red);
                img.set(x, y, pal::pink);
            }
        }
    }
}

// A fir: three tiers of boughs on a short trunk.
void drawPine(Image& img, const Thing& t) {
    constexpr Rgba needleDark = rgb(0x1F5236), needle = rgb(0x2E7446), needleLight = rgb(0x4C9A5A);
    // The same factor of 0.8 as in reach; a fir is slimmer than a broadleaf tree of equal size.
    const double r = t.size * 0.8;
    groundShadow(img, t.x + 3, t.y, r * 0.9, r * 0.34);
    const int tx = static_cast<int>(t.x), ty = static_cast<int>(t.y);
    fillRect(img, tx - 3, ty - 6, 6, 7, pal::barkLine);
    fillRect(img, tx - 2, ty - 6, 4, 6, pal::bark);
    fillRect(img, tx + 1, ty - 6, 1, 6, pal::barkDark);
    struct Tier {
        double bottom, height, half;
    };
    const double h = r * 2.6;
    // From the lowest tier to the top. Each begins below the tip of the one before, at 0.3 and
    // 0.58 of h, and the last ends at exactly h.
    const Tier tiers[] = {{t.y - 4, h * 0.45, r},
                          {t.y - 4 - h * 0.3, h * 0.42, r * 0.76},
                          {t.y - 4 - h * 0.58, h * 0.42, r * 0.5}};
    for (const Tier& k : tiers)
        fillPolygon(img,
                    {{t.x, k.bottom - k.height - 1.6},
                     {t.x + k.half + 1.4, k.bottom + 1.2},
                     {t.x - k.half - 1.4, k.bottom + 1.2}},
                    pal::leafLine);
    // Filled from the bottom upwards, so higher boughs hang over lower ones.
    for (const Tier& k : tiers) {
        const double top = k.bottom - k.height;
        fillPolygon(img, {{t.x, top}, {t.x + k.half, k.bottom}, {t.x - k.half, k.bottom}}, needle);
        // The left face is lit and the right one dark, in keeping with the light from the upper
        // left.
        fillPolygon(img,
                    {{t.x, top}, {t.x - k.half * 0.15, k.bottom - 1}, {t.x - k.half, k.bottom}},
                    needleLight);
        fillPolygon(img,
                    {{t.x + 1, top + 3}, {t.x + k.half, k.bottom}, {t.x + k.half * 0.45, k.bottom}},
                    needleDark);
        // A dark hem under each tier parts it from the next, since the fillings cover the rims in
        // between.
        fillRect(img, static_cast<int>(t.x - k.half + 1), static_cast<int>(k.bottom) - 1,
                 static_cast<int>(k.half * 2) - 1, 1, needleDark);
    }
}

void drawBush(Image& img, const Thing& t, Rng& rng) {
    const double r = t.size;
    groundShadow(img, t.x + 2, t.y, r * 1.05, r * 0.4);
    const double cy = t.y - r * 0.7;
    // As with the crown, the three rims come before the fillings so that no line runs through the
    // middle of the bush.
    fillEllipse(img, t.x - r * 0.55, cy + r * 0.15, r * 0.7 + 1.2, r * 0.65 + 1.2, pal::leafLine);
    fillEllipse(img, t.x + r * 0.55, cy + r * 0.15, r * 0.7 + 1.2, r * 0.65 + 1.2, pal::leafLine);
    fillEllipse(img, t.x, cy - r * 0.1, r * 0.8 + 1.2, r * 0.75 + 1.2, pal::leafLine);
    const std::vector<Rgba> bands = {pal::leafDark, pal::leaf, pal::leafLight, pal::leafHigh};
    shadedEllipse(img, t.x, cy - r * 0.1, r * 0.8, r * 0.75, bands);
    // The two side clumps are painted over the middle one and stand in front of it.
    shadedEllipse(img, t.x - r * 0.55, cy + r * 0.15, r * 0.7, r * 0.65, bands);
    shadedEllipse(img, t.x + r * 0.55, cy + r * 0.15, r * 0.7, r * 0.65, bands);
    if (t.variant == 1) {
        // Berries.
        for (int i = 0; i < 5; ++i) {
            const int x = static_cast<int>(t.x + rng.real(-1.0, 1.0) * r);
            const int y = static_cast<int>(cy + rng.real(-0.4, 0.5) * r);
            // Berries keep to mid and light leaves; a try that lands elsewhere is lost.
            if (img.at(x, y) == pal::leaf || img.at(x, y) == pal::leafLight) {
                img.set(x, y, pal::red);
                img.set(x - 1, y - 1, pal::white);
            }
        }
    }
}

void drawRock(Image& img, const Thing& t) {
    const double rx = t.size, ry = t.size * 0.72;
    // Puts the underside one pixel below the ground line, so the rock sits in its shadow instead
    // of hovering.
    const double cy = t.y - ry + 1;
    groundShadow(img, t.x + 2, t.y, rx + 1, ry * 0.45);
    fillEllipse(img, t.x, cy, rx + 1, ry + 1, pal::stoneLine);
    shadedEllipse(img, t.x, cy, rx, ry,
                  {pal::stoneDark, pal::stone, pal::stone, pal::stoneLight, pal::stoneHigh}, -0.1);
    // Rocks with a radius under 5 stay plain even as variant 1.
    if (t.variant == 1 && rx >= 5) {
        // A crack.
        const int x = static_cast<int>(t.x + rx * 0.2), y = static_cast<int>(cy - ry * 0.2);
        img.set(x, y, pal::stoneDark);
        img.set(x + 1, y + 1, pal::stoneDark);
        img.set(x + 1, y + 2, pal::stoneDark);
    }
}

void drawStump(Image& img, const Thing& t) {
    const int x = static_cast<int>(t.x), y = static_cast<int>(t.y);
    groundShadow(img, t.x + 2, t.y, 7, 2.5);
    fillRect(img, x - 5, y - 6, 11, 7, pal::barkLine);
    fillRect(img, x - 4, y - 5, 9, 5, pal::bark);
    fillRect(img, x + 2, y - 5, 2, 5, pal::barkDark);
    fillRect(img, x - 4, y - 5, 1, 5, pal::barkLight);
    // The cut face comes after the trunk and covers its flat upper edge.
    fillEllipse(img, x + 0.5, y - 6, 5.5, 2.5, pal::barkLine);
    fillEllipse(img, x + 0.5, y - 6, 4.5, 1.6, pal::dirtLight);
    img.set(x, y - 6, pal::dirtDark);
    img.set(x + 1, y - 6, pal::dirtDark);
}

void drawMushrooms(Image& img, const Thing& t) {
    const int x = static_cast<int>(t.x), y = static_cast<int>(t.y);
    auto one = [&img](int mx, int my, bool big) {
        // The lower part of the cap is w + 1 wide and the top row w - 1: 6 and 4 pixels for the
        // big one, 4 and 2 for a small one.
        const int w = big ? 5 : 3;
        fillRect(img, mx - 1, my - 2, 2, 3, pal::white);
        img.set(mx, my - 2, pal::stoneLight);
        fillRect(img, mx - w / 2 - 1, my - 4, w + 1, 2, pal::red);
        fillRect(img, mx - w / 2, my - 5, w - 1, 1, pal::red);
        img.set(mx - 1, my - 4, pal::white);
        if (big)
            img.set(mx + 1, my - 5, pal::white);
        img.set(mx - w / 2 - 1, my - 2, pal::grassDeep);
    };
    one(x, y, true);
    one(x + 5, y + 1, false);
    // The third one reaches furthest left, to x - 6, which is the bound given in reach.
    if (t.variant == 1)
        one(x - 4, y + 2, false);
}

void drawSign(Image& img, const Thing& t) {
    const int x = static_cast<int>(t.x), y = static_cast<int>(t.y);
    groundShadow(img, t.x + 3, t.y, 7, 2);
    fillRect(img, x - 2, y - 14, 4, 15, pal::barkLine);
    fillRect(img, x - 1, y - 14, 2, 14, pal::bark);
    // The board goes over the upper end of the post. Its corner at x - 9, y - 19 is the one used
    // by reach and by the search for the sign's place.
    fillRect(img, x - 9, y - 19, 19, 10, pal::barkLine);
    fillRect(img, x - 8, y - 18, 17, 8, pal::barkLight);
    fillRect(img, x - 8, y - 11, 17, 1, pal::bark);
    // An arrow pointing along the road.
    for (int i = 0; i < 9; ++i)
        img.set(x - 5 + i, y - 14, pal::barkDark);
    img.set(x + 2, y - 16, pal::barkDark);
    img.set(x + 3, y - 15, pal::barkDark);
    img.set(x + 3, y - 13, pal::barkDark);
    img.set(x + 2, y - 12, pal::barkDark);
}

} // namespace

Image drawScreen(std::string_view name) {
    // The same name gives the same seed, and so the same picture on each run.
    Rng rng(hashName(name));
    // Kept for the noise functions, which take a seed and a position and leave the shared sequence
    // untouched.
    const std::uint64_t seed = rng.next();
    const bool meadow = name == "gg";
    // The road is built before anything is painted, and its draws come ahead of those for the
    // tufts.
    const Road road(meadow ? std::string_view{} : name, rng);

    Image img(screenWidth, screenHeight);
    // The order matters: the clearing replaces grass, the tufts stand on either, and the road
    // covers the tufts in its way.
    paintGrass(img, seed);
    paintClearing(img, seed);
    paintTufts(img, rng);
    paintRoad(img, road, rng, seed);

    // Room for the hero is held free in the middle when there is no road.
    Layout layout(road, road.empty());
    std::vector<Thing> things;

    // Now and then a pond.
    Pond pond;
    if (rng.chance(meadow ? 100 : 40)) {
        // After 40 failed tries the screen goes without a pond. It is placed first, while no other
        // circles are taken.
        for (int attempt = 0; attempt < 40 && !pond.there; ++attempt) {
            const double rx = rng.real(24, 36), ry = rng.real(13, 18);
            const double x = rng.real(rx + 20, screenWidth - rx - 20);
            const double y = rng.real(ry + 14, screenHeight - ry - 14);
            const double lx = x + rng.real(-0.7, 0.7) * rx, ly = y + rng.real(-0.5, 0.5) * ry;
            // Takes the further reach of the two bowls, with 6 and 12 pixels extra for the bank
            // and the reeds around them.
            const bool away = clearOfClearing(std::min(x - rx, lx - rx * 0.6) - 6,
                                              std::min(y - ry, ly - ry * 0.7) - 12);
            // Both bowls are tested before either is taken, since they overlap and the second
            // would otherwise be turned away by the first. The larger radius is used as a circle,
            // which leaves spare ground above and below.
            if (away && layout.fits(x, y, rx + 6, 4, true) &&
                layout.fits(lx, ly, rx * 0.6 + 8, 4, true)) {
                pond = {x, y, rx, ry, lx, ly, true};
                layout.take(x, y, rx + 6);
                layout.take(lx, ly, rx * 0.6 + 6);
            }
        }
    }

    // Each screen has its own mix of broadleaf trees, firs and fruit trees.
    const int firs = rng.range(0, 3) * 20, fruit = rng.range(0, 2) * 8;
    auto plant = [&](double x, double y, double r) {
        const int pick = rng.range(1, 100);
        // With firs = 40 and fruit = 8, picks of 1 to 40 are firs, 41 to 92 plain trees and 93 to
        // 100 apple trees.
        const Thing t = pick <= firs ? Thing{Kind::Pine, x, y, r, 0}
                                     : Thing{Kind::Tree, x, y, r, pick > 100 - fruit ? 1 : 0};
        // The kind has to be known first, because firs and broadleaf trees reach differently far.
        // A refused tree is not listed, and its caller reserves nothing.
        if (!clearOfClearing(t))
            return false;
        things.push_back(t);
        return true;
    };

    // Woods along the borders, with gaps; the road passes through.
    struct Side {
        // A starting point, a direction and the length to walk along it.
        double x0, y0, dx, dy, len;
    };
    const Side sides[] = {{0, 14, 1, 0, screenWidth},
                          {0, screenHeight - 2, 1, 0, screenWidth},
                          {8, 0, 0, 1, screenHeight},
                          {screenWidth - 8, 0, 0, 1, screenHeight}};
    for (const Side& side : sides) {
        // Each border gets its own density, so one side may be thick with trees and another nearly
        // open.
        const int keep = rng.range(40, 85);
        for (double along = rng.real(4, 30); along < side.len; along += rng.real(30, 44)) {
            if (!rng.chance(keep))
                continue;
            const double r = rng.real(13, 18);
            const double inward = rng.real(-2, 8);
            double x =
                side.x0 + side.dx * along + (side.dy != 0 ? inward * (side.x0 < 1 ? 1 : -1) : 0);
            double y =
                side.y0 + side.dy * along + (side.dx != 0 ? inward * (side.y0 < 20 ? 1 : -1) : 0);
            if (side.dx != 0 && side.y0 < 20)
                y += r * 0.6; // trees along the top stand a little lower
            // Crown and foot are tested as two circles, so neither stands on the road. plant comes
            // last because it adds the tree; it must not run for a place that failed.
            if (layout.fits(x, y - r, r, 3, true) && layout.fits(x, y, 5, 2, true) &&
                plant(x, y, r))
                layout.take(x, y - r, r * 0.9);
        }
    }
    // A few trees further in.
    for (int i = rng.range(1, 3), tries = 0; i > 0 && tries < 60; ++tries) {
        const double r = rng.real(13, 17);
        const double x = rng.real(30, screenWidth - 30), y = rng.real(50, screenHeight - 20);
        // The gap to the road is one pixel wider than along the borders, and the full crown is
        // reserved instead of 0.9 of it.
        if (layout.fits(x, y - r, r, 4, true) && layout.fits(x, y, 5, 2, true) && plant(x, y, r)) {
            layout.take(x, y - r, r);
            --i;
        }
    }

    auto scatter = [&](Kind kind, int count, double lo, double hi, double foot, double gap,
                       bool large) {
        // Stops after 80 tries, so a crowded screen may get fewer than asked for.
        for (int tries = 0; count > 0 && tries < 80; ++tries) {
            const double size = rng.real(lo, hi);
            const double x = rng.real(10, screenWidth - 10), y = rng.real(14, screenHeight - 6);
            // The footprint is wider than the drawing's radius: a bush of size 10 claims 14
            // pixels, centred 7 above its foot.
            const double r = size * foot;
            const Thing t{kind, x, y, size, rng.range(0, 1)};
            if (clearOfClearing(t) && layout.fits(x, y - r * 0.5, r, gap, large)) {
                things.push_back(t);
                layout.take(x, y - r * 0.5, r);
                --count;
            }
        }
    };
    // Bushes and rocks come before the small things, while there is still room for their larger
    // circles.
    scatter(Kind::Bush, rng.range(2, 5), 7, 10, 1.4, 3, true);
    scatter(Kind::Rock, rng.range(2, 4), 4.5, 8, 1.5, 2, true);
    if (rng.chance(45))
        scatter(Kind::Stump, 1, 6, 6, 1.3, 3, true);
    // Not counted as large, so mushrooms may grow where the hero stands. A count of 0 leaves the
    // loop at once.
    scatter(Kind::Mushrooms, rng.range(0, 2), 6, 6, 1.2, 3, false);

    if (road.deadEnd()) {
        // A signpost at the end of the road.
        for (const Point p : {Point{midX + 32, midY - 12}, Point{midX - 32, midY - 12},
                              Point{midX + 30, midY + 22}, Point{midX - 30, midY + 22}})
            if (clearOfClearing(p.x - 9, p.y - 19) && layout.fits(p.x, p.y - 9, 9, 1, false)) {
                // Upper right, upper left, lower right, lower left: the first free place wins. If
                // none is free, the road ends without a sign.
                things.push_back({Kind::Sign, p.x, p.y, 9, 0});
                layout.take(p.x, p.y - 9, 10);
                break;
            }
    }

    // Flowers go on the ground before anything standing.
    const int beds = rng.range(5, 9);
    // The beds are just collected here and painted after the pond; their colours are drawn then.
    std::vector<Point> flowerBeds;
    for (int tries = 0; static_cast<int>(flowerBeds.size()) < beds && tries < 100; ++tries) {
        const double x = rng.real(12, screenWidth - 12), y = rng.real(10, screenHeight - 8);
        if (clearOfClearing(x - 10, y - 6) && layout.fits(x, y, 9, 2, false)) {
            flowerBeds.push_back({x, y});
            layout.take(x, y, 7);
        }
    }
    // Pond and flowers lie flat, so they are painted before the shadows and things that may fall
    // across them.
    if (pond.there)
        drawPond(img, pond, rng);
    for (const Point& p : flowerBeds)
        drawFlowers(img, p.x, p.y, rng);

    // Things further down the screen are nearer and must cover those behind. The stable sort keeps
    // equal y in order of placement, which a plain sort leaves open.
    std::stable_sort(things.begin(), things.end(),
                     [](const Thing& a, const Thing& b) { return a.y < b.y; });
    for (const Thing& t : things) {
        // Trees and bushes draw further random numbers while being painted, so the sorted order
        // also decides where their leaves and fruit land.
        switch (t.kind) {
        case Kind::Tree:
            drawTree(img, t, rng);
            break;
        case Kind::Pine:
            drawPine(img, t);
            break;
        case Kind::Bush:
            drawBush(img, t, rng);
            break;
        case Kind::Rock:
            drawRock(img, t);
            break;
        case Kind::Stump:
            drawStump(img, t);
            break;
        case Kind::Mushrooms:
            drawMushrooms(img, t);
            break;
        case Kind::Sign:
            drawSign(img, t);
            break;
        }
    }
    return img;
}

} // namespace makeart
