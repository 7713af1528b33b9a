// SPDX-License-Identifier: GPL-3.0-or-later
#include "persist/journal.h"

#include "persist/records.h"
#include "persist/savenote.h"

namespace tarvokia {

namespace {

// Turns a Journal into a block of fixed size and back, and judges whether a file's bytes fit the
// save a journal describes. journalBytes appends the fields in order and readJournal walks the
// same offsets, so a change to one needs the same change in the other. The checksum leaves out the
// mark, which readJournal therefore checks by itself.
constexpr std::string_view magic = "tarvokia journal\n";
static_assert(magic.size() == journalMarkAt);

// Low byte first: 258 in 8 bytes becomes 2, 1 and six zeros.
void putNumber(std::string& out, std::uint64_t n, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i)
        out += static_cast<char>((n >> (8 * i)) & 0xFFu);
}

std::uint64_t takeNumber(std::string_view in, std::size_t at, std::size_t bytes) {
    std::uint64_t n = 0;
    // Going through unsigned char keeps bytes from 0x80 up from being sign-extended into the
    // higher bits.
    for (std::size_t i = 0; i < bytes; ++i)
        n |= std::uint64_t{static_cast<unsigned char>(in[at + i])} << (8 * i);
    return n;
}

// A record it replaces: its length, then its bytes padded to `room`.
void putOld(std::string& out, std::string_view old, std::size_t room) {
    // Cutting to the room first keeps the padding count from wrapping below zero.
    old = old.substr(0, room);
    out += static_cast<char>(old.size());
    out += old;
    out.append(room - old.size(), '\0');
}

bool takeOld(std::string_view in, std::size_t& at, std::size_t room, std::string& old) {
    const auto size = static_cast<unsigned char>(in[at]);
    if (size > room)
        return false;
    old = std::string(in.substr(at + 1, size));
    // Steps over the whole room, not just the stored length, so the next field is found after a
    // short record too.
    at += 1 + room;
    return true;
}

// What the checksum covers: all but the mark.
std::uint32_t sumOf(std::string_view bytes) {
    std::string body(bytes.substr(0, journalSize - 4));
    body.erase(journalMarkAt, 1);
    return crc32(body);
}

} // namespace

std::string journalBytes(const Journal& j) {
    std::string out(magic);
    out += j.done ? journalDone : journalUnderWay;
    putNumber(out, j.number, 8);
    out += j.hero.substr(0, playerRecordSize);
    out.append(playerRecordSize - std::min(j.hero.size(), playerRecordSize), '\0');
    out += j.items.substr(0, itemsRecordSize);
    out.append(itemsRecordSize - std::min(j.items.size(), itemsRecordSize), '\0');
    putOld(out, j.oldHero, playerRecordSize);
    putOld(out, j.oldItems, itemsRecordSize);
    // The four zeros hold the checksum's place; sumOf cuts them off before summing.
    putNumber(out, sumOf(out + std::string(4, '\0')), 4);
    return out;
}

std::optional<Journal> readJournal(std::string_view bytes) {
    // The size is tested first, since the reads that follow index without checking bounds.
    if (bytes.size() != journalSize || !bytes.starts_with(magic) ||
        takeNumber(bytes, journalSize - 4, 4) != sumOf(bytes))
        return std::nullopt;
    const char mark = bytes[journalMarkAt];
    if (mark != journalUnderWay && mark != journalDone)
        return std::nullopt;
    Journal j;
    j.done = mark == journalDone;
    std::size_t at = journalMarkAt + 1;
    j.number = takeNumber(bytes, at, 8);
    at += 8;
    j.hero = std::string(bytes.substr(at, playerRecordSize));
    at += playerRecordSize;
    j.items = std::string(bytes.substr(at, itemsRecordSize));
    at += itemsRecordSize;
    if (!takeOld(bytes, at, playerRecordSize, j.oldHero) ||
        !takeOld(bytes, at, itemsRecordSize, j.oldItems))
        return std::nullopt;
    return j;
}

bool holdsOldNewOrMix(std::string_view now, std::string_view old, std::string_view fresh) {
    // A write in place never makes a file shorter than it was.
    if (now.size() < old.size() || now.size() > fresh.size())
        return false;
    // With old "AB" and fresh "AXYZ", a file holding "AX" and a zero byte passes: A is in both, X
    // is new, and the zero lies past the old end. The size test above keeps fresh[i] within
    // bounds.
    for (std::size_t i = 0; i < now.size(); ++i) {
        const bool isNew = now[i] == fresh[i];
        const bool isOld = i < old.size() ? now[i] == old[i] : now[i] == '\0';
        if (!isNew && !isOld)
            return false;
    }
    return true;
}

} // namespace tarvokia
