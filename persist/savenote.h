// SPDX-License-Identifier: GPL-3.0-or-later
// The note of a save under way, as bytes: both new records and the names
// of the new files that are to take the places of the old ones, so that a
// save cut short can be finished, and a checksum, so that a note torn by a
// crash is told from a whole one. Pure functions over bytes, apart from any
// file.
//
// A note is "tarvokia note 2\n", record 1 of player.dat (30 bytes) and of
// items.dat (12 bytes), for each file the length of the new file's name
// (one byte, 0 where the file is written in place) and the name, and the
// CRC-32 of all that, low byte first. The notes of earlier versions of the
// game ("tarvokia note 1\n", the records and the checksum, 62 bytes) are
// read too.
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
    // The new files that take their places, in the folders where the
    // files are; empty for a file written in place.
    std::string heroFile{};
    std::string itemsFile{};
    bool operator==(const NotedSave&) const = default;
};

// The note of a save, byte for byte as a save writes it. A name longer
// than a note holds (no file system has one) is left out: that file is
// then finished in place.
std::string saveNoteBytes(const NotedSave& save);

// What a whole note holds; nothing when the note is torn.
std::optional<NotedSave> readSaveNote(std::string_view note);

// The CRC-32 of the note (the one of zip and PNG).
std::uint32_t crc32(std::string_view bytes);

} // namespace tarvokia
