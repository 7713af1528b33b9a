// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/bitmapfile.h"

#include "posix/files.h"

#include <cerrno>
#include <unistd.h>

namespace tarvokia {

namespace {

std::uint32_t le16(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}

std::uint32_t le32(std::string_view b, std::size_t at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}

// Reads all `n` bytes from the start of the file into `to`; false if the
// file holds fewer or fails.
bool readWhole(int fd, char* to, std::size_t n) {
    std::size_t have = 0;
    while (have < n) {
        const ssize_t got = ::pread(fd, to + have, n - have, static_cast<off_t>(have));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        have += static_cast<std::size_t>(got);
    }
    return true;
}

// Reads `n` bytes from `at` on, or fewer where the file ends or fails.
std::string bytesAt(int fd, std::uint64_t at, std::uint64_t n) {
    std::string bytes;
    (void)tarvokia::readAt(fd, static_cast<off_t>(at), static_cast<std::size_t>(n), bytes);
    return bytes;
}

} // namespace

std::uint64_t bitmapLength(std::string_view head, std::uint64_t fileSize) {
    constexpr std::size_t fileHeader = 14;
    if (head.size() < fileHeader + 12 || head[0] != 'B' || head[1] != 'M')
        return 0;
    const std::uint64_t declaredSize = le32(head, 2);
    const std::uint64_t pixelsAt = le32(head, 10);
    const std::uint32_t infoSize = le32(head, 14);
    std::int64_t width = 0, height = 0;
    std::uint32_t bits = 0, compression = 0, imageSize = 0;
    if (infoSize == 12) { // the oldest header, with 16-bit sides
        width = le16(head, 18);
        height = le16(head, 20);
        bits = le16(head, 24);
    } else if (infoSize >= 40 && infoSize <= 124 && head.size() >= fileHeader + 40) {
        width = static_cast<std::int32_t>(le32(head, 18));
        height = static_cast<std::int32_t>(le32(head, 22));
        bits = le16(head, 28);
        compression = le32(head, 30);
        imageSize = le32(head, 34);
    } else {
        return 0;
    }
    if (height < 0) // stored top row first
        height = -height;
    if (width <= 0 || height <= 0 || width > largestPictureSide || height > largestPictureSide)
        return 0;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return 0;
    const auto w = static_cast<std::uint64_t>(width);
    const auto h = static_cast<std::uint64_t>(height);
    std::uint64_t pixels = 0;
    switch (compression) {
    case 0: // plain rows, each padded to four bytes
    case 3: // the same, with bit fields
    case 6:
        pixels = (w * bits + 31) / 32 * 4 * h;
        break;
    case 1: // run-length encoded: the header says how long the runs are
    case 2:
        // At most each pixel a run of its own (two bytes), an end to each
        // row and one to the picture: no coder needs more.
        if (imageSize == 0 || imageSize > (2 * w + 2) * h + 2)
            return 0;
        pixels = imageSize;
        break;
    default:
        return 0;
    }
    // Between the headers and the pixels lie at most four bit masks and a
    // palette of 256 colours, four bytes each.
    constexpr std::uint64_t mostBetween = std::uint64_t{4 + 256} * 4;
    if (pixelsAt < fileHeader + infoSize || pixelsAt > fileHeader + infoSize + mostBetween)
        return 0;
    const std::uint64_t length = pixelsAt + pixels;
    if (length > fileSize || declaredSize > fileSize)
        return 0;
    return length;
}

BitmapRead readBitmap(int fd, std::uint64_t fileSize, const BitmapDecode& decode) {
    BitmapRead r;
    const auto length = static_cast<std::size_t>(bitmapLength(bytesAt(fd, 0, 14 + 124), fileSize));
    if (length == 0)
        return r;
    r.length = length;
    if (decode) {
        r.read = decode(fd, length);
        return r;
    }
    r.bytes.resize(length);
    r.read = readWhole(fd, r.bytes.data(), length);
    if (!r.read)
        r.bytes.clear();
    return r;
}

} // namespace tarvokia
