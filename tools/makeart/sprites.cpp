// SPDX-License-Identifier: GPL-3.0-or-later
#include "sprites.h"

#include "palette.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace makeart {

namespace {

// The hero's clothes.
constexpr Rgba hair = rgb(0x8A4A22);
constexpr Rgba hairLight = rgb(0xB8703A);
constexpr Rgba hairDark = rgb(0x5E2E16);
constexpr Rgba band = rgb(0xD83A3A);
constexpr Rgba bandDark = rgb(0x9A2228);
constexpr Rgba tunic = rgb(0x3A64C8);
constexpr Rgba tunicLight = rgb(0x5E8CEA);
constexpr Rgba tunicDark = rgb(0x26418E);
constexpr Rgba belt = rgb(0x6B4426);
constexpr Rgba buckle = rgb(0xF0C848);
constexpr Rgba trousers = rgb(0x4A4060);
constexpr Rgba trousersDark = rgb(0x332A46);
constexpr Rgba boot = rgb(0x7A4A26);
constexpr Rgba bootDark = rgb(0x52301A);
constexpr Rgba seam = rgb(0x1C2858);

// One arm hanging from the shoulder at column x; `reach` lifts the hand
// (positive) as the arm swings forward or lowers it as it swings back.
void heroArm(Image& img, int x, bool left, int reach) {
    const int handY = 25 - reach;
    fillRect(img, x, 17, 3, handY - 17, tunic);
    fillRect(img, left ? x : x + 2, 17, 1, handY - 17, left ? tunicLight : tunicDark);
    fillRect(img, x, handY - 2, 3, 1, tunicDark); // cuff
    fillRect(img, x, handY - 1, 3, 3, pal::skin);
    img.set(left ? x + 2 : x, handY + 1, pal::skinShade);
    // The line where the arm passes in front of the tunic.
    fillRect(img, left ? x + 3 : x - 1, 18, 1, std::min(handY, 24) - 18, seam);
}

// One leg at column x; a lifted leg stops `lift` pixels short of the ground.
void heroLeg(Image& img, int x, int lift) {
    const int foot = 37 - lift;
    fillRect(img, x, 28, 4, foot - 28 - 3, trousers);
    fillRect(img, x + 3, 28, 1, foot - 28 - 3, trousersDark);
    fillRect(img, x, foot - 3, 4, 4, boot);
    fillRect(img, x, foot - 3, 4, 1, bootDark); // boot cuff
    fillRect(img, x + 3, foot - 2, 1, 3, bootDark);
}

} // namespace

Image drawHero(int frame) {
    Image img(heroWidth, heroHeight);
    const bool leftForward = frame == 1;

    // Legs first: the tunic's hem covers their tops.
    heroLeg(img, 8, leftForward ? 0 : 2);
    heroLeg(img, 13, leftForward ? 2 : 0);

    // Tunic, shoulders to hem.
    fillRect(img, 8, 16, 9, 1, tunic);
    fillRect(img, 7, 17, 11, 9, tunic);
    fillRect(img, 6, 26, 13, 3, tunic);
    fillRect(img, 7, 17, 2, 9, tunicLight);
    fillRect(img, 6, 26, 2, 2, tunicLight);
    fillRect(img, 16, 17, 2, 9, tunicDark);
    fillRect(img, 17, 26, 2, 3, tunicDark);
    fillRect(img, 6, 28, 13, 1, tunicDark);
    // Collar and the lacing of the neck.
    fillRect(img, 10, 16, 5, 2, pal::white);
    img.set(12, 17, pal::skinShade);
    img.set(12, 18, tunicDark);
    img.set(12, 19, tunicDark);
    // Belt with its buckle, and a pouch.
    fillRect(img, 7, 24, 11, 2, belt);
    fillRect(img, 11, 24, 3, 2, buckle);
    img.set(12, 24, belt);
    fillRect(img, 15, 25, 2, 3, belt);

    // Arms swing against the legs.
    heroArm(img, 4, true, leftForward ? -1 : 2);
    heroArm(img, 18, false, leftForward ? 2 : -1);

    // Head: hair, face, headband.
    fillEllipse(img, 12.5, 8.5, 7, 6.8, hair);
    fillEllipse(img, 12.5, 11, 5.6, 5.2, pal::skin);
    fillRect(img, 7, 10, 1, 3, pal::skinShade); // ears
    fillRect(img, 17, 10, 1, 3, pal::skinShade);
    fillRect(img, 8, 5, 9, 3, hair);
    // A ragged fringe.
    for (int x : {8, 10, 11, 14, 16})
        img.set(x, 8, hair);
    img.set(9, 2, hairLight);
    fillRect(img, 9, 3, 4, 1, hairLight);
    fillRect(img, 8, 4, 3, 1, hairLight);
    fillRect(img, 16, 4, 3, 3, hairDark);
    img.set(19, 8, hairDark);
    img.set(18, 9, hairDark);
    fillRect(img, 6, 6, 13, 1, band);
    fillRect(img, 6, 7, 13, 1, bandDark);
    // The band's knot and its tails behind the head.
    img.set(4, 7, band);
    img.set(4, 8, bandDark);
    img.set(3, 9, band);
    // Eyes, cheeks, mouth.
    fillRect(img, 10, 10, 1, 2, pal::ink);
    fillRect(img, 14, 10, 1, 2, pal::ink);
    img.set(9, 12, rgb(0xF4A090));
    img.set(15, 12, rgb(0xF4A090));
    img.set(12, 14, pal::skinShade);

    outline(img, pal::ink);
    return img;
}

namespace {

struct SlimeColours {
    Rgba line, dark, mid, light, high;
};

// The slime's body: a dome on a flattened base, lit from the upper left.
void slimeBody(Image& img, double cx, double cy, double rx, double top, double bottom,
               const SlimeColours& c) {
    const std::vector<Rgba> bands = {c.dark, c.mid, c.mid, c.mid, c.light, c.high};
    for (int y = static_cast<int>(cy - top) - 1; y <= static_cast<int>(cy + bottom) + 1; ++y)
        for (int x = static_cast<int>(cx - rx) - 1; x <= static_cast<int>(cx + rx) + 1; ++x) {
            const double dx = (x + 0.5 - cx) / rx;
            const double ry = y + 0.5 < cy ? top : bottom;
            const double dy = (y + 0.5 - cy) / ry;
            const double d2 = dx * dx + dy * dy;
            if (d2 > 1.0)
                continue;
            const double dz = std::sqrt(1.0 - d2);
            const double lit = -0.45 * dx - 0.45 * (y + 0.5 < cy ? dy : dy * 0.3) + 0.5 * dz;
            const int n = static_cast<int>(bands.size());
            const int k = std::clamp(static_cast<int>((lit + 0.2) / 1.25 * n), 0, n - 1);
            img.set(x, y, bands[static_cast<size_t>(k)]);
        }
}

} // namespace

Image drawSlime(Slime kind, int size) {
    const SlimeColours green = {rgb(0x0F3D16), rgb(0x268A2E), rgb(0x3EB044), rgb(0x72D860),
                                rgb(0xB6F29A)};
    const SlimeColours red = {rgb(0x4A0E12), rgb(0xA02026), rgb(0xD83A3A), rgb(0xF0705E),
                              rgb(0xFFB8A6)};
    const SlimeColours& c = kind == Slime::Green ? green : red;
    const double s = size;

    Image img(size, size);
    const double cx = s / 2, base = s * 0.9;
    const double rx = s * 0.43, bottom = s * 0.2, top = s * 0.46;
    const double cy = base - bottom;

    // Shadow on the ground.
    fillEllipse(img, cx + s * 0.02, base - s * 0.01, rx * 1.02, s * 0.055, rgb(0x24402A));

    Image body(size, size);
    slimeBody(body, cx, cy, rx, top, bottom, c);
    // A glossy shine.
    fillEllipse(body, cx - rx * 0.48, cy - top * 0.62, s * 0.07, s * 0.045, pal::white);
    fillEllipse(body, cx - rx * 0.66, cy - top * 0.38, s * 0.025, s * 0.03, pal::white);

    // Eyes.
    const double ex = rx * 0.36, ey = cy - top * 0.22;
    const double ew = std::max(1.0, s * 0.07), eh = std::max(1.4, s * 0.1);
    for (double side : {-1.0, 1.0}) {
        const double x = cx + side * ex;
        fillEllipse(body, x, ey, ew, eh, pal::white);
        fillEllipse(body, x + side * s * 0.012, ey + s * 0.025, ew * 0.62, eh * 0.68, pal::ink);
        if (size >= 32)
            fillRect(body, static_cast<int>(x - ew * 0.3), static_cast<int>(ey - eh * 0.2), 1, 1,
                     pal::white);
    }
    const int mouthY = static_cast<int>(ey + eh + s * 0.07);
    const int mx = static_cast<int>(cx);
    const int half = std::max(1, static_cast<int>(s * 0.09));
    if (kind == Slime::Green) {
        // A cheerful smile.
        for (int x = mx - half; x <= mx + half - 1; ++x)
            body.set(x, mouthY + (std::abs(2 * (x - mx) + 1) < half ? 1 : 0), c.line);
    } else {
        // Angry brows and a toothy grin.
        const int by = static_cast<int>(ey - eh - s * 0.02);
        const int bw = std::max(2, static_cast<int>(s * 0.09));
        for (int i = 0; i < bw; ++i) {
            const int lift = i * 2 / 3;
            body.set(static_cast<int>(cx - ex - bw / 2.0) + i, by + lift, c.line);
            body.set(static_cast<int>(cx - ex - bw / 2.0) + i, by + lift + 1, c.line);
            body.set(static_cast<int>(cx + ex + bw / 2.0) - i, by + lift, c.line);
            body.set(static_cast<int>(cx + ex + bw / 2.0) - i, by + lift + 1, c.line);
        }
        fillRect(body, mx - half - 1, mouthY, 2 * half + 2, std::max(1, size / 20), c.line);
        if (size >= 32) {
            body.set(mx - half, mouthY + 1, pal::white);
            body.set(mx - half, mouthY + 2, pal::white);
            body.set(mx + half - 1, mouthY + 1, pal::white);
            body.set(mx + half - 1, mouthY + 2, pal::white);
        }
    }
    outline(body, c.line);
    blit(img, body, 0, 0);
    return img;
}

namespace {

constexpr Rgba cloakLine = rgb(0x3A0E12);
constexpr Rgba cloakDark = rgb(0x7A1A20);
constexpr Rgba cloak = rgb(0xB42A2E);
constexpr Rgba cloakLight = rgb(0xD84A44);
constexpr Rgba cloakHigh = rgb(0xF07A66);
constexpr Rgba under = rgb(0x2E1E2A);
constexpr Rgba leather = rgb(0x4A2C1C);
constexpr Rgba leatherLight = rgb(0x6E4428);
constexpr Rgba blade = rgb(0xE2E8F0);
constexpr Rgba bladeDark = rgb(0x8A94A8);
constexpr Rgba gold = rgb(0xE0B040);

} // namespace

Image drawRogue() {
    Image img(monsterSize, monsterSize);
    fillEllipse(img, 29, 53.5, 18, 2.8, rgb(0x24402A));

    Image fig(monsterSize, monsterSize);
    // Boots.
    fillRect(fig, 20, 46, 6, 7, leather);
    fillRect(fig, 31, 46, 6, 7, leather);
    fillRect(fig, 20, 46, 2, 6, leatherLight);
    fillRect(fig, 31, 46, 2, 6, leatherLight);

    // The cloak, lit from the left, falling in folds.
    fillPolygon(fig, {{17, 23}, {40, 23}, {46, 49}, {11, 49}}, cloak);
    fillPolygon(fig, {{17, 23}, {21, 23}, {17, 49}, {11, 49}}, cloakLight);
    fillPolygon(fig, {{36, 23}, {40, 23}, {46, 49}, {39, 49}}, cloakDark);
    line(fig, 16, 34, 15, 48, cloak);
    line(fig, 41, 33, 42, 48, cloakLine);
    fillRect(fig, 11, 48, 36, 1, cloakDark);
    // A ragged hem.
    for (int x : {14, 15, 19, 27, 37, 42, 43})
        fig.set(x, 48, clear);
    // What is worn under it, down the open front.
    fillPolygon(fig, {{26, 24}, {31, 24}, {34, 49}, {23, 49}}, under);
    fillRect(fig, 24, 36, 10, 2, leather);
    fillRect(fig, 28, 36, 2, 2, gold);
    // A knife sheath at the belt.
    fillRect(fig, 32, 38, 2, 6, leatherLight);

    // Mantle over the shoulders.
    fillEllipse(fig, 28.5, 25, 13, 4.5, cloak);
    fillEllipse(fig, 26, 24, 9, 2.5, cloakLight);

    // The left arm hangs at the side, gloved.
    fillPolygon(fig, {{38, 25}, {43, 27}, {45, 39}, {40, 39}}, cloakDark);
    fillRect(fig, 40, 39, 5, 4, leather);
    fillRect(fig, 40, 39, 5, 1, leatherLight);

    // The right arm is raised, the dagger held high.
    fillPolygon(fig, {{17, 24}, {22, 27}, {15, 34}, {10, 31}}, cloakLight);
    line(fig, 21, 28, 15, 35, cloakLine);
    line(fig, 20, 28, 14, 35, cloakDark);
    fillRect(fig, 9, 30, 6, 5, leather);
    fillRect(fig, 9, 30, 6, 1, leatherLight);
    fig.set(14, 31, leatherLight);
    // The dagger: pommel below the fist, guard above it, a short broad blade.
    fig.set(13, 36, gold);
    fig.set(12, 35, leather);
    fillRect(fig, 7, 29, 7, 1, gold);
    for (int i = 0; i < 8; ++i) {
        const int x = 10 - i / 2, y = 28 - i;
        fig.set(x, y, blade);
        fig.set(x + 1, y, i < 7 ? bladeDark : blade);
        if (i < 6)
            fig.set(x - 1, y, blade);
    }

    // The hood, peaked at the back, with a deep shadow for a face.
    fillPolygon(fig, {{20, 12}, {33, 1}, {35, 12}}, cloakDark);
    fillPolygon(fig, {{22, 11}, {32, 3}, {31, 10}}, cloak);
    shadedEllipse(fig, 28.5, 15.5, 11, 10.5, {cloakDark, cloak, cloak, cloakLight, cloakHigh});
    fillEllipse(fig, 28.5, 17.5, 7, 6.5, under);
    fillEllipse(fig, 28.5, 15.5, 6, 3.5, rgb(0x1A0E14));
    // Eyes glinting in the shadow, and a mask over the mouth.
    fillRect(fig, 25, 16, 2, 1, rgb(0xF8E070));
    fillRect(fig, 31, 16, 2, 1, rgb(0xF8E070));
    fig.set(24, 15, rgb(0x1A0E14));
    fillPolygon(fig, {{22, 19}, {35, 19}, {33, 24}, {24, 24}}, cloakDark);
    fillRect(fig, 23, 19, 12, 1, cloak);

    outline(fig, cloakLine);
    blit(img, fig, 0, 0);
    return img;
}

} // namespace makeart
