// SPDX-License-Identifier: GPL-3.0-or-later
// The names of the game's picture files, as tails under the program folder.
#pragma once

#include <array>
#include <string_view>

namespace tarvokia::pics {

inline constexpr std::string_view hero1 = "\\bmp\\yorlf1.bmp";
inline constexpr std::string_view hero2 = "\\bmp\\yorlf2.bmp";
inline constexpr std::string_view greenSlime = "\\bmp\\gslimef1.bmp";
inline constexpr std::string_view redSlime = "\\bmp\\rslimef1.bmp";
inline constexpr std::string_view redRouge = "\\bmp\\rrougef1.bmp";

// All nineteen pictures the game loads: fourteen screens, the hero's two
// walking frames and the three monsters.
inline constexpr std::array<std::string_view, 19> all = {
    "\\bmp\\e.bmp",  "\\bmp\\ew.bmp", "\\bmp\\ewn.bmp", "\\bmp\\gg.bmp",  "\\bmp\\n.bmp",
    "\\bmp\\ne.bmp", "\\bmp\\ns.bmp", "\\bmp\\nse.bmp", "\\bmp\\nsw.bmp", "\\bmp\\nw.bmp",
    "\\bmp\\s.bmp",  "\\bmp\\se.bmp", "\\bmp\\sw.bmp",  "\\bmp\\w.bmp",   hero1,
    hero2,           greenSlime,      redSlime,         redRouge,
};

} // namespace tarvokia::pics
