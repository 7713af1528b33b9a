// SPDX-License-Identifier: GPL-3.0-or-later
#include "battle/monsters.h"

#include "core/picturenames.h"

#include <array>

namespace tarvokia {

namespace {

// Holds the fixed monster table and looks it up by type or by name. A row's index is its type less
// one, so reordering rows changes which monster a roll gives.
constexpr std::array<MonsterKind, 3> kinds = {{
    {.name = "Green Slime",
     .hp = 22,
     .dmg = 5,
     .aim = 20,
     .exp = 5,
     .gold = 4,
     .spare = 6,
     .picture = pics::greenSlime},
    {.name = "Red Slime",
     .hp = 33,
     .dmg = 6,
     .aim = 25,
     .exp = 8,
     .gold = 7,
     .spare = 7,
     .picture = pics::redSlime},
    {.name = "Red Rouge",
     .hp = 65,
     .dmg = 12,
     .aim = 30,
     .exp = 20,
     .gold = 45,
     .spare = 10,
     .picture = pics::redRouge},
}};

} // namespace

const MonsterKind& monsterKind(long long montype) {
    // Type 3 reads index 2, the Red Rouge; checking before the cast keeps negative and large
    // values from becoming an index.
    if (montype == 2 || montype == 3)
        return kinds[static_cast<std::size_t>(montype - 1)];
    return kinds[0];
}

std::string_view monsterPicture(std::string_view monname) {
    // The match is exact, including case and spaces.
    for (const MonsterKind& k : kinds)
        if (k.name == monname)
            return k.picture;
    return {};
}

} // namespace tarvokia
