// SPDX-License-Identifier: GPL-3.0-or-later
// The places a save's note may be: the save folder, or, where that takes
// no new file, the player's state folder ($XDG_STATE_HOME/tarvokia, by
// default ~/.local/state/tarvokia), where the note is named after the
// save folder's device, inode and birth.
#pragma once

#include "posix/files.h"

#include <string>

namespace tarvokia {

// A place a note may be: the save folder, or the player's state folder.
struct NotePlace {
    Fd dir;
    std::string name;
    std::string shown;    // the state folder as a message names it
    Trouble unusable;     // why no note can be had there
    bool inState = false; // the state folder
};

// The note beside the saves, in the save folder `base`.
NotePlace folderNote(int base);

// The note of the save folder `base` in the state folder, which is made,
// with the folders on its way, when `make`.
NotePlace stateNote(int base, bool make);

} // namespace tarvokia
