// SPDX-License-Identifier: GPL-3.0-or-later
// What saves of the earlier versions of the game left beside the saves:
// their note, ".player.dat.tarvokia-note", and the new files they made,
// named like ".player.dat.tarvokia-Xy12Zq". Such a note is finished only
// where the files show that its very save was cut; otherwise it is never
// applied. Either way it goes, with those new files, where they are the
// player's own.
#pragma once

#include "persist/savefiles.h"

#include <string>

namespace tarvokia {

inline constexpr const char* earlierNoteFile = ".player.dat.tarvokia-note";

// The game's own files are named "." + the file they belong with +
// ".tarvokia-" + six letters or digits, so that no file of the player's
// ever looks like one.
bool isOwnName(const std::string& name, const std::string& beside);

// Finishes the save of an earlier version that its note in the save
// folder `base` holds, where the files show that save was cut, and removes
// the note where it is the player's own. `finished` tells whether the
// files changed; `found` whether such a note was there. A note that
// cannot be read refuses the command, saying `unreadableSays` and why.
FileOutcome settleEarlierNote(int base, const std::string& unreadableSays, bool& finished,
                              bool& found);

// Removes the new files that saves of the earlier versions cut short left
// in the save folder and in the folders the files' links lead to: only
// files of the game's own name, and only the current user's.
void clearEarlierLeftovers(int base);

} // namespace tarvokia
