// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/game.h"

#include <array>
#include <cmath>

namespace tarvokia {

std::uint64_t loadPicture(Game& g, Picture& box, const std::string& tail) {
    std::shared_ptr<const Bitmap> bitmap = g.host.readPicture(tail);
    // The host hands back the very image it decoded last time while the file
    // is unchanged on disk: reloading it into the box that shows it is the
    // same load. So is a file that still cannot be read.
    if (box.load != 0 && box.tail == tail && box.bitmap == bitmap)
        return box.load;
    box.tail = tail;
    box.load = ++g.loads;
    box.bitmap = std::move(bitmap);
    return box.load;
}

std::string firstDifference(const GameVars& a, const GameVars& b) {
    std::string first;
    // b's variables alongside a's, in the same order.
    std::array<const Var*, varCount> theirs{};
    std::size_t n = 0;
    eachVar(b, [&](const char*, const Var& v) { theirs[n++] = &v; });
    n = 0;
    eachVar(a, [&](const char* name, const Var& v) {
        if (first.empty() && !identical(v, *theirs[n]))
            first = name;
        ++n;
    });
    return first;
}

std::string firstDifference(const GameData& a, const GameData& b) {
    // Every part by name: a part added to GameData stops the build here
    // until it is compared too.
    const auto& [player, items, monster, vars, screen, loads, savedNameTold] = a;
    if (!(player == b.player))
        return "player";
    if (!(items == b.items))
        return "items";
    if (!(monster == b.monster))
        return "monster";
    if (std::string v = firstDifference(vars, b.vars); !v.empty())
        return v;
    if (!(screen == b.screen))
        return "screen";
    if (loads != b.loads)
        return "loads";
    if (savedNameTold != b.savedNameTold)
        return "savedNameTold";
    return {};
}

long long roll(Game& g, long long n) {
    const double r = g.host.draw();
    auto v = static_cast<long long>(std::floor(static_cast<double>(n) * r));
    if (n > 0 && v >= n) // r is below 1, so this only guards a faulty generator
        v = n - 1;
    return v + 1;
}

} // namespace tarvokia
