// SPDX-License-Identifier: GPL-3.0-or-later
// The picture files on disk, before any of them is decoded: where the
// program's folder is, the bytes of a picture file read without ever
// waiting on what lies in its place, and word at once when what a
// picture's path shows may have changed. Plain C++ and Linux calls, no Qt:
// the window decodes the bytes (picturecache.h), and anything else that
// wants the game's pictures as the window sees them can use this as it is.
//
// How a change is seen. Each picture file is watched itself (a watch on
// the file sees a write through any of its names, and a change of its
// permissions), and so is every folder on the way to it, the folders its
// links lie in included; the mount table signals a file system mounted or
// unmounted anywhere. Only where no notice can come (no watch to be had, a
// network file system, where another machine may write) must `lookAgain`
// be called once a second.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvokia {

// The folder of the running program: the folder of the file that `exe`
// links to, as the bytes of its name (a folder's name need not be text).
// Empty if it cannot be told.
std::string programFolder(const char* exe = "/proc/self/exe");

// The largest picture the game takes, in pixels on either side.
inline constexpr std::int64_t largestPictureSide = 4096;

// How many bytes of a file of `fileSize` bytes the bitmap whose first bytes
// are `head` takes: 0 unless it is a bitmap of at most largestPictureSide
// pixels a side whose file holds every byte its header says it has. The
// first 138 bytes (the file header and the largest info header) are enough.
std::uint64_t bitmapLength(std::string_view head, std::uint64_t fileSize);

enum class PictureState {
    Read,       // a whole bitmap
    Missing,    // the name does not exist (a link to nothing included)
    Unreadable, // anything else: no bitmap can be made of what is there
};

// A file as a look sees it: an error, or the device, inode, size,
// modification and change times (to the nanosecond) of what is there.
struct FileStamp {
    int error = 0;
    std::uint64_t dev = 0, ino = 0;
    std::int64_t size = 0;
    std::int64_t mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

class PictureFiles {
  public:
    // `folder` holds the bmp folder, as bytes. Without notices every look
    // goes to the disk, and `lookAgain` is needed for every picture.
    explicit PictureFiles(std::string folder, bool notices = true);
    ~PictureFiles();
    PictureFiles(const PictureFiles&) = delete;
    PictureFiles& operator=(const PictureFiles&) = delete;

    const std::string& folder() const { return folder_; }
    // The full path of a picture tail such as "\bmp\n.bmp".
    std::string path(std::string_view tail) const;

    struct Look {
        PictureState state = PictureState::Missing;
        // The very file of the last look, unchanged: its bytes were not read
        // again, and what was made of them last time stands.
        bool same = false;
        std::string bytes; // the whole bitmap, when read
    };
    // The picture file of `tail` as it is now. Each look opens the file once
    // (never waiting on a FIFO or a device), checks what it opened and reads
    // from that. `kept`: the caller still holds what it made of the last
    // look's bytes, so an unchanged file need not be read again; when no
    // notice has come since, the disk is not even looked at.
    Look look(const std::string& tail, bool kept);
    // What the caller made of the bytes of the last look: no picture.
    void cannotDecode(const std::string& tail);
    // The state of the last look at `tail`.
    PictureState state(const std::string& tail) const;

    // The inotify descriptor, readable when notices have come; -1 if none.
    int noticeFd() const { return inotify_; }
    // The mount table, which signals POLLPRI (an exceptional condition) on a
    // change; -1 if it cannot be had.
    int mountFd() const { return mounts_; }
    // Takes in what came on both; true if the file of a picture looked at
    // may have changed.
    bool takeNotices();
    // The mount table changed (the caller's own poll of mountFd saw it,
    // which takes the signal away); true if the file of a picture looked at
    // is no longer the one its last look saw. A mount elsewhere wakes
    // nothing.
    bool mountsChanged();

    // Whether some picture looked at can give no notice of a change.
    bool needsLooking() const;
    // Looks at the file of each such picture; true if one is no longer what
    // its last look saw.
    bool lookAgain();

  private:
    struct Entry {
        std::string path;
        PictureState state = PictureState::Missing;
        FileStamp stamp;        // as the last look saw the file
        FileStamp again;        // as the last look or `lookAgain` saw it
        bool opened = false;    // and whether it read what the stamp says
        std::uint64_t seen = 0; // the round of the last look
        bool watched = false;   // every change to it gives a notice
        std::vector<int> watches;
    };

    // Drains the notices; true if one concerns a picture. Any such starts a
    // new round, in which every picture is looked at again before what was
    // made of it is used.
    bool drain();
    // A new round: the watches of every picture set again, as the ways to
    // them may have changed.
    void newRound();
    // Watches the way to the entry's file and the file itself; `tidy`
    // forgets the watches no picture needs any more.
    void watch(Entry& e, bool tidy = true);
    // Forgets the watches that no picture needs any more.
    void dropUnused();
    // Whether the file of some picture is not what its last look saw.
    bool anyDifferent() const;

    std::string folder_;
    std::map<std::string, Entry, std::less<>> entries_;
    int inotify_ = -1;
    int mounts_ = -1;
    std::uint64_t round_ = 1;
    // What each watch is for: the entries of a folder on the way to a
    // picture, or (an empty name) a picture's file itself.
    std::map<int, std::set<std::string>> watched_;
    // The watches on a file system where others may write unseen.
    std::set<int> remote_;
};

} // namespace tarvokia
