// SPDX-License-Identifier: GPL-3.0-or-later
// Reads any bytes as the two saved records and as text, and holds the
// record code to its promises: what reads back writes back the same bytes,
// what is refused is refused for a reason, and nothing reads past its end.
#include "fuzz_target.h"
#include "persist/codepage.h"
#include "persist/records.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace tarvokia;

#define CHECK(c)                                                                                   \
    do {                                                                                           \
        if (!(c)) {                                                                                \
            std::fprintf(stderr, "%s:%d: %s does not hold\n", __FILE__, __LINE__, #c);             \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

int count(std::string_view b, std::size_t at) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(
        static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8)));
}

void player(std::string_view file) {
    // Whole by the format's own rule: both texts within the 30 bytes.
    std::size_t used = 0;
    bool whole = false;
    if (file.size() >= playerRecordSize) {
        int n = count(file, 18);
        if (n >= 0 && n <= 4) {
            int m = count(file, 22 + static_cast<std::size_t>(n));
            whole = m >= 0 && n + m <= 4;
            used = playerFixedSize + static_cast<std::size_t>(n + m);
        }
    }
    auto p = decodePlayer(file);
    CHECK(p.has_value() == whole);
    if (!p)
        return;
    PlayerBytes again = encodePlayer(*p);
    CHECK(!again.nameCut);
    CHECK(again.bytes.size() == playerRecordSize);
    CHECK(std::string_view(again.bytes).substr(0, used) == file.substr(0, used));
    CHECK(decodePlayer(again.bytes) == p);
}

void items(std::string_view file) {
    auto it = decodeItems(file);
    CHECK(it.has_value() == (file.size() >= itemsRecordSize));
    if (it)
        CHECK(encodeItems(*it) == file.substr(0, itemsRecordSize));
}

void text(std::string_view bytes) {
    // Every byte string is code-page text that comes back as itself...
    std::string utf8 = cp1252ToUtf8(bytes);
    CHECK(utf8ToCp1252(utf8) == std::string(bytes));
    // ...and UTF-8 that the code page takes comes back as itself.
    if (auto cp = utf8ToCp1252(bytes))
        CHECK(cp1252ToUtf8(*cp) == bytes);

    // A hero named with the bytes always saves: whole where the record
    // and the code page hold the texts, else with the name as the record
    // keeps it, which reads back as that.
    Player p;
    p.name = std::string(bytes.substr(0, bytes.size() / 2));
    p.sparetext = std::string(bytes.substr(bytes.size() / 2));
    PlayerBytes b = encodePlayer(p);
    CHECK(b.bytes.size() == playerRecordSize);
    auto back = decodePlayer(b.bytes);
    CHECK(back.has_value());
    if (!back)
        return;
    CHECK(back->name == b.savedName);
    CHECK(cp1252ToUtf8(utf8ToCp1252OrAsk(back->name)) == back->name);
    const bool fits = utf8ToCp1252(p.name) && utf8ToCp1252(p.sparetext) &&
                      utf8ToCp1252(p.name)->size() + utf8ToCp1252(p.sparetext)->size() <= 4;
    if (fits)
        CHECK(*back == p);
    CHECK(b.nameCut == (utf8ToCp1252OrAsk(p.name).size() > b.mostLetters));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    player(bytes);
    items(bytes);
    text(bytes);
    return 0;
}
