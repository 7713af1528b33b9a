// SPDX-License-Identifier: GPL-3.0-or-later
// The save's journal as bytes: the note kept beside the saves and reused
// by every save, as a database keeps its write-ahead journal. Pure
// functions over bytes, apart from any file.
//
// A journal is always journalSize bytes: "tarvokia journal\n"; one mark
// byte, 'w' while its save is under way and 'd' once the files hold it;
// the save's number (8 bytes, low byte first); the new record 1 of
// player.dat (30 bytes) and of items.dat (12 bytes); for each file the
// length of the record it replaces (one byte: what the file held of its
// record 1, fewer bytes where it was shorter) and those bytes, padded with
// zeros to the record's size; and the CRC-32 of all but the mark, low byte
// first. The mark stays out of the checksum so that marking a save done is
// one byte written in place.
#pragma once

#include "persist/records.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvokia {

// The journal's name beside player.dat. Earlier versions of the game
// applied or removed other names; none of them ever reads this one.
inline constexpr const char* journalFile = ".tarvokia-journal";

inline constexpr std::size_t journalSize = 17 + 1 + 8 + playerRecordSize + itemsRecordSize + 1 +
                                           playerRecordSize + 1 + itemsRecordSize + 4;
// Where the mark byte is.
inline constexpr std::size_t journalMarkAt = 17;
inline constexpr char journalUnderWay = 'w';
inline constexpr char journalDone = 'd';

struct Journal {
    std::uint64_t number = 0; // counts the saves in this folder
    std::string hero;         // record 1 of player.dat
    std::string items;        // record 1 of items.dat
    std::string oldHero;      // what each file held as its record 1 before
    std::string oldItems;
    bool done = false;
    bool operator==(const Journal&) const = default;
};

// The journal byte for byte, as a save writes it.
std::string journalBytes(const Journal& j);

// What a whole journal holds; nothing when it is torn: the wrong size, a
// checksum that does not match, or a mark that is neither.
std::optional<Journal> readJournal(std::string_view bytes);

// Does `now`, what a file holds of its record 1, belong to the save from
// `old` to `fresh`: each byte the old record's, the new one's, or zero
// past the old end (what a write cut short anywhere in its sector leaves,
// its start or its end)?
bool holdsOldNewOrMix(std::string_view now, std::string_view old, std::string_view fresh);

} // namespace tarvokia
