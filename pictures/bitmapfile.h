// SPDX-License-Identifier: GPL-3.0-or-later
// A bitmap file as the game takes it: how much of a file its header lets
// the game read, and the reading of it from a file already open, never
// past that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tarvokia {

// The largest picture the game takes, in pixels on either side.
inline constexpr std::int64_t largestPictureSide = 4096;

// How many bytes of a file of `fileSize` bytes the bitmap whose first bytes
// are `head` takes: 0 unless it is a bitmap of at most largestPictureSide
// pixels a side whose file holds every byte its header says it has, and
// whose header asks for no more than such a bitmap can need: its headers,
// bit masks and a palette of at most 256 colours before the pixels, rows
// of its own sides, or a compressed image no longer than the longest
// coding of them. The first 138 bytes (the file header and the largest
// info header) are enough.
std::uint64_t bitmapLength(std::string_view head, std::uint64_t fileSize);

// Decodes the bitmap of the first `length` bytes of the open file `fd`
// (reading it where it likes, never past `length`); false if no picture
// can be made of it. So the bytes go from the file straight to the
// decoder, with no copy of them held on the way.
using BitmapDecode = std::function<bool(int fd, std::size_t length)>;

struct BitmapRead {
    bool read = false;      // a whole bitmap, decoded or in `bytes`
    std::size_t length = 0; // how many bytes it takes, when there is one
    std::string bytes;      // the whole bitmap, when no decoder was given
};

// The bitmap of the regular file `fd` of `fileSize` bytes: only as much as
// its header says it takes, and only once the file is known to hold all of
// it; through `decode` where given, else into the answer's bytes.
BitmapRead readBitmap(int fd, std::uint64_t fileSize, const BitmapDecode& decode);

} // namespace tarvokia
