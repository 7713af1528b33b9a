// SPDX-License-Identifier: GPL-3.0-or-later
// The file work behind the save and the load, on Linux: descriptors,
// symbolic links, flushes, the folder's lock, and the note that makes the
// two files one save.
//
// A save puts record 1 of "player.dat" and of "items.dat" in place as one,
// with a redo journal: the note. It holds both new records and the two
// records they replace; it is written and flushed, and its folder entry
// with it. Then record 1 of each file is written in place (one positioned
// write each), both files are flushed, and the note goes. A load that
// finds a whole note of the player's own writes its records in place
// again, where each file still holds the record the note replaces or its
// new one, before it reads anything; so does the next save. So a save cut
// short at any moment leaves the old pair or the new one, never a mix, and
// a save that has returned leaves the new one. Nothing else of a file
// changes: its owner, mode, attributes, hard links and the bytes after
// record 1 stay as they are. Where the save folder takes no new file, the
// note goes into the player's state folder ($XDG_STATE_HOME/tarvokia, by
// default ~/.local/state/tarvokia), named after the save folder's device,
// inode and birth.
//
// Both work on the current folder as it is when they begin, opened once
// and locked, and wait for no lock longer than a moment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvokia {

inline constexpr const char* playerFile = "player.dat";
inline constexpr const char* itemsFile = "items.dat";

// The note of a save under way, in the save folder. The game takes and
// removes only its own such note: a regular file of the player's that
// nobody else may write. Saves of earlier versions also made new files
// named like ".player.dat.tarvokia-Xy12Zq"; the game finishes their notes
// and removes those files, its own, too.
inline constexpr const char* saveNoteFile = ".player.dat.tarvokia-note";

// Which file went wrong (or the state folder, for the note), and the
// system's reason in English. No file is named where the trouble is the
// save folder's lock.
struct FileTrouble {
    std::string file;
    std::string reason;
};
using FileOutcome = std::optional<FileTrouble>;

// Writes both records as record 1 of their files, keeping every later byte.
// Nothing is written unless both files can take the save.
FileOutcome writeSavedGame(std::string_view hero, std::string_view items);

// Record 1 of both files, or as much of each as there is, and which of
// them was missing.
struct SavedBytes {
    std::string hero;
    std::string items;
    bool heroMissing = false;
    bool itemsMissing = false;
};

// Finishes a save that was cut short, if any, then reads both files. A
// missing file is created empty where its folder allows.
FileOutcome readSavedGame(SavedBytes& saved);

} // namespace tarvokia
