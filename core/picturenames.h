// SPDX-License-Identifier: GPL-3.0-or-later
// The names of the game's picture files, as tails under the program folder.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace tarvokia::pics {

// The fourteen screens of the world, named after the sides a dirt path
// leaves by ("gg": open grass).
namespace screen {
inline constexpr std::string_view e = "\\bmp\\e.bmp";
inline constexpr std::string_view ew = "\\bmp\\ew.bmp";
inline constexpr std::string_view ewn = "\\bmp\\ewn.bmp";
inline constexpr std::string_view gg = "\\bmp\\gg.bmp";
inline constexpr std::string_view n = "\\bmp\\n.bmp";
inline constexpr std::string_view ne = "\\bmp\\ne.bmp";
inline constexpr std::string_view ns = "\\bmp\\ns.bmp";
inline constexpr std::string_view nse = "\\bmp\\nse.bmp";
inline constexpr std::string_view nsw = "\\bmp\\nsw.bmp";
inline constexpr std::string_view nw = "\\bmp\\nw.bmp";
inline constexpr std::string_view s = "\\bmp\\s.bmp";
inline constexpr std::string_view se = "\\bmp\\se.bmp";
inline constexpr std::string_view sw = "\\bmp\\sw.bmp";
inline constexpr std::string_view w = "\\bmp\\w.bmp";
} // namespace screen

inline constexpr std::array<std::string_view, 14> screens = {
    screen::e,   screen::ew,  screen::ewn, screen::gg, screen::n,  screen::ne, screen::ns,
    screen::nse, screen::nsw, screen::nw,  screen::s,  screen::se, screen::sw, screen::w,
};

inline constexpr std::string_view hero1 = "\\bmp\\yorlf1.bmp";
inline constexpr std::string_view hero2 = "\\bmp\\yorlf2.bmp";
inline constexpr std::string_view greenSlime = "\\bmp\\gslimef1.bmp";
inline constexpr std::string_view redSlime = "\\bmp\\rslimef1.bmp";
inline constexpr std::string_view redRouge = "\\bmp\\rrougef1.bmp";

// The figures drawn over the screens: the hero's two walking frames and the
// three monsters.
inline constexpr std::array<std::string_view, 5> figures = {hero1, hero2, greenSlime, redSlime,
                                                            redRouge};

// All nineteen pictures the game loads: the screens, then the figures.
inline constexpr auto all = [] {
    std::array<std::string_view, screens.size() + figures.size()> a{};
    std::size_t n = 0;
    for (std::string_view tail : screens)
        a[n++] = tail;
    for (std::string_view tail : figures)
        a[n++] = tail;
    return a;
}();
static_assert(all.size() == 19);

// The file in bmp/ that a tail names: "ew.bmp" for \bmp\ew.bmp.
constexpr std::string_view fileName(std::string_view tail) {
    return tail.substr(tail.rfind('\\') + 1);
}

} // namespace tarvokia::pics
