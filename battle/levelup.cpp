#include "battle/levelup.h"

#include <cmath>

namespace tarvokia {

i16 grow(i16 x, double factor) {
    // nearbyint rounds in the current mode, which the game never changes
    // from the default: to nearest, ties to even.
    return sat16(static_cast<long long>(std::nearbyint(static_cast<double>(x) * factor)));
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
