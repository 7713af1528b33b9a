// SPDX-License-Identifier: GPL-3.0-or-later
#include "persist/saveload.h"

#include "persist/records.h"
#include "persist/savefiles.h"

#include <string>
#include <utility>

namespace tarvokia {

namespace {

// "FILE: REASON", or the reason alone where no file is to blame.
std::string named(const FileTrouble& t) {
    return t.file.empty() ? t.reason : t.file + ": " + t.reason;
}

} // namespace

void SaveGame_Click(Game& g) {
    PlayerBytes hero = encodePlayer(g.player);
    if (!hero.ok()) {
        g.host.message(hero.refusal);
        return;
    }
    if (auto failed = writeSavedGame(hero.bytes, encodeItems(g.items)))
        g.host.message("The game could not be saved: " + named(*failed) + ".");
}

void LoadGame_Click(Game& g) {
    auto cannotLoad = [&](const std::string& file, const std::string& why) {
        g.host.message("The saved game could not be loaded: " + file + why + ".");
    };
    std::string heroBytes, itemBytes;
    if (auto failed = readSavedGame(heroBytes, itemBytes))
        return cannotLoad(named(*failed), "");
    if (heroBytes.empty() && itemBytes.empty()) {
        g.host.message("There is no saved game to load.");
        return;
    }
    auto hero = decodePlayer(heroBytes);
    if (!hero)
        return cannotLoad(playerFile, " is damaged");
    auto items = decodeItems(itemBytes);
    if (!items)
        return cannotLoad(itemsFile, " is damaged");
    g.player = std::move(*hero);
    g.items = *items;
}

} // namespace tarvokia
