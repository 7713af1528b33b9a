// SPDX-License-Identifier: GPL-3.0-or-later
#include "persist/statefolder.h"

#include "persist/savefiles.h"
#include "persist/savetarget.h"
#include "posix/disk.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvokia {

NotePlace folderNote(int base) {
    NotePlace p;
    p.dir = Fd(::fcntl(base, F_DUPFD_CLOEXEC, 0));
    p.name = saveNoteFile;
    if (!p.dir.open())
        p.unusable = because(errno);
    return p;
}

namespace {

// Opens (or, when `make`, makes) one folder of the state folder's path in
// `at`. A folder made is flushed into its parent, so that a power cut
// cannot take the note away with the folder.
Fd stateStep(int at, const std::string& name, bool make, bool last) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (last ? O_NOFOLLOW : 0);
    Fd d(::openat(at, name.c_str(), flags));
    if (d.open() || !make || errno != ENOENT)
        return d;
    if (disk.makeFolder(at, name.c_str(), 0700) != 0 && errno != EEXIST)
        return Fd();
    d = Fd(::openat(at, name.c_str(), flags));
    if (!d.open())
        return d;
    // The mode the game's own folder has, whatever the file mask.
    if (last)
        (void)disk.changeMode(d.get(), 0700);
    if (flush(at))
        return Fd(); // errno tells why
    return d;
}

// The player's state folder, where the note goes for a save folder that
// takes no new file: $XDG_STATE_HOME/tarvokia, by default
// ~/.local/state/tarvokia. Made, with the folders on its way, when `make`.
// It must be the player's own, as its notes must.
void openStateFolder(NotePlace& p, bool make) {
    std::string path;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
        path = state;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        path = std::string(home) + "/.local/state";
    if (path.empty()) {
        p.shown = "the state folder";
        p.unusable = "neither XDG_STATE_HOME nor HOME names a folder";
        return;
    }
    path += "/tarvokia";
    p.shown = "the state folder " + path;
    Fd at(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (std::size_t from = 1; at.open() && from < path.size();) {
        std::size_t to = path.find('/', from);
        if (to == std::string::npos)
            to = path.size();
        const std::string step = path.substr(from, to - from);
        from = to + 1;
        if (step.empty())
            continue;
        at = stateStep(at.get(), step, make, to == path.size());
    }
    if (!at.open()) {
        const int err = errno;
        struct stat st {};
        const bool link = ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        p.unusable = link ? "it is a symbolic link" : reasonOf(err);
        return;
    }
    struct stat st {};
    if (::fstat(at.get(), &st) != 0) {
        p.unusable = because(errno);
        return;
    }
    if (st.st_uid != ::geteuid()) {
        p.unusable = "another user owns it";
        return;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        p.unusable = "others may write in it";
        return;
    }
    p.dir = std::move(at);
}

} // namespace

// The note there is named after the save folder: its device and inode, and
// its birth where the file system keeps one, so that the note of a folder
// since removed is never taken for that of a new folder given its inode.
NotePlace stateNote(int base, bool make) {
    NotePlace p;
    p.inState = true;
    openStateFolder(p, make);
    auto id = idOf(base);
    if (!id) {
        p.dir.reset();
        return p;
    }
    std::string name = std::to_string(id->first) + "-" + std::to_string(id->second);
    struct statx born {};
    if (::statx(base, "", AT_EMPTY_PATH, STATX_BTIME, &born) == 0 &&
        (born.stx_mask & STATX_BTIME) != 0)
        name += "-" + std::to_string(born.stx_btime.tv_sec) + "." +
                std::to_string(born.stx_btime.tv_nsec);
    p.name = name + ".tarvokia-note";
    return p;
}

} // namespace tarvokia
