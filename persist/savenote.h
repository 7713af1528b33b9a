// SPDX-License-Identifier: GPL-3.0-or-later
// The note of a save under way, as bytes: both new records, so that a save
// cut short can be finished, and a checksum, so that a note torn by a
// crash is told from a whole one. Pure functions over bytes, apart from
// any file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvokia {

inline constexpr std::size_t saveNoteSize = 62;

// The note for two records, byte for byte as a save writes it.
std::string saveNoteBytes(std::string_view hero, std::string_view items);

// The two records of a whole note; nothing when the note is torn.
struct NotedSave {
    std::string hero;
    std::string items;
};
std::optional<NotedSave> readSaveNote(std::string_view note);

// The CRC-32 of the note (the one of zip and PNG).
std::uint32_t crc32(std::string_view bytes);

} // namespace tarvokia
