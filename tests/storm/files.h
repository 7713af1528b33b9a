// SPDX-License-Identifier: GPL-3.0-or-later
// The save files as the storm sees them: their bytes, what a load of them
// must do, and the damage done to them by hand between events.
#pragma once

#include "core/game.h"
#include "storm/events.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvokia::storm {

using Bytes = std::string;

std::optional<Bytes> readBytes(const std::filesystem::path& p);
void writeBytes(const std::filesystem::path& p, const Bytes& b);

// Letters of a UTF-8 text: one per code point.
int letters(const std::string& s);
bool ascii(std::string_view s);

// What a load of the two files must do, judged from their bytes.
struct Expected {
    enum Kind { none, damaged, fine } kind = none;
    Player player; // the numbers only, for `fine`
    Items items;
    Bytes name, sparetext; // raw bytes, for `fine`
};

Expected judge(const std::optional<Bytes>& pf, const std::optional<Bytes>& itf);

// Writes player.dat and items.dat in the current folder as a player or a
// fault might leave them: cut short, noise, text lengths that run past the
// record, no saved game, or a sound save with values at the ends of the
// range.
void damageFiles(Random& r);

} // namespace tarvokia::storm
