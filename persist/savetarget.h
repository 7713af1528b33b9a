// SPDX-License-Identifier: GPL-3.0-or-later
// One of the two files of a save, as the save and the load reach it: its
// symbolic links followed to the folder it is in, opened once and checked
// on that descriptor, what it holds of its record 1, and record 1 written
// in place. Also the checks of what a file holds against the records a
// note names.
#pragma once

#include "persist/savefiles.h"
#include "posix/files.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace tarvokia {

// A folder as the system knows it: its device and inode.
using FolderId = std::pair<dev_t, ino_t>;
std::optional<FolderId> idOf(int fd);

// Flushes each of these folders once.
Trouble flushFolders(const std::vector<int>& folders);

// Is this the player's own: the game's user owns it, and nobody else may
// write it? Only such a note, in only such a folder, is ever taken.
bool playersOwn(const struct stat& st);

// Why a file could not be opened. A name that is no file to open (a socket)
// is no save file, as a pipe or a device is.
Trouble whyNotOpened(int dir, const std::string& name, int err);

// "FILE: REASON" as a command's outcome; no file where `file` is empty.
FileOutcome trouble(std::string file, std::string reason);

// One of the two files of a save.
struct Target {
    Target(const char* n, std::string rec) : name(n), record(std::move(rec)) {}
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    const char* name; // as the player knows it
    std::string record;
    Fd folder; // where the file is, symbolic links followed
    int folderErr = 0;
    std::string leaf;    // its name there
    bool inBase = false; // its folder is the save folder
    Fd file;             // the file as it is, when there is one
    bool writable = false;
    std::string old;      // what it holds of its record 1
    bool made = false;    // a file this command made
    bool changed = false; // the file is no longer what it was
    bool renamed = false; // a new name in the folder, to be flushed

    Trouble unreachable; // why the links cannot be followed

    bool exists() const { return file.open(); }

    // Follows the links from the file's name in `base` and opens the
    // folder they lead to.
    void resolve(int base);

    // Is the file there one that can be read (and written, unless
    // `readOnly` allows otherwise)? A missing one is fine here: whether the
    // folder takes it shows when it is created. The file is opened once,
    // and what it is is asked of that descriptor; what it holds of record
    // 1 is read.
    Trouble check(bool readOnly = false);

    // Makes a missing file, in the folder that its links lead to.
    Trouble create();

    // Record 1 in place: one positioned write, into a file made where it
    // is missing.
    Trouble write();
    // The file's flush, of its bytes.
    Trouble flushRecord() const;

    // Takes back a file this command made, where no record reached it.
    void unmake();

    // Finishes a save of the earlier versions that a note holds: the new
    // file that the note names takes the old one's place where it is still
    // there and whole; else record 1 goes in place, into the file as it is
    // or a new one.
    Trouble finishEarlier(const std::string& noted);
};

// The folders where a command made new names.
Trouble flushNewNames(const Target (&targets)[2]);

// Finishes a save that a note holds, in place: where each file holds the
// record the note replaces, its new one or a mix of the two (and, where
// `someNew`, at least one holds something of the new), the new records go
// where the files do not hold them yet, and both files are flushed.
// `finished` tells whether the note was taken; a note that does not
// belong to the files is not.
struct NotedPair {
    std::string hero, items;       // the new records
    std::string oldHero, oldItems; // those they replace
};
FileOutcome finishInPlace(int base, const NotedPair& noted, bool someNew, bool& finished);

} // namespace tarvokia
