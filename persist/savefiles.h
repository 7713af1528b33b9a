// SPDX-License-Identifier: GPL-3.0-or-later
// The file work behind the save and the load, on Linux: descriptors,
// symbolic and hard links, flushes, owners and attributes, and the note
// that makes the two files one save.
//
// A save puts record 1 of "player.dat" and of "items.dat" in place as one:
// both records go first into a small note beside the saves, then each file
// is replaced (or written in place where replacing it would lose something
// of the old one), the folder is flushed, and the note goes. A load that
// finds a whole note finishes that save before it reads anything, and so
// does the next save, so a save cut short at any moment leaves the old pair
// or the new one, never a mix. Where the save folder takes no new file, the
// note goes into the player's state folder ($XDG_STATE_HOME/tarvokia, by
// default ~/.local/state/tarvokia), named after the save folder's device
// and inode.
//
// Both work on the current folder as it is when they begin, opened once,
// and wait for no lock longer than a moment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvokia {

inline constexpr const char* playerFile = "player.dat";
inline constexpr const char* itemsFile = "items.dat";

// The note of a save under way, in the save folder. While it is being
// written it has a name like ".player.dat.tarvokia-Xy12Zq", as the new
// files do beside the files they replace; the game removes only files
// named so, and only its own.
inline constexpr const char* saveNoteFile = ".player.dat.tarvokia-note";

// Which file went wrong, and the system's reason in English. No file is
// named where the trouble is the save folder's (another program holds it).
struct FileTrouble {
    std::string file;
    std::string reason;
};
using FileOutcome = std::optional<FileTrouble>;

// Writes both records as record 1 of their files, keeping every later byte.
// Nothing is written unless both files can take the save.
FileOutcome writeSavedGame(std::string_view hero, std::string_view items);

// Finishes a save that was cut short, if any, then reads record 1 of both
// files, or as much of each as there is. A missing file is created empty
// where its folder allows.
FileOutcome readSavedGame(std::string& hero, std::string& items);

} // namespace tarvokia
