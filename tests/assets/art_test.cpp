// SPDX-License-Identifier: GPL-3.0-or-later
// The game's pictures: the committed files are exactly what the generator
// draws, every bitmap has the size of its box, sprites are keyed on magenta,
// and the roads run on from screen to screen across the whole world.
#include "support/contrast.h"
#include "world/map.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using tarvokia::test::contrast;

// Checks the committed pictures in three ways: against a fresh run of the generator, against the
// sizes and header fields listed in the pictures table, and by sampling their pixels. The road
// tests share roadAt, which judges one edge of a screen; one compares it with the file's name, the
// other with the neighbouring screen that screenTail gives. Images mostly come through load, which
// puts them in one pixel format so that colours can be compared directly.
const fs::path assets = TARVOKIA_ASSETS;

// A file that cannot be opened reads as an empty string, so callers that index into the bytes must
// check the size first.
std::string readAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A folder that does not exist gives an empty set instead of an exception, and so shows up as a
// difference in names.
std::set<std::string> namesIn(const fs::path& dir) {
    std::set<std::string> names;
    if (fs::is_directory(dir))
        for (const auto& e : fs::directory_iterator(dir))
            names.insert(e.path().filename().string());
    return names;
}

// A picture that cannot be read stays null through the conversion. In this format opaque pixels
// have alpha 255, as qRgb colours do, so the two compare equal.
QImage load(const fs::path& p) {
    QImage img(QString::fromStdString(p.string()));
    return img.convertToFormat(QImage::Format_ARGB32);
}

TEST(Art, GeneratorRemakesTheCommittedFilesByteForByte) {
    // The process number keeps test runs going on at the same time out of each other's folder; the
    // removal below clears what an earlier run with that number left.
    const fs::path out = fs::temp_directory_path() / ("tarvokia-art-" + std::to_string(::getpid()));
    fs::remove_all(out);
    const std::string cmd = std::string("\"") + TARVOKIA_MAKEART + "\" \"" + out.string() + "\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (const char* sub : {"bmp", "icons"}) {
        const auto made = namesIn(out / sub);
        // The loop below goes over the made names only, so this comparison is what catches a
        // committed file that the generator no longer draws.
        EXPECT_EQ(made, namesIn(assets / sub)) << sub;
        // Comparing inside EXPECT_TRUE keeps the raw bytes out of the failure message.
        for (const std::string& name : made)
            EXPECT_TRUE(readAll(out / sub / name) == readAll(assets / sub / name))
                << sub << "/" << name << " differs from what the generator draws";
    }
    fs::remove_all(out);
}

TEST(Art, GeneratorRefusesAFolderItCannotWrite) {
    const fs::path file =
        fs::temp_directory_path() / ("tarvokia-notdir-" + std::to_string(::getpid()));
    // The unnamed stream closes at the end of this statement, so the file is on the disk before
    // the generator is given it as a folder.
    std::ofstream(file) << "x";
    const std::string cmd =
        std::string("\"") + TARVOKIA_MAKEART + "\" \"" + file.string() + "\" 2>/dev/null";
    EXPECT_NE(std::system(cmd.c_str()), 0);
    fs::remove(file);
}

struct Picture {
    const char* name;
    int width, height;
    bool sprite;
};

// Fourteen screens, then five sprites. The screens' names are data for the road test, which reads
// their letters as sides.
const Picture pictures[] = {
    {"e", 298, 200, false},     {"ew", 298, 200, false},    {"ewn", 298, 200, false},
    {"gg", 298, 200, false},    {"n", 298, 200, false},     {"ne", 298, 200, false},
    {"ns", 298, 200, false},    {"nse", 298, 200, false},   {"nsw", 298, 200, false},
    {"nw", 298, 200, false},    {"s", 298, 200, false},     {"se", 298, 200, false},
    {"sw", 298, 200, false},    {"w", 298, 200, false},     {"yorlf1", 25, 39, true},
    {"yorlf2", 25, 39, true},   {"gslimef1", 57, 57, true}, {"rslimef1", 57, 57, true},
    {"rrougef1", 57, 57, true},
};

std::uint32_t le32(const std::string& b, size_t at) {
    auto byte = [&](std::size_t i) -> std::uint32_t {
        // The cast stops a signed char from spreading its sign: byte 0xFF must count as 255, not
        // -1. The caller makes sure that four bytes exist from `at` on.
        return static_cast<std::uint8_t>(b[at + i]);
    };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

TEST(Art, EveryBitmapIsAnUncompressedTrueColourBitmapOfItsBoxSize) {
    EXPECT_EQ(std::size(pictures), 19u);
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.name);
        const fs::path path = assets / "bmp" / (std::string(p.name) + ".bmp");
        const std::string bytes = readAll(path);
        // Stops here on a missing or short file, since the reads below reach up to byte 33.
        ASSERT_GE(bytes.size(), 54u);
        EXPECT_EQ(bytes.substr(0, 2), "BM");
        EXPECT_EQ(le32(bytes, 2), bytes.size());
        EXPECT_EQ(le32(bytes, 14), 40u); // BITMAPINFOHEADER
        EXPECT_EQ(le32(bytes, 18), static_cast<std::uint32_t>(p.width));
        EXPECT_EQ(le32(bytes, 22), static_cast<std::uint32_t>(p.height)); // bottom-up
        // The bit count is only 16 bits wide; the mask drops the start of the compression field
        // that follows it.
        EXPECT_EQ(le32(bytes, 28) & 0xFFFF, 24u);
        EXPECT_EQ(le32(bytes, 30), 0u); // no compression
        const auto width = static_cast<std::size_t>(p.width);
        const auto height = static_cast<std::size_t>(p.height);
        // Each row is padded to a multiple of four bytes. A width of 25 needs 75 bytes, padded to
        // 76, and 39 such rows plus the 54 header bytes make 3018.
        EXPECT_EQ(bytes.size(), 54u + (width * 3u + 3u) / 4u * 4u * height);

        const QImage img = load(path);
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.width(), p.width);
        EXPECT_EQ(img.height(), p.height);
    }
}

TEST(Art, SpritesStandOnPureMagentaWithNoFringe) {
    const QRgb key = qRgb(255, 0, 255);
    for (const Picture& p : pictures) {
        if (!p.sprite)
            continue;
        SCOPED_TRACE(p.name);
        const QImage img = load(assets / "bmp" / (std::string(p.name) + ".bmp"));
        ASSERT_FALSE(img.isNull());
        const int w = img.width() - 1, h = img.height() - 1;
        EXPECT_EQ(img.pixel(0, 0), key);
        EXPECT_EQ(img.pixel(w, 0), key);
        EXPECT_EQ(img.pixel(0, h), key);
        EXPECT_EQ(img.pixel(w, h), key);
        int keyed = 0, fringe = 0;
        for (int y = 0; y <= h; ++y)
            for (int x = 0; x <= w; ++x) {
                const QRgb c = img.pixel(x, y);
                if (c == key)
                    ++keyed;
                else if (qRed(c) > 160 && qBlue(c) > 160 && qGreen(c) < 100)
                    ++fringe; // nearly magenta: would show as a pink halo
            }
        EXPECT_EQ(fringe, 0);
        // The figure covers a fair part of its box, and the background the rest.
        const int all = img.width() * img.height();
        // For a 25 by 39 sprite, 975 pixels in all, between 196 and 779 must be background.
        EXPECT_GT(keyed, all / 5);
        EXPECT_LT(keyed, all * 4 / 5);
    }
}

TEST(Art, TheHerosTwoWalkingFramesDifferVisibly) {
    const QImage a = load(assets / "bmp" / "yorlf1.bmp");
    const QImage b = load(assets / "bmp" / "yorlf2.bmp");
    // Equal sizes are required first because the loop uses a's bounds to read from b.
    ASSERT_EQ(a.size(), b.size());
    int differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differ += a.pixel(x, y) != b.pixel(x, y);
    EXPECT_GE(differ, 30);
}

// Whether the road leaves the screen by the middle of one side: most of the
// middle of that edge is dirt, which is warmer than the grass, whose green
// always outweighs its red.
bool roadAt(const QImage& img, char side) {
    int dirt = 0;
    for (int i = -10; i <= 10; ++i) {
        // Both coordinates slide along the middle and the switch then pins one to the edge. On a
        // 298 by 200 screen x runs from 139 to 159 for north and south, y from 90 to 110 for east
        // and west.
        int x = img.width() / 2 + i, y = img.height() / 2 + i;
        switch (side) {
        case 'n':
            y = 0;
            break;
        case 's':
            y = img.height() - 1;
            break;
        case 'e':
            x = img.width() - 1;
            break;
        default:
            x = 0;
        }
        const QRgb c = img.pixel(x, y);
        dirt += qRed(c) > qGreen(c);
    }
    // 17 of the 21 sampled pixels must be dirt, which leaves room for four stray ones.
    return dirt >= 17;
}

std::string nameOf(std::string_view tail) {
    // "\bmp\ns.bmp" -> "ns"
    const auto start = tail.rfind('\\') + 1;
    return std::string(tail.substr(start, tail.size() - start - 4));
}

TEST(Art, EachScreensRoadLeavesByTheSidesItsNameSays) {
    for (const Picture& p : pictures) {
        if (p.sprite)
            continue;
        SCOPED_TRACE(p.name);
        const QImage img = load(assets / "bmp" / (std::string(p.name) + ".bmp"));
        const std::string name = p.name == std::string("gg") ? "" : p.name;
        // The comparison works both ways: a road missing from a named side fails, and so does a
        // road on a side not named. For gg all four edges must be without one.
        for (char side : {'n', 's', 'e', 'w'})
            EXPECT_EQ(roadAt(img, side), name.find(side) != std::string::npos) << side;
    }
}

TEST(Art, RoadsRunOnFromScreenToScreenAndNeverOffTheWorld) {
    std::map<std::string, QImage> cache;
    auto screen = [&cache](long long y, long long x) -> const QImage* {
        const std::string_view tail = tarvokia::screenTail(y, x);
        if (tail.empty())
            return nullptr;
        const std::string name = nameOf(tail);
        auto it = cache.find(name);
        if (it == cache.end())
            it = cache.emplace(name, load(assets / "bmp" / (name + ".bmp"))).first;
        // The pointer stays good while later screens are added, because a std::map does not move
        // its entries; the loop below holds two at once.
        return &it->second;
    };
    struct Step {
        char side, opposite;
        int dy, dx;
    };
    // Row numbers grow to the north, so a step north adds 1 to y and meets the next screen's south
    // edge.
    const Step steps[] = {{'n', 's', 1, 0}, {'s', 'n', -1, 0}, {'e', 'w', 0, 1}, {'w', 'e', 0, -1}};
    for (long long y = 1; y <= 8; ++y)
        for (long long x = 1; x <= 8; ++x)
            for (const Step& s : steps) {
                const QImage* here = screen(y, x);
                ASSERT_NE(here, nullptr);
                const QImage* next = screen(y + s.dy, x + s.dx);
                const bool leaves = roadAt(*here, s.side);
                // With no next screen this is false, so a road that leaves by the world's edge
                // fails the comparison below.
                const bool arrives = next != nullptr && roadAt(*next, s.opposite);
                EXPECT_EQ(leaves, arrives)
                    << "row " << y << ", column " << x << ", side " << s.side;
            }
}

// In a battle the screen is the backdrop of the battle panel, and the
// monster's "HP", hit points, "/", maximum and "MP" are written straight onto
// its top-left corner, black and blue, with nothing behind them. Under
// every one of those labels the picture is light and even.
TEST(Art, TheCornerUnderTheBattleLabelsIsLightAndCalmOnEveryScreen) {
    struct Twips {
        int left, top, width, height;
    };
    // Label19, Label21, Label23, Label22 and Label20, inside the backdrop.
    const Twips labels[] = {{105, 315, 225, 195},
                            {420, 315, 315, 195},
                            {735, 315, 75, 195},
                            {840, 315, 315, 195},
                            {105, 630, 240, 195}};
    const int border = 2; // the backdrop's sunken border, in pixels
    const QRgb black = qRgb(0, 0, 0), blue = qRgb(0, 0, 0xFF);
    for (const Picture& p : pictures) {
        if (p.sprite)
            continue;
        SCOPED_TRACE(p.name);
        const QImage img = load(assets / "bmp" / (std::string(p.name) + ".bmp"));
        ASSERT_FALSE(img.isNull());
        std::set<QRgb> colours;
        // 21 is the top of the usual contrast scale, so the first lower reading replaces it.
        double worst = 21;
        for (const Twips& l : labels)
            for (int y = l.top / 15 - border; y < (l.top + l.height) / 15 - border; ++y)
                for (int x = l.left / 15 - border; x < (l.left + l.width) / 15 - border; ++x) {
                    // Setting the alpha bits makes colours that differ in nothing but alpha count
                    // as one.
                    const QRgb c = img.pixel(x, y) | 0xFF000000u;
                    colours.insert(c);
                    worst = std::min({worst, contrast(c, black), contrast(c, blue)});
                }
        EXPECT_GE(worst, 4.5);
        EXPECT_LE(colours.size(), 2u); // no tufts, flowers or leaves to read through
    }
}

TEST(Art, TheIconComesInEveryThemeSizeWithATransparentCorner) {
    for (int size : {16, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const fs::path path = assets / "icons" / ("tarvokia-" + std::to_string(size) + ".png");
        // Read without load, whose conversion would give every picture an alpha channel and make
        // the check for one below pass regardless.
        QImage img(QString::fromStdString(path.string()));
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.width(), size);
        EXPECT_EQ(img.height(), size);
        EXPECT_TRUE(img.hasAlphaChannel());
        EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(img.pixel(size - 1, size - 1)), 0);
        EXPECT_EQ(qAlpha(img.pixel(size / 2, size / 2)), 255);
    }
}

} // namespace
