// SPDX-License-Identifier: GPL-3.0-or-later
// The two file formats the art is written in: uncompressed 24-bit Windows
// bitmaps for the game's pictures and RGBA PNGs for the application icon.
#pragma once

#include "image.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace makeart {

using Bytes = std::vector<std::uint8_t>;

// The key colour that the game shows as see-through on its sprites.
inline constexpr Rgba magenta = {255, 0, 255, 255};

// A bottom-up 24-bit bitmap with a BITMAPINFOHEADER; transparent pixels are
// written as magenta.
Bytes encodeBmp(const Image& img);

// A truecolour-with-alpha PNG whose image data is a zlib stream of stored
// (uncompressed) deflate blocks.
Bytes encodePng(const Image& img);

std::uint32_t crc32(std::span<const std::uint8_t> data, std::uint32_t crc = 0);
std::uint32_t adler32(std::span<const std::uint8_t> data);

// Writes the bytes to the file, replacing it; false when that fails.
bool writeFile(const std::string& path, const Bytes& bytes);

} // namespace makeart
