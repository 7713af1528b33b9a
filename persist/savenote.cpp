// SPDX-License-Identifier: GPL-3.0-or-later
#include "persist/savenote.h"

#include "persist/records.h"

namespace tarvokia {

namespace {

// All three opening lines are 16 bytes long, so noteMagic.size() serves as the offset of the
// records whichever of them a note starts with.
constexpr std::string_view journalMagic = "tarvokia note 3\n";
constexpr std::string_view noteMagic = "tarvokia note 2\n";
constexpr std::string_view firstNoteMagic = "tarvokia note 1\n";
constexpr std::size_t sumSize = 4;
constexpr std::size_t recordsSize = playerRecordSize + itemsRecordSize;
static_assert(maxSaveNoteSize >
              noteMagic.size() + recordsSize + std::size_t{2} * 256 + sumSize - 1);

// Needs at least sumSize bytes, which readSaveNote checks first. Each byte goes through unsigned
// char because a negative char such as 0x80 would widen to 0xFFFFFF80 and set the higher bytes of
// the sum.
std::uint32_t sumAtEnd(std::string_view note) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < sumSize; ++i)
        sum |=
            static_cast<std::uint32_t>(static_cast<unsigned char>(note[note.size() - sumSize + i]))
            << (8 * i);
    return sum;
}

void putName(std::string& note, const std::string& name) {
    const bool fits = name.size() <= 255;
    note += static_cast<char>(fits ? name.size() : 0);
    if (fits)
        note += name;
}

// The name (or old record) at `at` of the note's body, and past it; false where it runs
// past the body.
bool takeName(std::string_view body, std::size_t& at, std::string& name) {
    if (at >= body.size())
        return false;
    const auto size = static_cast<unsigned char>(body[at++]);
    // `at` is already past the length byte and at most body.size(), so the subtraction cannot
    // wrap.
    if (body.size() - at < size)
        return false;
    name = std::string(body.substr(at, size));
    at += size;
    return true;
}

} // namespace

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        // Works bit by bit from the low end: 0 - (crc & 1) is all ones when the low bit is set and
        // zero otherwise, so the polynomial is mixed in without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string saveNoteBytes(const NotedSave& save) {
    std::string note(save.journal ? journalMagic : noteMagic);
    // The two new records go in with no length before them, so each must be exactly its record
    // size or readSaveNote would split the note in the wrong places.
    note += save.hero;
    note += save.items;
    if (save.journal) {
        // An old record is never longer than a record.
        putName(note, save.oldHero.substr(0, playerRecordSize));
        putName(note, save.oldItems.substr(0, itemsRecordSize));
    } else {
        putName(note, save.heroFile);
        putName(note, save.itemsFile);
    }
    // Taken before the loop below lengthens the note, so the sum covers all but itself.
    std::uint32_t sum = crc32(note);
    for (std::size_t i = 0; i < sumSize; ++i)
        note += static_cast<char>((sum >> (8 * i)) & 0xFFu);
    return note;
}

std::optional<NotedSave> readSaveNote(std::string_view note) {
    const bool first = note.starts_with(firstNoteMagic);
    const bool journal = note.starts_with(journalMagic);
    // The shortest note accepted is 16 + 42 + 4 = 62 bytes; this keeps the fixed offsets below
    // inside the note.
    if ((!first && !journal && !note.starts_with(noteMagic)) ||
        note.size() < noteMagic.size() + recordsSize + sumSize)
        return std::nullopt;
    std::string_view body = note.substr(0, note.size() - sumSize);
    if (sumAtEnd(note) != crc32(body))
        return std::nullopt;
    NotedSave save{std::string(body.substr(noteMagic.size(), playerRecordSize)),
                   std::string(body.substr(noteMagic.size() + playerRecordSize, itemsRecordSize))};
    std::size_t at = noteMagic.size() + recordsSize;
    if (first)
        return at == body.size() ? std::optional(save) : std::nullopt;
    if (journal) {
        save.journal = true;
        // A length byte can say up to 255, so the old records are also held to 30 and 12 bytes,
        // and bytes left over after them reject the note even when its checksum matches.
        if (!takeName(body, at, save.oldHero) || !takeName(body, at, save.oldItems) ||
            at != body.size() || save.oldHero.size() > playerRecordSize ||
            save.oldItems.size() > itemsRecordSize)
            return std::nullopt;
        return save;
    }
    if (!takeName(body, at, save.heroFile) || !takeName(body, at, save.itemsFile) ||
        at != body.size())
        return std::nullopt;
    return save;
}

} // namespace tarvokia
