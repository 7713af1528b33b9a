// SPDX-License-Identifier: GPL-3.0-or-later
#include "encode.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace makeart {

namespace {

// Turns an Image into the bytes of a BMP or PNG in memory, and writes such a buffer to disk. The
// encoders append to growing byte vectors through the put helpers: low byte first for BMP fields
// and deflate block lengths, high byte first for PNG fields and the zlib checksum. The PNG is
// built from the inside out, scanlines first, then the zlib stream, then the chunks, because each
// wrapper's length or checksum needs its finished contents.
void put16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(Bytes& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void put32be(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Entry n is what eight single-bit steps make of the byte n, so crc32 can advance a whole byte
// with one lookup.
std::array<std::uint32_t, 256> crcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

void chunk(Bytes& out, const char type[4], const Bytes& data) {
    put32be(out, static_cast<std::uint32_t>(data.size()));
    // The length above counts the data alone, but the checksum covers type and data, so the two
    // are joined first. IEND has length 0 and still a checksum over its four letters.
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32be(out, crc32(body));
}

} // namespace

std::uint32_t crc32(std::span<const std::uint8_t> data, std::uint32_t crc) {
    static const std::array<std::uint32_t, 256> table = crcTable();
    // Inverting on entry undoes the inversion on return, so an earlier result passed as crc
    // carries on over further bytes.
    crc = ~crc;
    for (std::uint8_t byte : data)
        crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::uint32_t adler32(std::span<const std::uint8_t> data) {
    constexpr std::uint32_t mod = 65521;
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : data) {
        // Reducing at each step keeps both sums below 65521, so b fits the upper 16 bits of the
        // result.
        a = (a + byte) % mod;
        b = (b + a) % mod;
    }
    return (b << 16) | a;
}

Bytes encodeBmp(const Image& img) {
    const auto w = static_cast<std::uint32_t>(img.width());
    const auto h = static_cast<std::uint32_t>(img.height());
    // Rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes, rounded up to 16.
    const std::uint32_t stride = (w * 3 + 3) / 4 * 4;
    const std::uint32_t pixelBytes = stride * h;
    Bytes out;
    out.reserve(54 + pixelBytes);
    // File header.
    out.push_back('B');
    out.push_back('M');
    put32(out, 54 + pixelBytes);
    put32(out, 0);
    put32(out, 54);
    // BITMAPINFOHEADER: positive height, so rows run bottom-up.
    put32(out, 40);
    put32(out, w);
    put32(out, h);
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, pixelBytes);
    put32(out, 2835); // 72 dots per inch
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (int y = img.height() - 1; y >= 0; --y) {
        for (int x = 0; x < img.width(); ++x) {
            const Rgba c = img.opaque(x, y) ? img.at(x, y) : magenta;
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
        }
        for (std::uint32_t pad = w * 3; pad < stride; ++pad)
            out.push_back(0);
    }
    return out;
}

Bytes encodePng(const Image& img) {
    const auto w = static_cast<std::uint32_t>(img.width());
    const auto h = static_cast<std::uint32_t>(img.height());

    // The raw scanlines, each behind filter type 0 (none).
    Bytes raw;
    raw.reserve((std::size_t{w} * 4 + 1) * h);
    for (int y = 0; y < img.height(); ++y) {
        raw.push_back(0);
        for (int x = 0; x < img.width(); ++x) {
            const Rgba c = img.at(x, y);
            // Fully transparent pixels are written with zero colour, whatever the image holds
            // there.
            const bool on = c.a != 0;
            raw.push_back(on ? c.r : 0);
            raw.push_back(on ? c.g : 0);
            raw.push_back(on ? c.b : 0);
            raw.push_back(c.a);
        }
    }

    // zlib: header, stored deflate blocks of at most 65535 bytes, adler32.
    Bytes z = {0x78, 0x01};
    size_t pos = 0;
    // The body runs at least once, so empty input still gets its final block. 70000 bytes give
    // blocks of 65535 and 4465, the second marked last.
    do {
        const size_t len = std::min<size_t>(65535, raw.size() - pos);
        const bool last = pos + len == raw.size();
        z.push_back(last ? 1 : 0);
        put16(z, static_cast<std::uint32_t>(len));
        // A stored block repeats its length with the bits inverted, as a check for the reader.
        put16(z, static_cast<std::uint32_t>(~len & 0xFFFF));
        z.insert(z.end(), raw.begin() + static_cast<long>(pos),
                 raw.begin() + static_cast<long>(pos + len));
        pos += len;
    } while (pos < raw.size());
    put32be(z, adler32(raw));

    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    put32be(ihdr, w);
    put32be(ihdr, h);
    ihdr.push_back(8); // bits per sample
    ihdr.push_back(6); // truecolour with alpha
    ihdr.push_back(0); // deflate
    ihdr.push_back(0); // adaptive filtering
    ihdr.push_back(0); // not interlaced
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

bool writeFile(const std::string& path, const Bytes& bytes) {
    // A failed open needs no test here: the stream stays in its failed state through write and
    // flush, and the result is false.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f.flush());
}

} // namespace makeart
