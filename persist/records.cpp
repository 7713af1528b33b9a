// SPDX-License-Identifier: GPL-3.0-or-later
#include "persist/records.h"

#include "persist/codepage.h"

#include <algorithm>

namespace tarvokia {

namespace {

void put16(std::string& out, i16 v) {
    // Unsigned, so the shift brings in no sign bits: -2 becomes 0xFFFE and is stored as FE FF.
    auto u = static_cast<std::uint16_t>(v);
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
}

i16 get16(std::string_view in, std::size_t at) {
    // Where char is signed, a byte such as FE would otherwise widen to a negative number and spoil
    // the high half.
    auto lo = static_cast<unsigned char>(in[at]);
    auto hi = static_cast<unsigned char>(in[at + 1]);
    return static_cast<i16>(static_cast<std::uint16_t>(lo | (hi << 8)));
}

// Reads the record field by field, refusing to step past its end.
class Reader {
  public:
    explicit Reader(std::string_view rec) : rec_(rec) {}

    bool number(i16& v) {
        // `at_` moves only after a check like this one, so it never passes the end and the
        // unsigned subtraction cannot wrap.
        if (rec_.size() - at_ < 2)
            return false;
        v = get16(rec_, at_);
        at_ += 2;
        return true;
    }

    bool text(std::string& t) {
        i16 n = 0;
        if (!number(n) || n < 0 || static_cast<std::size_t>(n) > rec_.size() - at_)
            return false;
        // The count is in code-page bytes, not UTF-8 ones: "é" takes one byte in the record and
        // two in `t`.
        t = cp1252ToUtf8(rec_.substr(at_, static_cast<std::size_t>(n)));
        at_ += static_cast<std::size_t>(n);
        return true;
    }

  private:
    std::string_view rec_;
    std::size_t at_ = 0;
};

} // namespace

PlayerBytes encodePlayer(const Player& p) {
    PlayerBytes r;
    // 30 - 26 leaves 4 bytes for both texts together.
    const std::size_t room = playerRecordSize - playerFixedSize;
    std::string sparetext = utf8ToCp1252OrAsk(p.sparetext);
    // `sparetext` takes its share first and the name gets the rest: with one byte here, "Anna" is
    // saved as "Ann".
    sparetext.resize(std::min(sparetext.size(), room));
    std::string name = utf8ToCp1252OrAsk(p.name);
    r.mostLetters = room - sparetext.size();
    if (name.size() > r.mostLetters) {
        // Cut after the conversion, where each letter is one byte, so no letter is split.
        name.resize(r.mostLetters);
        r.nameCut = true;
    }
    // Converted back from the cut bytes, so it also shows letters that were replaced.
    r.savedName = cp1252ToUtf8(name);
    std::string& out = r.bytes;
    out.reserve(playerRecordSize);
    // This order is the record's layout, and decodePlayer must read in the same one. Thirteen
    // numbers of two bytes, counts included, make up the fixed 26.
    for (i16 v : {p.hp, p.attack, p.mp, p.exp, p.gold, p.maxhp, p.lvl, p.maxmp, p.spare})
        put16(out, v);
    put16(out, static_cast<i16>(name.size()));
    out += name;
    put16(out, p.nextexp);
    put16(out, static_cast<i16>(sparetext.size()));
    out += sparetext;
    put16(out, p.aim);
    // Only ever lengthens, as the texts were held to `room` above.
    out.resize(playerRecordSize, '\0'); // filler
    return r;
}

std::string encodeItems(const Items& it) {
    std::string out;
    out.reserve(itemsRecordSize);
    for (const ItemRow& r : itemRows)
        put16(out, it.*r.count);
    return out;
}

std::optional<Player> decodePlayer(std::string_view file) {
    if (file.size() < playerRecordSize)
        return std::nullopt;
    // The reader sees the record alone, so a text count cannot reach into the file's later bytes.
    Reader in(file.substr(0, playerRecordSize));
    Player p;
    // Stops at the first field that fails; the half-filled `p` is then dropped.
    bool ok = in.number(p.hp) && in.number(p.attack) && in.number(p.mp) && in.number(p.exp) &&
              in.number(p.gold) && in.number(p.maxhp) && in.number(p.lvl) && in.number(p.maxmp) &&
              in.number(p.spare) && in.text(p.name) && in.number(p.nextexp) &&
              in.text(p.sparetext) && in.number(p.aim);
    if (!ok)
        return std::nullopt;
    return p;
}

std::optional<Items> decodeItems(std::string_view file) {
    if (file.size() < itemsRecordSize)
        return std::nullopt;
    Reader in(file.substr(0, itemsRecordSize));
    Items it;
    // The answer needs no test: the record holds exactly two bytes for each row.
    for (const ItemRow& r : itemRows)
        in.number(it.*r.count);
    return it;
}

} // namespace tarvokia
