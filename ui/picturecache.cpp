// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/picturecache.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QImageReader>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace tarvokia {

namespace {

// The first `length` bytes of an open picture file, read where the decoder
// asks and never past them: the decoder reads the file itself, a piece at
// a time, with no copy of the whole file on the way.
class FileSpan : public QIODevice {
  public:
    FileSpan(int fd, qint64 length) : fd_(fd), length_(length) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return false; }
    qint64 size() const override { return length_; }

  protected:
    qint64 readData(char* data, qint64 most) override {
        const qint64 at = pos();
        const qint64 want = std::min(most, length_ - at);
        if (want <= 0)
            return 0;
        for (;;) {
            const ssize_t n = ::pread(fd_, data, static_cast<std::size_t>(want), at);
            if (n >= 0)
                return n;
            if (errno != EINTR)
                return -1;
        }
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    int fd_;
    qint64 length_;
};

} // namespace

QtBitmap::QtBitmap(QImage img) : held_(std::make_shared<Held>(Held{std::move(img), false})) {}

const QImage& QtBitmap::sprite() const {
    QImage& image = held_->image;
    if (!held_->spriteForm && !image.isNull()) {
        // In place where the decoded form is already 32 bits a pixel.
        image.convertTo(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if ((line[x] & 0x00FFFFFFu) == 0x00FF00FFu)
                    line[x] = 0x00FF00FFu;
        }
        held_->spriteForm = true;
    }
    return image;
}

void QtBitmap::draw(QPainter& p, QPoint at, bool asSprite) const {
    if (asSprite) {
        p.drawImage(at, sprite());
        return;
    }
    // The see-through pixels of a sprite form show their own colour.
    if (held_->spriteForm)
        p.fillRect(QRect(at, held_->image.size()), QColor(0xFF, 0x00, 0xFF));
    p.drawImage(at, held_->image);
}

PictureCache::PictureCache(std::string folder, bool notices) : files_(std::move(folder), notices) {}

QString PictureCache::folder() const {
    return QFile::decodeName(QByteArray::fromStdString(files_.folder()));
}

QString PictureCache::path(const std::string& tail) const {
    return QFile::decodeName(QByteArray::fromStdString(files_.path(tail)));
}

std::shared_ptr<const QtBitmap> PictureCache::read(const std::string& tail) {
    std::weak_ptr<const QtBitmap>& decoded = decoded_[tail];
    std::shared_ptr<const QtBitmap> shown = decoded.lock();
    // Where the file must be read, the decoder reads the very file the look
    // opened and checked, no further than the bitmap its header describes.
    QImage img;
    const PictureFiles::Look look =
        files_.look(tail, shown != nullptr, [&img](int fd, std::size_t length) {
            FileSpan span(fd, static_cast<qint64>(length));
            QImageReader reader(&span, "bmp");
            reader.setDecideFormatFromContent(false);
            img = reader.read();
            return !img.isNull();
        });
    if (look.same)
        return look.state == PictureState::Read ? shown : nullptr;
    decoded.reset();
    if (look.state != PictureState::Read)
        return nullptr;
    auto bitmap = std::make_shared<const QtBitmap>(std::move(img));
    decoded = bitmap;
    return bitmap;
}

} // namespace tarvokia
