// The one saved game: "player.dat" and "items.dat" in the current folder.
#pragma once

#include "core/game.h"

namespace tarvokia {

// File menu "&Save Game" and "&Load Saved Game".
void SaveGame_Click(Game& g);
void LoadGame_Click(Game& g);

} // namespace tarvokia
