// SPDX-License-Identifier: GPL-3.0-or-later
#include "persist/savenote.h"

#include "persist/records.h"

namespace tarvokia {

namespace {

constexpr std::string_view noteMagic = "tarvokia note 1\n";
static_assert(saveNoteSize == noteMagic.size() + playerRecordSize + itemsRecordSize + 4);

} // namespace

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string saveNoteBytes(std::string_view hero, std::string_view items) {
    std::string note(noteMagic);
    note += hero;
    note += items;
    std::uint32_t sum = crc32(note);
    for (int i = 0; i < 4; ++i)
        note += static_cast<char>((sum >> (8 * i)) & 0xFFu);
    return note;
}

std::optional<NotedSave> readSaveNote(std::string_view note) {
    if (note.size() != saveNoteSize || !note.starts_with(noteMagic))
        return std::nullopt;
    std::string_view body = note.substr(0, saveNoteSize - 4);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < 4; ++i)
        sum |= static_cast<std::uint32_t>(static_cast<unsigned char>(note[body.size() + i]))
               << (8 * i);
    if (sum != crc32(body))
        return std::nullopt;
    return NotedSave{
        std::string(body.substr(noteMagic.size(), playerRecordSize)),
        std::string(body.substr(noteMagic.size() + playerRecordSize, itemsRecordSize))};
}

} // namespace tarvokia
