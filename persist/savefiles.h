// SPDX-License-Identifier: GPL-3.0-or-later
// The file work behind the save and the load, on Linux: descriptors,
// symbolic links, flushes, the folder's lock, and the journal that makes
// the two files one save.
//
// A save puts record 1 of "player.dat" and of "items.dat" in place as one,
// with a redo journal kept beside the saves and reused, as a database
// keeps its write-ahead journal. The first save in a folder makes it
// (".tarvokia-journal"); every save rewrites it in place with both new
// records, the two they replace, the save's number and a checksum, and
// flushes it; then writes record 1 of each file in place and flushes both;
// then marks the journal done with one byte that needs no flush. After the
// first save nothing is made, renamed or removed. A load that finds a
// whole journal not marked done writes its records where the files do not
// hold them yet, flushes both files and marks it done; a done journal is
// never applied. So a save cut short at any moment leaves the old pair or
// the new one, never a mix, and a save that has returned leaves the new
// one. Nothing else of a file changes: its owner, mode, attributes, hard
// links and the bytes after record 1 stay as they are. Where the save
// folder cannot take or keep the journal, the save is refused.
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

// Which file went wrong, and the system's reason in English; no file is
// named where the trouble is the folder's or the journal's, whose reason
// then says what failed. `nextLoadFinishes` where a save failed part-way
// with its journal whole: the next load gives the new save.
struct FileTrouble {
    std::string file;
    std::string reason;
    bool nextLoadFinishes = false;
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
