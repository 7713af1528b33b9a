// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the game's pictures: the bitmaps the game loads into <folder>/bmp
// and the application icon into <folder>/icons.
#include "encode.h"
#include "icons.h"
#include "screens.h"
#include "sprites.h"

#include "core/picturenames.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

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

    // Each picture under the name the game loads it by; a screen is drawn
    // after its name, which says where its paths lead.
    namespace pics = tarvokia::pics;
    auto bmp = [&root](std::string_view tail) { return root / "bmp" / pics::fileName(tail); };
    for (std::string_view tail : pics::screens) {
        const std::string_view file = pics::fileName(tail);
        save(bmp(tail), encodeBmp(drawScreen(file.substr(0, file.find('.')))));
    }
    save(bmp(pics::hero1), encodeBmp(drawHero(1)));
    save(bmp(pics::hero2), encodeBmp(drawHero(2)));
    save(bmp(pics::greenSlime), encodeBmp(drawSlime(Slime::Green)));
    save(bmp(pics::redSlime), encodeBmp(drawSlime(Slime::Red)));
    save(bmp(pics::redRouge), encodeBmp(drawRogue()));
    for (int size : iconSizes)
        save(root / "icons" / ("tarvokia-" + std::to_string(size) + ".png"),
             encodePng(drawIcon(size)));
    return ok ? 0 : 1;
}
