// SPDX-License-Identifier: GPL-3.0-or-later
// The three kinds of monster.
#pragma once

#include "core/numbers.h"

#include <string_view>

namespace tarvokia {

struct MonsterKind {
    std::string_view name;
    i16 hp; // full hit points
    i16 dmg;
    i16 aim;
    i16 exp;
    i16 gold;
    i16 spare;
    std::string_view picture;
};

// The kind for a monster-type roll: 2 and 3 name their own kinds, every other
// value gives the Green Slime.
const MonsterKind& monsterKind(long long montype);

// The picture of the monster of that name; empty for an unknown name.
std::string_view monsterPicture(std::string_view monname);

} // namespace tarvokia
