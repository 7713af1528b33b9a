// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures of the bmp folder as the window reads them: each file
// decoded once for as long as it is shown and unchanged on disk, so that a
// tick that reloads an unchanged picture gets the very same image back.
//
// The folders on the way to each file, and those on the way to where its
// links lead, are watched with inotify, so that a change to what a path
// shows comes as a notice and the file is looked at again only then. Where
// no notice can come (a file system mounted over a folder, a network file
// system), `lookAgain` compares the files of the pictures still shown with
// what was decoded; the window calls it once a second.
#pragma once

#include "core/game.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace tarvokia {

// A decoded picture file. Sprites show the same picture with pure magenta
// (FF00FF) see-through; that copy is made the first time a sprite shows it,
// so the screens of the world never carry one.
class QtBitmap : public Bitmap {
  public:
    explicit QtBitmap(QImage img);
    int width() const override { return image.width(); }
    int height() const override { return image.height(); }

    const QImage& sprite() const;

    QImage image;

  private:
    mutable QImage sprite_;
};

class PictureCache {
  public:
    // `folder` holds the bmp folder. Without notices every read looks at
    // the disk.
    explicit PictureCache(QString folder, bool notices = true);
    ~PictureCache();
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    QString folder() const { return folder_; }
    // The full path of a picture tail such as "\bmp\n.bmp".
    QString path(const std::string& tail) const;

    // The picture as it is on disk now: the image decoded last time while the
    // file is the same (device, inode, size, modification and change times),
    // else decoded anew; null when it cannot be read.
    std::shared_ptr<const QtBitmap> read(const std::string& tail);

    // The inotify descriptor, readable when notices have come; -1 if none.
    int noticeFd() const { return watch_; }
    // Takes in the notices that came; true if any did (a shown picture may
    // have changed).
    bool takeNotices();
    // Looks at the file of every picture still shown; true if one of them is
    // no longer what was decoded.
    bool lookAgain();

  private:
    struct Decoded {
        bool valid = false; // whether the file could be stat'ed last time
        std::uint64_t dev = 0, ino = 0;
        std::int64_t size = 0;
        std::int64_t mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
        // Kept only while some picture box or the game still shows it, so
        // the screens not in view take no memory.
        std::weak_ptr<const QtBitmap> bitmap;
        QByteArray path; // the file's full path, as the file system spells it
        // The folders on the way to the file and to where it really is are
        // watched...
        bool folders = false;
        // ...and the file has one name only, so that any change to it shows
        // up as a notice.
        bool watched = false;
        // The round of the watch in which the file was last looked at.
        std::uint64_t seen = 0;
    };

    // Whether nothing has happened to the watched folders since the last
    // look; any notice starts a new round, in which each file is looked at
    // again before its decoded picture is used.
    bool quietSinceLastLook();
    // Watches every folder on the way to the path; false if one cannot be.
    bool watchFolders(const QByteArray& path, bool own);

    QString folder_;
    std::map<std::string, Decoded> pictures_;
    int watch_ = -1; // inotify
    // Each watched folder's entries that lie on the way to a picture.
    std::map<int, std::set<QByteArray>> onTheWay_;
    std::uint64_t round_ = 1;
};

} // namespace tarvokia
