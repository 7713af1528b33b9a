// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the game's pictures: the bitmaps the game loads into <folder>/bmp
// and the application icon into <folder>/icons.
#include "encode.h"
#include "icons.h"
#include "screens.h"
#include "sprites.h"

#include <filesystem>
#include <iostream>
#include <string>

namespace {

constexpr const char* screenNames[] = {"e",   "ew",  "ewn", "gg", "n",  "ne", "ns",
                                       "nse", "nsw", "nw",  "s",  "se", "sw", "w"};

} // namespace

int main(int argc, char** argv) {
    using namespace makeart;
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " <assets folder>\n";
        return 2;
    }
    const std::filesystem::path root = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(root / "bmp", ec);
    std::filesystem::create_directories(root / "icons", ec);

    bool ok = true;
    auto save = [&ok](const std::filesystem::path& path, const Bytes& bytes) {
        if (!writeFile(path.string(), bytes)) {
            std::cerr << "cannot write " << path.string() << "\n";
            ok = false;
        }
    };

    for (const char* name : screenNames)
        save(root / "bmp" / (std::string(name) + ".bmp"), encodeBmp(drawScreen(name)));
    save(root / "bmp" / "yorlf1.bmp", encodeBmp(drawHero(1)));
    save(root / "bmp" / "yorlf2.bmp", encodeBmp(drawHero(2)));
    save(root / "bmp" / "gslimef1.bmp", encodeBmp(drawSlime(Slime::Green)));
    save(root / "bmp" / "rslimef1.bmp", encodeBmp(drawSlime(Slime::Red)));
    save(root / "bmp" / "rrougef1.bmp", encodeBmp(drawRogue()));
    for (int size : iconSizes)
        save(root / "icons" / ("tarvokia-" + std::to_string(size) + ".png"),
             encodePng(drawIcon(size)));
    return ok ? 0 : 1;
}
