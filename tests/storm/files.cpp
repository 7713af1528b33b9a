// SPDX-License-Identifier: GPL-3.0-or-later
#include "storm/files.h"

#include "core/inventory.h"

#include <array>
#include <fstream>
#include <iterator>

namespace tarvokia::storm {

namespace fs = std::filesystem;

namespace {

// Low byte first. The masks keep the low 16 bits of a wider or negative value, so -2 is stored as
// fe ff.
void put16(Bytes& b, long long v) {
    b.push_back(static_cast<char>(v & 0xff));
    b.push_back(static_cast<char>((v >> 8) & 0xff));
}

// Going through unsigned char keeps a low byte of 0x80 or more from spreading its sign over the
// high half: ff 7f gives 32767. The caller makes sure that at + 1 lies inside b.
i16 get16(const Bytes& b, std::size_t at) {
    const auto lo = static_cast<unsigned char>(b[at]);
    const auto hi = static_cast<unsigned char>(b[at + 1]);
    return static_cast<i16>(static_cast<std::uint16_t>(lo | (hi << 8)));
}

i16 anyNumber(Random& r) {
    static const std::array<i16, 12> edges = {-32768, -32767, -1000, -1,    0,     1,
                                              2,      40,     100,   32000, 32766, 32767};
    if (r.chance(3))
        return static_cast<i16>(r.uniform(-32768, 32767));
    return r.any(edges);
}

// Builds a 30-byte record that judge accepts: nine numbers in bytes 0 to 17, then a length with
// its text, a number, a second length with its text, and a last number.
Bytes craftedPlayer(Random& r) {
    Bytes b;
    // A hero at the top of the range half the time, so the saturating sums
    // are reached often; any numbers otherwise.
    const bool top = r.chance(2);
    auto high = [&] { return static_cast<i16>(r.uniform(32700, 32767)); };
    put16(b, top ? r.uniform(1, 200) : anyNumber(r)); // hp
    // Index 1 is mp, which takes any number even for a hero at the top.
    for (int i = 0; i < 8; ++i)                       // attack .. spare
        put16(b, top && i != 1 ? high() : anyNumber(r));
    const long long n = r.uniform(0, 4);
    // The numbers and lengths take 26 bytes, so the two texts share the 4 that remain.
    const long long m = r.uniform(0, 4 - n);
    auto text = [&](long long len) {
        Bytes t;
        for (long long i = 0; i < len; ++i)
            t.push_back(
                static_cast<char>(r.chance(2) ? r.uniform('a', 'z') : r.uniform(0x20, 0xff)));
        return t;
    };
    put16(b, n);
    b += text(n);
    put16(b, r.chance(2) ? 100 : anyNumber(r));
    put16(b, m);
    b += text(m);
    put16(b, anyNumber(r));
    // Short texts leave a gap: n = 1 and m = 2 make 29 bytes, and one random byte fills the
    // record.
    while (b.size() < 30)
        b.push_back(static_cast<char>(r.uniform(0, 255)));
    return b;
}

Bytes craftedItems(Random& r) {
    Bytes b;
    for (std::size_t i = 0; i < itemRows.size(); ++i)
        put16(b, r.chance(2) ? r.uniform(-2, 3) : anyNumber(r));
    return b;
}

} // namespace

std::optional<Bytes> readBytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    if (!f)
        return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& p, const Bytes& b) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(b.data(), static_cast<std::streamsize>(b.size()));
}

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx, so c3 a9
// counts as one.
int letters(const std::string& s) {
    int n = 0;
    for (const char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

bool ascii(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

Expected judge(const std::optional<Bytes>& pf, const std::optional<Bytes>& itf) {
    Expected e;
    const bool pEmpty = !pf || pf->empty();
    const bool iEmpty = !itf || itf->empty();
    // A missing file and an empty one count alike. With both so, the result keeps the kind it
    // starts with; with just one, it is damaged.
    if (pEmpty && iEmpty)
        return e;
    e.kind = Expected::damaged;
    // These are minimum sizes: bytes after the first record are ignored.
    if (pEmpty || iEmpty || pf->size() < 30 || itf->size() < 12)
        return e;
    const Bytes& b = *pf;
    const long long n = get16(b, 18);
    // Keeps the second length, at 22 + n, inside the 30 bytes before it is read. n = 5 passes here
    // but fails the next check, since 26 + 5 is already 31.
    if (n < 0 || 20 + n + 4 > 30)
        return e;
    const long long m = get16(b, static_cast<std::size_t>(22 + n));
    if (m < 0 || 26 + n + m > 30)
        return e;
    e.kind = Expected::fine;
    Player& p = e.player;
    p.hp = get16(b, 0);
    p.attack = get16(b, 2);
    p.mp = get16(b, 4);
    p.exp = get16(b, 6);
    p.gold = get16(b, 8);
    p.maxhp = get16(b, 10);
    p.lvl = get16(b, 12);
    p.maxmp = get16(b, 14);
    p.spare = get16(b, 16);
    e.name = b.substr(20, static_cast<std::size_t>(n));
    // From here on the offsets shift with the texts: n = 3 and m = 1 put nextexp at 23, sparetext
    // at 27 and aim at 28.
    p.nextexp = get16(b, static_cast<std::size_t>(20 + n));
    e.sparetext = b.substr(static_cast<std::size_t>(24 + n), static_cast<std::size_t>(m));
    p.aim = get16(b, static_cast<std::size_t>(24 + n + m));
    const Bytes& ib = *itf;
    e.items = {get16(ib, 0), get16(ib, 2), get16(ib, 4), get16(ib, 6), get16(ib, 8), get16(ib, 10)};
    return e;
}

void damageFiles(Random& r) {
    auto randomBytes = [&](std::size_t n) {
        Bytes b;
        for (std::size_t i = 0; i < n; ++i)
            b.push_back(static_cast<char>(r.uniform(0, 255)));
        return b;
    };
    auto later = [&](Bytes rec) {
        // Sometimes more records follow the first one.
        if (r.chance(3))
            rec += randomBytes(static_cast<std::size_t>(r.uniform(1, 70)));
        return rec;
    };
    // Cases 0 and 1 rewrite one file and leave the other as it was, so the outcome depends on what
    // both hold afterwards.
    switch (r.uniform(0, 8)) {
    case 0: // player.dat cut short
        writeBytes("player.dat",
                   craftedPlayer(r).substr(0, static_cast<std::size_t>(r.uniform(0, 29))));
        break;
    case 1: // items.dat cut short
        writeBytes("items.dat",
                   craftedItems(r).substr(0, static_cast<std::size_t>(r.uniform(0, 11))));
        break;
    case 2: // noise
        writeBytes("player.dat", later(randomBytes(30)));
        writeBytes("items.dat", later(randomBytes(12)));
        break;
    case 3:
    case 4: { // text lengths that run past the record
        Bytes p = craftedPlayer(r);
        // Each of these fails judge as either length: 5 is already too long, and 0x8000 and above
        // read back as negative.
        static const std::array<long long, 8> huge = {5,      7,      30,     1000,
                                                      0x7fff, 0x8000, 0xfffe, 0xffff};
        const long long len = r.any(huge);
        // craftedPlayer keeps the first length within 0 to 4, so the second lies at 22 to 26.
        const std::size_t at = r.chance(2) ? 18 : 22 + static_cast<std::size_t>(get16(p, 18));
        p[at] = static_cast<char>(len & 0xff);
        p[at + 1] = static_cast<char>(len >> 8);
        writeBytes("player.dat", later(p));
        writeBytes("items.dat", craftedItems(r));
        break;
    }
    case 5: // no saved game
        fs::remove("player.dat");
        fs::remove("items.dat");
        // An empty player.dat still counts as no saved game.
        if (r.chance(2))
            writeBytes("player.dat", "");
        break;
    default: // a sound save with values at the ends of the range
        writeBytes("player.dat", later(craftedPlayer(r)));
        writeBytes("items.dat", later(craftedItems(r)));
        break;
    }
}

} // namespace tarvokia::storm
