// SPDX-License-Identifier: GPL-3.0-or-later
// The colours of the game's pictures: a small fixed palette in the manner of
// the cartridge games the look is modelled on.
#pragma once

#include "image.h"

namespace makeart::pal {

// Meadow.
inline constexpr Rgba grassDeep = rgb(0x2E6B2E);
inline constexpr Rgba grassDark = rgb(0x3F8A36);
inline constexpr Rgba grassShade = rgb(0x519E40);
inline constexpr Rgba grass = rgb(0x5AA844);
inline constexpr Rgba grassWarm = rgb(0x64B04A);
inline constexpr Rgba grassLight = rgb(0x84C85C);
// The sunlit clearing, light enough for black and blue letters on it.
inline constexpr Rgba grassSun = rgb(0xA8D67E);
inline constexpr Rgba grassSunWarm = rgb(0xB2DB88);

// Dirt road.
inline constexpr Rgba dirtEdge = rgb(0x8B6A3E);
inline constexpr Rgba dirtDark = rgb(0xAE8650);
inline constexpr Rgba dirt = rgb(0xC9A266);
inline constexpr Rgba dirtLight = rgb(0xDDBB80);
inline constexpr Rgba pebbleDark = rgb(0x8E7C6A);
inline constexpr Rgba pebbleLight = rgb(0xEAD6AA);

// Leaves and wood.
inline constexpr Rgba leafLine = rgb(0x1B3D22);
inline constexpr Rgba leafDark = rgb(0x2A6330);
inline constexpr Rgba leaf = rgb(0x3B8A3A);
inline constexpr Rgba leafLight = rgb(0x58AA46);
inline constexpr Rgba leafHigh = rgb(0x86CC5E);
inline constexpr Rgba barkLine = rgb(0x3A2414);
inline constexpr Rgba barkDark = rgb(0x5A3820);
inline constexpr Rgba bark = rgb(0x7A4E2C);
inline constexpr Rgba barkLight = rgb(0x9A6A3C);

// Stone.
inline constexpr Rgba stoneLine = rgb(0x3C3C48);
inline constexpr Rgba stoneDark = rgb(0x6C6C7A);
inline constexpr Rgba stone = rgb(0x9494A0);
inline constexpr Rgba stoneLight = rgb(0xBCBCC6);
inline constexpr Rgba stoneHigh = rgb(0xDEDEE4);

// Water.
inline constexpr Rgba sand = rgb(0xCDB47C);
inline constexpr Rgba waterLine = rgb(0x23487E);
inline constexpr Rgba waterDeep = rgb(0x2F5FA8);
inline constexpr Rgba water = rgb(0x3F7FD0);
inline constexpr Rgba waterLight = rgb(0x6AA8E8);
inline constexpr Rgba glint = rgb(0xDDF2FF);

// Blossoms.
inline constexpr Rgba red = rgb(0xE04848);
inline constexpr Rgba yellow = rgb(0xF8D840);
inline constexpr Rgba white = rgb(0xF8F8F0);
inline constexpr Rgba blue = rgb(0x6A78E8);
inline constexpr Rgba pink = rgb(0xF08CC0);
inline constexpr Rgba orange = rgb(0xF0A030);

// Figures.
inline constexpr Rgba ink = rgb(0x1E1420);
inline constexpr Rgba skin = rgb(0xF4C090);
inline constexpr Rgba skinShade = rgb(0xD89468);

} // namespace makeart::pal
