// SPDX-License-Identifier: GPL-3.0-or-later
// The new files that saves of the earlier versions of the game made beside
// the saves. Their names are the game's own, so that the game never takes
// or removes a file of the player's.
#pragma once

#include <string>

namespace tarvokia {

// The game's own files are named "." + the file they belong with +
// ".tarvokia-" + six letters or digits, so that no file of the player's
// ever looks like one.
bool isOwnName(const std::string& name, const std::string& beside);

// Removes what saves of the earlier versions cut short left beside
// `beside` in `dir`: only files of the game's own name, and only the
// current user's.
void clearLeftovers(int dir, const std::string& beside);

} // namespace tarvokia
