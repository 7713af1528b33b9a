// SPDX-License-Identifier: GPL-3.0-or-later
// The one saved game: "player.dat" and "items.dat" in the current folder.
#pragma once

#include "core/game.h"

namespace tarvokia {

// File menu "&Save Game": writes both records, or, when either cannot be
// written, shows why and leaves both files as they were. The game itself
// never changes.
// File menu "&Load Saved Game": reads both records back, or, when either
// is missing, damaged or cannot be read, shows why and changes nothing.
// Neither says anything when it succeeds.
void SaveGame_Click(Game& g);
void LoadGame_Click(Game& g);

} // namespace tarvokia
