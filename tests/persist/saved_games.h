// SPDX-License-Identifier: GPL-3.0-or-later
// Heroes and inventories to save, with the bytes they are saved as.
#pragma once

#include "core/game.h"
#include "persist/records.h"
#include "support/new_game_values.h"

#include <initializer_list>
#include <string>

namespace tarvokia::test {

inline std::string bytesOf(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes)
        s += static_cast<char>(b);
    return s;
}

// The new-game hero named Hero, and the new-game items.
inline Player hero() {
    Player p = newGamePlayer();
    p.name = "Hero";
    return p;
}

inline Items startingItems() {
    return newGameItems();
}

inline const std::string heroBytes = bytesOf(
    {0x28, 0x00, 0x05, 0x00, 0x14, 0x00, 0x00, 0x00, 0x64, 0x00, 0x28, 0x00, 0x01, 0x00, 0x14,
     0x00, 0x05, 0x00, 0x04, 0x00, 0x48, 0x65, 0x72, 0x6F, 0x64, 0x00, 0x00, 0x00, 0x1E, 0x00});
inline const std::string itemBytes =
    bytesOf({0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00});

// A hero well into the game, every field its own value.
inline Player veteran() {
    Player p;
    p.hp = 123;
    p.attack = 17;
    p.mp = -4;
    p.exp = 950;
    p.gold = 32767;
    p.maxhp = 130;
    p.lvl = 9;
    p.maxmp = 61;
    p.spare = -300;
    p.name = "Zo\u00EB";
    p.nextexp = 1200;
    p.aim = 44;
    return p;
}

inline Items fullPack() {
    return Items{7, 3, -2, 5, 11, 1};
}

// Their records as saved.
inline const std::string veteranRecord = encodePlayer(veteran()).bytes;
inline const std::string fullPackRecord = encodeItems(fullPack());

} // namespace tarvokia::test
