// SPDX-License-Identifier: GPL-3.0-or-later
// The note of a save under way, as bytes: the save's journal. It holds both
// new records and the two records they replace, so that a save cut short
// can be finished, and a note that no longer belongs to the files (a later
// save went through without finding it) is told apart; and a checksum, so
// that a note torn by a crash is told from a whole one. Pure functions over
// bytes, apart from any file.
//
// A note is "tarvokia note 3\n", record 1 of player.dat (30 bytes) and of
// items.dat (12 bytes), then for each file the length of the record it
// replaces (one byte: what the file held of its record 1, fewer bytes
// where it was shorter) and those bytes, and the CRC-32 of all that, low
// byte first. The notes of earlier versions of the game are read too:
// "tarvokia note 1\n" with the two records and the checksum, and
// "tarvokia note 2\n" with the two records, for each file the length
// (one byte, 0 where the file was written in place) and name of the new
// file that was to take its place, and the checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvokia {

// Longer than any whole note.
inline constexpr std::size_t maxSaveNoteSize = 16 + 30 + 12 + 2 * 256 + 4;

struct NotedSave {
    std::string hero;  // record 1 of player.dat
    std::string items; // record 1 of items.dat
    // Notes of the earlier versions: the new files that take the places
    // of the old ones, in the folders where the files are; empty for a
    // file written in place.
    std::string heroFile{};
    std::string itemsFile{};
    // The journal of this version: what each file held as its record 1
    // before the save. A note of an earlier version has none.
    bool journal = false;
    std::string oldHero{};
    std::string oldItems{};
    bool operator==(const NotedSave&) const = default;
};

// The note of a save, byte for byte as a save writes it: the journal of
// this version where `journal` is set, else a note of the second version
// (which tests of the earlier saves use). A name longer than a note holds
// (no file system has one) is left out: that file is then finished in
// place.
std::string saveNoteBytes(const NotedSave& save);

// What a whole note holds; nothing when the note is torn.
std::optional<NotedSave> readSaveNote(std::string_view note);

// The CRC-32 of the note (the one of zip and PNG).
std::uint32_t crc32(std::string_view bytes);

} // namespace tarvokia
