#include "battle/monsters.h"

#include "core/pictures.h"

#include <array>

namespace tarvokia {

namespace {

constexpr std::array<MonsterKind, 3> kinds = {{
    {"Green Slime", 22, 5, 20, 5, 4, 6, pics::greenSlime},
    {"Red Slime", 33, 6, 25, 8, 7, 7, pics::redSlime},
    {"Red Rouge", 65, 12, 30, 20, 45, 10, pics::redRouge},
}};

} // namespace

const MonsterKind& monsterKind(long long montype) {
    if (montype == 2 || montype == 3)
        return kinds[static_cast<std::size_t>(montype - 1)];
    return kinds[0];
}

std::string_view monsterPicture(std::string_view monname) {
    for (const MonsterKind& k : kinds)
        if (k.name == monname)
            return k.picture;
    return {};
}

} // namespace tarvokia
