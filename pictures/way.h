// SPDX-License-Identifier: GPL-3.0-or-later
// The way to a picture file as the disk has it now: the root, each folder
// and each link met on the way to it (every link already resolved in the
// name each is reached by), the folder whose missing name cuts the way
// short, and the file it ends at. And what a look at one file sees.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct stat;

namespace tarvokia {

// A file as a look sees it: an error, or the device, inode, size,
// modification and change times (to the nanosecond) of what is there.
struct FileStamp {
    int error = 0;
    std::uint64_t dev = 0, ino = 0;
    std::int64_t size = 0;
    std::int64_t mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp stampOf(const struct stat& st);
// The file `path` leads to now, every link followed.
FileStamp stampOf(const std::string& path);

// `name` inside `folder`.
std::string joinedPath(const std::string& folder, const std::string& name);

// Whether the file system of `path` may change under the game with no
// notice: one that other machines write to.
bool givesNoNotice(const char* path);

struct Way {
    struct Step {
        enum Kind {
            Itself, // a folder or link on the way, for changes to itself
            File,   // the regular file the way ends at, for its own changes
            Awaits, // the folder that misses `name`, for that name to come
        };
        std::string path;
        Kind kind = Itself;
        std::string name; // the missing name, for a folder's entries
    };
    std::vector<Step> steps;
    bool ends = false; // at a file (or a folder, a device...) that is there
    std::uint64_t dev = 0, ino = 0;
};

// The way to the absolute `path`.
Way wayTo(const std::string& path);

} // namespace tarvokia
