// SPDX-License-Identifier: GPL-3.0-or-later
#include "persist/records.h"

#include "saved_games.h"

#include <gtest/gtest.h>

namespace tarvokia {
namespace {

using namespace test;

// Checks the saved byte layout of the hero and item records in both directions. Encoders are
// compared with fixed bytes and decoders are fed fixed bytes, so a mistake made alike in writing
// and reading cannot cancel out. Later tests cover the variable part of the player record, where
// name and sparetext share room for four letters and push the fields after them along, and then
// the input that decoding refuses with nullopt. The tests share only the example constants and run
// in any order.
TEST(Records, NewHeroNamedHeroGivesTheExampleBytes) {
    PlayerBytes out = encodePlayer(hero());
    EXPECT_FALSE(out.nameCut);
    EXPECT_EQ(out.bytes, heroBytes);
    EXPECT_EQ(encodeItems(startingItems()), itemBytes);
    EXPECT_EQ(decodePlayer(heroBytes), hero());
    EXPECT_EQ(decodeItems(itemBytes), startingItems());
}

TEST(Records, EveryFieldHasItsOwnBytes) {
    // The values all differ, so two swapped fields would change the bytes. They also reach both
    // ends of the signed 16-bit range and show the low byte first: 0x1234 is stored as 34 12.
    Player p;
    p.hp = 1;
    p.attack = -1;
    p.mp = 0x1234;
    p.exp = -32768;
    p.gold = 32767;
    p.maxhp = 6;
    p.lvl = 7;
    p.maxmp = 8;
    p.spare = 9;
    // The count before the name is in letters, so it is 2 here although the string takes 3 bytes
    // in memory; the accented letter is saved as the single byte E9.
    p.name = "\u00E9a"; // two letters, three UTF-8 bytes
    p.nextexp = 0x0A0B;
    p.sparetext = "z";
    p.aim = -2;
    const std::string expected = bytesOf(
        {0x01, 0x00, 0xFF, 0xFF, 0x34, 0x12, 0x00, 0x80, 0xFF, 0x7F, 0x06, 0x00, 0x07, 0x00, 0x08,
         0x00, 0x09, 0x00, 0x02, 0x00, 0xE9, 0x61, 0x0B, 0x0A, 0x01, 0x00, 0x7A, 0xFE, 0xFF, 0x00});
    PlayerBytes out = encodePlayer(p);
    EXPECT_FALSE(out.nameCut);
    EXPECT_EQ(out.bytes, expected);
    EXPECT_EQ(decodePlayer(expected), p);

    Items it{-1, 2, 0x0304, -32768, 32767, 6};
    const std::string items =
        bytesOf({0xFF, 0xFF, 0x02, 0x00, 0x04, 0x03, 0x00, 0x80, 0xFF, 0x7F, 0x06, 0x00});
    EXPECT_EQ(encodeItems(it), items);
    EXPECT_EQ(decodeItems(items), it);
}

TEST(Records, AnEmptyNameLeavesFillerThatReadingIgnores) {
    Player p = hero();
    p.name = "";
    PlayerBytes out = encodePlayer(p);
    // Stops the test here on a wrong size, since the fixed offsets below need the whole record.
    ASSERT_EQ(out.bytes.size(), playerRecordSize);
    // With no letters, nextexp follows the name count directly: count 0, nextexp 100 (0x64),
    // sparetext count 0, aim 30 (0x1E).
    EXPECT_EQ(out.bytes.substr(18, 8), bytesOf({0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0x1E, 0x00}));

    std::string odd = out.bytes;
    // The fields end at byte 26 (18 + 2 + 0 + 2 + 2 + 0 + 2), so the last four of the 30 bytes are
    // filler and any value there must decode alike.
    odd.replace(26, 4, "\xAA\xBB\xCC\xDD");
    EXPECT_EQ(decodePlayer(odd), p);
}

TEST(Records, OnlyTheFirstRecordIsRead) {
    EXPECT_EQ(decodePlayer(heroBytes + "more records"), hero());
    EXPECT_EQ(decodeItems(itemBytes + std::string(50, '\xFF')), startingItems());
}

// A name that does not fit beside sparetext keeps its first 4 - m letters;
// a letter the code page lacks is saved as "?", as the system's own
// conversion writes it.
TEST(Records, ANameIsSavedAsFarAsTheRecordHoldsIt) {
    struct Case {
        const char* name;
        const char* sparetext;
        const char* saved; // the name as the record keeps it
        bool cut;
        std::size_t most;
    } cases[] = {
        {"Hero", "", "Hero", false, 4},
        {"Zo\u00EB\u20AC", "", "Zo\u00EB\u20AC", false, 4}, // four letters, seven UTF-8 bytes
        {"", "abcd", "", false, 0},
        {"Aragorn", "", "Arag", true, 4},
        {"Her", "ab", "He", true, 2},
        {"Ab", "xyz", "A", true, 1},
        {"A", "wxyz", "", true, 0},
        {"\u00C9owyn", "", "\u00C9owy", true, 4}, // cut by letters, not UTF-8 bytes
        {"\u65E5", "", "?", false, 4},
        {"\u65E5\u672C\u8A9E\u306E\u540D", "", "????", true, 4},
        {"Heroes\u65E5", "", "Hero", true, 4},
        {"H\xC3", "", "H?", false, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.sparetext);
        Player p = hero();
        p.name = c.name;
        p.sparetext = c.sparetext;
        PlayerBytes out = encodePlayer(p);
        EXPECT_EQ(out.savedName, c.saved);
        // Only dropped letters count as a cut; a letter replaced by "?" leaves this false.
        EXPECT_EQ(out.nameCut, c.cut);
        // The limit depends on sparetext alone, even when the name fits: "ab" leaves 4 - 2 = 2.
        EXPECT_EQ(out.mostLetters, c.most);
        ASSERT_EQ(out.bytes.size(), playerRecordSize);
        Player back = p;
        back.name = c.saved;
        EXPECT_EQ(decodePlayer(out.bytes), back);
    }
}

TEST(Records, DamagedRecordsAreNotRead) {
    auto withCounts = [](int nameLo, int nameHi, int n, int spareLo, int spareHi) {
        std::string r = heroBytes;
        r[18] = static_cast<char>(nameLo);
        r[19] = static_cast<char>(nameHi);
        // The sparetext count comes after the 20 bytes up to the name, its n letters and the two
        // bytes of nextexp. n is passed apart from the count bytes so that a huge or negative
        // count can be written without moving this offset out of the record.
        std::size_t at = 20 + static_cast<std::size_t>(n) + 2;
        if (at + 1 < r.size()) {
            r[at] = static_cast<char>(spareLo);
            r[at + 1] = static_cast<char>(spareHi);
        }
        return r;
    };
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"one byte short", heroBytes.substr(0, 29)},
        {"name past the record", withCounts(5, 0, 5, 0, 0)},
        {"name and sparetext past the record", withCounts(4, 0, 4, 1, 0)},
        {"sparetext past the record", withCounts(0, 0, 0, 5, 0)},
        {"largest name count", withCounts(0xFF, 0x7F, 0, 0, 0)},
        {"negative name count", withCounts(0xFF, 0xFF, 0, 0, 0)},
        {"most negative name count", withCounts(0x00, 0x80, 0, 0, 0)},
        {"negative sparetext count", withCounts(0, 0, 0, 0xFE, 0xFF)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodePlayer(c.bytes), std::nullopt) << c.what;
    // The room is used to the last byte, but no further.
    EXPECT_NE(decodePlayer(withCounts(0, 0, 0, 4, 0)), std::nullopt);
    // 20 + 2 + 2 + 2 + 2 + 2 = 30, exactly the record; one more letter in either text would need
    // 31.
    EXPECT_NE(decodePlayer(withCounts(2, 0, 2, 2, 0)), std::nullopt);

    EXPECT_EQ(decodeItems(""), std::nullopt);
    EXPECT_EQ(decodeItems(itemBytes.substr(0, 11)), std::nullopt);
}

// Each item is written and read in its own place of the record, as its
// row has it, and no other item's bytes hold it.
TEST(Records, EachItemHasItsPlaceInTheRecord) {
    EXPECT_EQ(itemsRecordSize, 2 * itemRows.size());
    for (std::size_t place = 0; place < itemRows.size(); ++place) {
        const ItemRow& row = itemRows[place];
        Items it;
        // Both bytes are nonzero and the low one differs by place, so a swapped byte order or a
        // wrong place shows: place 0 gives 02 01, place 1 gives 03 01.
        it.*row.count = static_cast<i16>(0x0102 + place);
        std::string expected(itemsRecordSize, '\0');
        expected[2 * place] = static_cast<char>(0x02 + place);
        expected[2 * place + 1] = '\x01';
        EXPECT_EQ(encodeItems(it), expected) << row.name;
        EXPECT_EQ(decodeItems(expected), it) << row.name;
    }
}

} // namespace
} // namespace tarvokia
