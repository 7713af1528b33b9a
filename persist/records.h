// SPDX-License-Identifier: GPL-3.0-or-later
// The two saved records, as bytes: record 1 of "player.dat" (30 bytes) and
// of "items.dat" (12 bytes). Numbers are 16-bit two's complement, low byte
// first; each text is a 16-bit count followed by that many code-page bytes.
// Pure functions over bytes, apart from any file.
#pragma once

#include "core/game.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarvokia {

inline constexpr std::size_t playerRecordSize = 30;
inline constexpr std::size_t itemsRecordSize = 12;

// The hero's fields without the two texts, with their two counts: the
// room left for the texts is the rest of the record.
inline constexpr std::size_t playerFixedSize = 26;

// Record 1 of "player.dat", or the message that says why the hero cannot
// be saved (the name does not fit, or has letters the code page lacks).
struct PlayerBytes {
    std::string bytes; // playerRecordSize bytes when saved
    std::string refusal;
    bool ok() const { return refusal.empty(); }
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
