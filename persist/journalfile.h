// SPDX-License-Identifier: GPL-3.0-or-later
// The save's journal on the disk: one file beside the saves, made by the
// first save in a folder and rewritten in place by every later one. Only
// the player's own journal is ever taken: a regular file of the game's
// user that nobody else may write, opened without following a link.
#pragma once

#include "persist/journal.h"
#include "posix/files.h"

#include <optional>
#include <string>

namespace tarvokia {

struct JournalFile {
    enum class Is {
        missing,    // no file has the journal's name
        anothers,   // a file the game leaves alone: another's, a link, a folder
        unreadable, // the player's own, but it cannot be opened or read
        own,
    };
    Is is = Is::missing;
    Fd fd;                        // the player's own, open
    bool writable = false;        // opened for writing too
    off_t size = 0;               // as it was opened
    std::optional<Journal> whole; // read whole; nothing when torn
    std::string why;              // why it is another's, or cannot be read
};

// The journal in the save folder `base`, read.
JournalFile openJournal(int base);

// Makes the journal in `base`, writes it and flushes it and the folder, or
// says what failed; a journal this made and could not make whole is
// removed again.
std::optional<std::string> makeJournal(int base, JournalFile& j, const std::string& bytes);

// Marks the journal's save done: one byte in place, with no flush of its
// own; a mark the disk loses leaves a journal whose records the files
// hold already.
Trouble markDone(const JournalFile& j);

} // namespace tarvokia
