// SPDX-License-Identifier: GPL-3.0-or-later
// One of the two files of a save, as the save and the load reach it: its
// symbolic links followed to the folder it is in, opened once and checked
// on that descriptor, what it holds of its record 1, and record 1 written
// in place. Also the checks of what a file holds against the records a
// note names.
#pragma once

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

// Does `now`, what a file holds of its record 1, count as `old`? Also where
// a power cut let the file grow past what it held without its new bytes,
// which then read as zeros.
bool holdsRecord(std::string_view now, std::string_view old);

// Does a file still hold the record `old` that a note replaces, or what a
// write of the note's `fresh` record over it leaves when it stops part-way
// (the disk full, the power gone): the first bytes new, the rest old?
bool holdsOldOrPart(std::string_view now, std::string_view old, std::string_view fresh);

// One of the two files of a save.
struct Target {
    Target(const char* n, std::string rec) : name(n), record(std::move(rec)) {}
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    const char* name; // as the player knows it
    std::string record;
    Fd folder; // where the file is, symbolic links followed
    int folderErr = 0;
    std::string leaf; // its name there
    Fd file;          // the file as it is, when there is one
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

    // Record 1 in place: one positioned write, then the file's flush.
    Trouble write();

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

} // namespace tarvokia
