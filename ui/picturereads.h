// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures as the window asks for them: each read is a job of the disk
// (diskwait.h), and a read whose answer cannot have changed since the last
// one (no notice of a change, no mount, no look under way) is answered on
// the window's thread from what that read gave, so the worker sleeps on.
// The notices of changes to the pictures' files, and a look once a second
// where no notice can come, are taken in on the worker too.
#pragma once

#include "core/game.h"
#include "pictures/mounttable.h"
#include "ui/diskwait.h"
#include "ui/picturecache.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace tarvokia {

class PictureReads {
  public:
    struct Told {
        // What a shown picture file holds may have changed on disk.
        std::function<void()> changed;
        // Pictures that start-up did not wait for have been read.
        std::function<void()> arrived;
    };

    // `folder` holds the bmp folder; empty means the folder of the
    // executable, which the worker finds.
    PictureReads(const QString& folder, DiskWait& wait, Told told);
    ~PictureReads();
    PictureReads(const PictureReads&) = delete;
    PictureReads& operator=(const PictureReads&) = delete;

    // The picture as it is on disk now; null when it cannot be read.
    std::shared_ptr<const Bitmap> read(const std::string& tail);

    // While the game starts, pictures are not waited for: a read that the
    // disk keeps waiting gives a picture that shows empty until the file
    // has been read (Told::arrived), and is then the same load as any
    // later read of the unchanged file.
    void startingUp(bool on);

    QString folder() const;
    // The full path of a picture tail such as "\bmp\n.bmp".
    QString path(const std::string& tail) const;
    // How the last read of a picture found its file.
    PictureState state(const std::string& tail) const;
    // Whether the files are looked at once a second, where some change
    // would give no notice.
    bool looksAgain() const;

  private:
    // What only the worker touches, once the first job has made it.
    struct Disk {
        std::unique_ptr<PictureCache> cache;
    };
    struct Read {
        std::shared_ptr<const QtBitmap> bitmap;
        PictureState state = PictureState::Missing;
        bool needsLooking = false;
    };
    // A picture that start-up did not wait for, and the image it turned
    // out to be.
    struct Alias {
        std::weak_ptr<const Bitmap> shown;
        std::shared_ptr<const QtBitmap> real;
        bool resolved = false;
    };
    // What the last read of each picture gave, and in which age of the
    // pictures' notices: while no notice, mount or look has come since,
    // the file code would answer the same without a look at the disk.
    struct Known {
        std::weak_ptr<const Bitmap> bitmap;
        bool read = false; // a picture, not a missing or unreadable one
        std::uint64_t age = 0;
        // How the read found the file; for a picture that start-up did not
        // wait for, how it was found once it arrived.
        PictureState state = PictureState::Missing;
    };
    enum Look { Notices, Mounts, Again, looks };

    // The folder of the bmp folder, once the first job has found it.
    const std::string& started();
    // The bmp folder, as the player is shown it while a picture is waited for.
    QString bmpFolder();
    std::shared_ptr<const Bitmap> readDone(const std::string& tail, const Read& r);
    std::shared_ptr<const Bitmap> readAtStart(const std::string& tail, const DiskWorker::Ticket& t,
                                              const std::shared_ptr<Read>& read);
    void whenStarted();
    void look(Look which);
    // The mount table changed: a look, where the change may concern a
    // picture.
    void mountsMoved();
    // Starts or stops the look once a second, as the pictures need it.
    void keepLooking(bool needed);
    // Whether nothing can have changed the pictures' files since their last
    // reads: no notice or mount waits to be taken in, no look is under way,
    // and every picture gives notices.
    bool quiet() const;
    // The known answer for `tail`, if it still holds.
    std::optional<std::shared_ptr<const Bitmap>> knownRead(const std::string& tail) const;

    DiskWait& wait_;
    Told told_;
    std::shared_ptr<Disk> disk_;
    DiskWorker::Ticket started_;
    std::string folder_; // the bmp folder's, once started
    bool startUp_ = false;
    bool startUpWaited_ = false; // start-up has waited for the disk once
    QElapsedTimer startUpSince_;
    std::map<std::string, Alias> aliases_;
    std::map<std::string, Known> known_;
    std::uint64_t age_ = 1;
    int noticeFd_ = -1;
    int mountFd_ = -1;
    // Notices of changes to the pictures' files and the folders on their
    // way, of mounts, and a look at the pictures once a second where no
    // notice can come; each taken in on the worker, one of a kind at a time.
    std::unique_ptr<QSocketNotifier> notices_;
    std::unique_ptr<QSocketNotifier> mounts_;
    std::unique_ptr<MountTable> mountTable_;
    std::unique_ptr<QTimer> lookAgain_;
    bool looking_[looks] = {false, false, false};
};

} // namespace tarvokia
