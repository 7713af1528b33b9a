// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures of the bmp folder as the window reads them: each file
// decoded once for as long as it is shown and unchanged on disk, so that a
// tick that reloads an unchanged picture gets the very same image back.
// Which files to read, and when one may have changed, is picturefiles.h's
// business; here the bytes become images.
#pragma once

#include "core/game.h"
#include "pictures/picturefiles.h"

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QString>

#include <map>
#include <memory>
#include <string>

namespace tarvokia {

// A decoded picture file, held once. Sprites show it with pure magenta
// (FF00FF) see-through: the first time a sprite shows it, the image itself
// becomes its sprite form (those pixels at no opacity, their colour kept),
// and is drawn over magenta where a box shows it plainly. So a picture is
// held in one form, and the screens of the world never carry a sprite form.
class QtBitmap : public Bitmap {
  public:
    explicit QtBitmap(QImage img);
    int width() const override { return held_->image.width(); }
    int height() const override { return held_->image.height(); }

    // The pixels as held: as decoded, or once shown as a sprite, its
    // sprite form.
    const QImage& image() const { return held_->image; }
    const QImage& sprite() const;
    // Draws the picture with its top-left corner at `at`, as a sprite or
    // plainly.
    void draw(QPainter& p, QPoint at, bool asSprite) const;
    // Shows the very pixels of `other` from now on, held once for both: a
    // picture shown before it was read becomes the one read.
    void becomes(const QtBitmap& other) { held_ = other.held_; }

  private:
    struct Held {
        QImage image;
        bool spriteForm = false;
    };
    std::shared_ptr<Held> held_;
};

class PictureCache {
  public:
    // `folder` holds the bmp folder, as the bytes of its name. Without
    // notices every read looks at the disk.
    explicit PictureCache(std::string folder, bool notices = true);

    // The folder as text, for the player to read.
    QString folder() const;
    // The full path of a picture tail such as "\bmp\n.bmp", as text.
    QString path(const std::string& tail) const;

    // The picture as it is on disk now: the image decoded last time while the
    // file is the same (device, inode, size, modification and change times),
    // else decoded anew; null when it cannot be read.
    std::shared_ptr<const QtBitmap> read(const std::string& tail);
    // Whether the last read of `tail` found its file missing, or there but
    // not a picture.
    PictureState state(const std::string& tail) const { return files_.state(tail); }

    // The files behind the pictures, and the notices of their changes.
    PictureFiles& files() { return files_; }

  private:
    PictureFiles files_;
    // Each picture kept only while some picture box or the game still shows
    // it, so the screens not in view take no memory.
    std::map<std::string, std::weak_ptr<const QtBitmap>> decoded_;
};

} // namespace tarvokia
