// SPDX-License-Identifier: GPL-3.0-or-later
#include "persist/saveload.h"

#include "persist/records.h"
#include "persist/savefiles.h"

#include <memory>
#include <optional>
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
    // The work owns its bytes and its answer: it may outlive this call when
    // the game ends while it is under way.
    struct Save {
        std::string hero, items;
        FileOutcome failed;
    };
    auto save = std::make_shared<Save>(Save{hero.bytes, encodeItems(g.items), std::nullopt});
    if (!g.host.fileWork("", [save] { save->failed = writeSavedGame(save->hero, save->items); }))
        return;
    if (save->failed && save->failed->nextLoadFinishes) {
        g.host.message("The game was saved only in part: " + named(*save->failed) +
                       ". The next load will finish the save.");
        return;
    }
    if (save->failed) {
        g.host.message("The game could not be saved: " + named(*save->failed) + ".");
        return;
    }
    // A name too long for the record is saved cut short: the first save
    // after it was entered says so, once.
    if (hero.nameCut && !g.savedNameTold) {
        g.savedNameTold = true;
        g.host.message("The saved game keeps the name as \"" + hero.savedName +
                       "\": a saved name holds at most " + std::to_string(hero.mostLetters) +
                       " letters.");
    }
}

void LoadGame_Click(Game& g) {
    auto cannotLoad = [&](const std::string& file, const std::string& why) {
        g.host.message("The saved game could not be loaded: " + file + why + ".");
    };
    struct Load {
        SavedBytes saved;
        FileOutcome failed;
    };
    auto load = std::make_shared<Load>();
    if (!g.host.fileWork("", [load] { load->failed = readSavedGame(load->saved); }))
        return;
    if (load->failed)
        return cannotLoad(named(*load->failed), "");
    const SavedBytes& saved = load->saved;
    // Both empty or missing: no game was saved here.
    if (saved.hero.empty() && saved.items.empty()) {
        g.host.message("There is no saved game to load.");
        return;
    }
    // One file missing (or empty, as a load that found it missing left it)
    // and the other there.
    if (saved.heroMissing || saved.hero.empty())
        return cannotLoad(playerFile, " is missing");
    if (saved.itemsMissing || saved.items.empty())
        return cannotLoad(itemsFile, " is missing");
    auto hero = decodePlayer(saved.hero);
    if (!hero)
        return cannotLoad(playerFile, " is damaged");
    auto items = decodeItems(saved.items);
    if (!items)
        return cannotLoad(itemsFile, " is damaged");
    g.player = std::move(*hero);
    g.items = *items;
}

} // namespace tarvokia
