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
// permissions), and every step on the way to it only for changes to that
// step itself: moved, deleted, its permissions or its links changed. A
// link is watched as a link, and the steps of its target too. A step is
// marked so that it tells of itself alone (stepmarks.h): files touched,
// chmod-ed, made or removed beside the way wake nothing. Where no such mark
// can be had, a watch on the folder stands in, which also tells of its
// entries' permissions and times changing. A step or file the player may
// not read, whose own watch cannot be set, is heard through its folder's
// notice that names it, so it shows at once when it can be read again.
// Only where a name on the way is missing are a folder's entries watched,
// for that name to come. The mount table signals a file system mounted or
// unmounted anywhere. Only where no notice can come (no watch to be had, a
// network file system, where another machine may write) must `lookAgain`
// be called once a second.
#pragma once

#include "pictures/bitmapfile.h"
#include "pictures/stepmarks.h"
#include "pictures/way.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvokia {

// The folder of the running program: the folder of the file that `exe`
// links to, as the bytes of its name (a folder's name need not be text).
// Empty if it cannot be told.
std::string programFolder(const char* exe = "/proc/self/exe");

enum class PictureState {
    Read,       // a whole bitmap
    Missing,    // the name does not exist (a link to nothing included)
    Unreadable, // anything else: no bitmap can be made of what is there
};

class PictureFiles {
  public:
    // `folder` holds the bmp folder, as bytes. Without notices every look
    // goes to the disk, and `lookAgain` is needed for every picture.
    // Without `marks`, the steps are watched as where no mark can be had.
    explicit PictureFiles(std::string folder, bool notices = true, bool marks = true);
    ~PictureFiles();
    PictureFiles(const PictureFiles&) = delete;
    PictureFiles& operator=(const PictureFiles&) = delete;

    // The folder as it is now (it may follow the program: see below). Safe
    // to call from any thread, as is `path`.
    std::string folder() const;
    // The full path of a picture tail such as "\bmp\n.bmp".
    std::string path(std::string_view tail) const;
    // The folder is the program's own, the one of the file that `exe`
    // links to: when the program's folder is moved or renamed while the
    // game runs, the pictures follow it to where it is now, at the walk
    // that the move's notice brings.
    void followProgram(std::string exe = "/proc/self/exe") { exe_ = std::move(exe); }

    struct Look {
        PictureState state = PictureState::Missing;
        // The very file of the last look, unchanged: its bytes were not read
        // again, and what was made of them last time stands.
        bool same = false;
        // The whole bitmap, when read and not decoded by the look itself.
        std::string bytes;
        // How many bytes the bitmap takes, when there is one.
        std::size_t length = 0;
    };
    // What makes a picture of the bytes (bitmapfile.h).
    using Decode = BitmapDecode;
    // The picture file of `tail` as it is now. Each look opens the file once
    // (never waiting on a FIFO or a device), checks what it opened and reads
    // from that: through `decode` where given, else into the look's
    // `bytes`. `kept`: the caller still holds what it made of the last
    // look's bytes, so an unchanged file need not be read again; when no
    // notice has come since, the disk is not even looked at.
    Look look(const std::string& tail, bool kept, const Decode& decode = {});
    // What the caller made of the bytes of the last look: no picture.
    void cannotDecode(const std::string& tail);
    // The state of the last look at `tail`.
    PictureState state(const std::string& tail) const;

    // Readable when notices have come, or when a look took in notices that
    // concern another picture than its own and `takeNotices` has not yet
    // passed them on; -1 if there are none to be had.
    int noticeFd() const { return ready_; }
    // The mount table, which signals POLLPRI (an exceptional condition) on a
    // change; -1 if it cannot be had.
    int mountFd() const { return mounts_; }
    // Takes in what came, and what the looks took in since the last call;
    // true if the file of a picture looked at may have changed.
    bool takeNotices();
    // The mount table changed (the caller's own poll of mountFd saw it,
    // which takes the signal away); true if the file of a picture looked at
    // is no longer the one its last look saw. A mount elsewhere wakes
    // nothing.
    bool mountsChanged();
    // From now on the caller alone polls mountFd, and calls mountsChanged
    // for a change that may concern a picture (`onAWay`): the looks and
    // takeNotices no longer take the mount table's signal in, so each
    // change of it is seen once, by the caller.
    void leaveMountsToCaller() { mountsByCaller_ = true; }
    // Whether one of the mount points is a step on some picture's way, as
    // last walked: a file system mounted or unmounted there may change what
    // the picture shows. Safe to call from any thread.
    bool onAWay(const std::vector<std::string>& mountPoints) const;

    // Whether some picture looked at can give no notice of a change.
    bool needsLooking() const;
    // Looks at the file of each such picture; true if one is no longer what
    // its last look saw.
    bool lookAgain();

    // How many times the way to a picture has been walked and watched: what
    // notices cost.
    std::uint64_t walks() const { return walks_; }

  private:
    struct Entry {
        std::string path;
        PictureState state = PictureState::Missing;
        FileStamp stamp;      // as the last look saw the file
        FileStamp again;      // as the last look or `lookAgain` saw it
        bool opened = false;  // and whether it read what the stamp says
        bool stale = true;    // a notice came for its way: walk it again
        bool written = false; // a notice came that its file was written to
        bool watched = false; // every change to it gives a notice
        bool remote = false;  // its way crosses a file system that gives none
        // What its last walk found at the end of the way, if anything.
        bool ends = false;
        std::uint64_t dev = 0, ino = 0;
        std::vector<int> watches;
    };
    // One watch of the kernel's, on one file, folder or link, with what
    // each picture that has it on its way wants to hear of.
    struct Watch {
        std::string path;       // the name it was last set through
        std::string key;        // a mark's: the file handle it has
        std::uint32_t mask = 0; // as the kernel has it
        bool remote = false;    // on a file system where others write unseen
        struct Use {
            std::uint32_t mask = 0;
            std::set<std::string, std::less<>> names; // entries to come
        };
        std::map<std::string, Use, std::less<>> uses; // by picture tail
    };

    // The entry of `tail`, made at its first look.
    Entry& entryOf(const std::string& tail);
    // Takes in what came; true if nothing came that concerns the entry and
    // what its last look found still holds for a caller that `kept` it.
    bool unchangedSinceLastLook(Entry& e, bool kept);
    // Notices taken in for other pictures than the one looked at: kept
    // for the caller, whose poll of noticeFd tells of them.
    void keepForOthers();
    // The look at the file just opened as `fd` for the entry.
    Look lookInto(int fd, Entry& e, bool kept, const Decode& decode);
    // Drains the notices, marking the pictures whose way holds a watch that
    // fired; true if one was marked other than `own`.
    bool drain(const Entry* own = nullptr);
    // Marks each picture whose way holds watch `id`, to be walked again or,
    // where only the file was written to, read again; true if one other
    // than `own`.
    bool markUsers(int id, const Entry* own, bool walk);
    // Walks the way to the entry's file and watches it, forgetting what its
    // last walk watched and no picture needs any more.
    void watch(const std::string& tail, Entry& e);
    // The watch that hears of `step` for `tail`, set or added to; 0 if
    // none can be had.
    int watchStep(const Way::Step& step, const std::string& tail);
    // The watch on the folder of `step` that hears of it by name.
    int heardInFolder(const Way::Step& step, const std::string& tail);
    // The mark of the step whose file handle is `key`.
    int markOf(const std::string& key);
    // Records that `tail` wants `mask` of watch `id` (and the entry `name`).
    int use(int id, const std::string& path, const std::string& tail, std::uint32_t mask,
            const std::string& name);
    // Sets the kernel's mask of watch `id` to what its pictures want, or
    // drops it.
    void tidy(int id);
    // Drains the inotify watches; true if a picture other than `own` was
    // marked.
    bool drainWatches(const Entry* own);
    // Every picture's way to be walked again; true if one is not `own`.
    bool allStale(const Entry* own);
    // Whether the file of some picture is not what its last look saw.
    bool anyDifferent() const;

    // The folder the program is in now, where it is followed; every way
    // to be walked again if it has moved.
    void followTheProgram();

    mutable std::mutex folderHeld_;
    std::string folder_;
    std::string exe_;
    std::map<std::string, Entry, std::less<>> entries_;
    int inotify_ = -1;
    int mounts_ = -1;
    // Counts the notices a look took in for others, while not passed on.
    int taken_ = -1;
    // Waits on both of those: what the caller polls.
    int ready_ = -1;
    bool pending_ = false;
    // Watches by id: an inotify watch's descriptor, or a mark's negative
    // number, given by its file handle.
    std::map<int, Watch> watched_;
    StepMarks marks_;
    std::map<std::string, int, std::less<>> markIds_;
    int nextMark_ = -1;
    std::uint64_t walks_ = 0;
    std::atomic<bool> mountsByCaller_ = false;
    // Every step watched, for onAWay from another thread.
    mutable std::mutex stepsHeld_;
    std::set<std::string, std::less<>> steps_;
};

} // namespace tarvokia
