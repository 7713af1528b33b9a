// SPDX-License-Identifier: GPL-3.0-or-later
// The save folder's lock, held for the length of one save or load, so that
// two games saving into one folder take their turns.
#pragma once

#include "posix/files.h"

#include <vector>

namespace tarvokia {

// Holds the folders of a save for the length of one command. A lock that
// another program holds is waited for a moment; any other failure to lock
// is a refusal, for a save or load unlocked could mix two games' saves.
class FolderLocks {
  public:
    // Locks each folder once, in the same order always, so that two games
    // never wait on each other. A lock that stays taken for the length of
    // the game's patience is a refusal: the trouble then names no file.
    Trouble take(const std::vector<int>& folders);

  private:
    std::vector<Fd> held_; // closing a folder lets it go
};

} // namespace tarvokia
