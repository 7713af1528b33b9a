// SPDX-License-Identifier: GPL-3.0-or-later
#include "battle/levelup.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace tarvokia {

namespace {

// Wide enough for a 16-bit number times the 53 bits of a double.
__extension__ using u128 = unsigned __int128;

int bitWidth(u128 n) {
    const auto high = static_cast<std::uint64_t>(n >> 64);
    const auto low = static_cast<std::uint64_t>(n);
    return static_cast<int>(high != 0 ? 64 + std::bit_width(high) : std::bit_width(low));
}

// n / 2^shift rounded to the nearest whole number, ties to even.
u128 shiftRounded(u128 n, int shift) {
    if (shift <= 0)
        return n << -shift;
    const u128 q = n >> shift;
    const u128 rest = n - (q << shift);
    const u128 half = u128{1} << (shift - 1);
    return rest > half || (rest == half && (q & 1) != 0) ? q + 1 : q;
}

} // namespace

i16 grow(i16 x, double factor) {
    // In whole numbers, so that the result is the same whatever rounding
    // mode the processor is in: the factor is m / 2^(53 - e) exactly, with m
    // a 53-bit whole number, so x times it is exact as x * m. That product
    // is first rounded to the 53 bits of a double, as the multiplication in
    // double precision does, then to a whole number, ties to even each time.
    int e = 0;
    const double mantissa = std::frexp(factor, &e);
    const auto m = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
    const long long ax = x < 0 ? -static_cast<long long>(x) : x;
    u128 product = static_cast<u128>(ax) * m;
    int scale = e - 53; // the product is `product` * 2^scale
    if (const int extra = bitWidth(product) - 53; extra > 0) {
        product = shiftRounded(product, extra);
        scale += extra;
    }
    const auto whole = static_cast<long long>(shiftRounded(product, -scale));
    return sat16(x < 0 ? -whole : whole);
}

void checklvl(Game& g) {
    Player& p = g.player;
    if (p.exp <= p.nextexp)
        return;
    g.vars.carryexp = static_cast<long long>(p.exp) - p.nextexp;
    p.lvl = sat16(p.lvl + 1LL);
    p.aim = sat16(p.aim + roll(g, 2));
    g.host.reseed();
    p.attack = sat16(p.attack + roll(g, 6));
    p.maxhp = grow(p.maxhp, hpGrowth);
    p.maxmp = grow(p.maxmp, mpGrowth);
    p.exp = sat16(g.vars.carryexp.num());
}

} // namespace tarvokia
