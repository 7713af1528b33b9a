// SPDX-License-Identifier: GPL-3.0-or-later
// The two saved records, as bytes: record 1 of "player.dat" (30 bytes) and
// of "items.dat" (12 bytes). Numbers are 16-bit two's complement, low byte
// first; each text is a 16-bit count followed by that many code-page bytes.
// Pure functions over bytes, apart from any file.
#pragma once

#include "core/game.h"
#include "core/inventory.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarvokia {

inline constexpr std::size_t playerRecordSize = 30;
// Each item in its place, as its row has it.
inline constexpr std::size_t itemsRecordSize = 2 * itemRows.size();

// The hero's fields without the two texts, with their two counts: the
// room left for the texts is the rest of the record.
inline constexpr std::size_t playerFixedSize = 26;

// Record 1 of "player.dat". A name that does not fit beside `sparetext`
// (26 + n + m bytes at most 30) is saved as its first 4 - m letters, and a
// letter that the code page cannot hold as "?", as the system's own
// conversion does; `sparetext`, which a saved game always leaves room
// for, is saved whole where it fits alone, else as far as it does.
struct PlayerBytes {
    std::string bytes;           // playerRecordSize bytes
    bool nameCut = false;        // the name was longer than the record holds
    std::string savedName;       // the name as the record keeps it, UTF-8
    std::size_t mostLetters = 0; // how many letters a saved name holds here
};

PlayerBytes encodePlayer(const Player& p);
// Always itemsRecordSize bytes.
std::string encodeItems(const Items& it);

// The records at the start of a file's bytes; later bytes are not looked
// at. Empty when the file is damaged: shorter than the record, or a text
// count that is negative or runs past the end of the record.
std::optional<Player> decodePlayer(std::string_view file);
std::optional<Items> decodeItems(std::string_view file);

} // namespace tarvokia
