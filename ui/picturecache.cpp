// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/picturecache.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>

namespace tarvokia {

QtBitmap::QtBitmap(QImage img) : image(std::move(img)) {}

const QImage& QtBitmap::sprite() const {
    if (sprite_.isNull() && !image.isNull()) {
        sprite_ = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < sprite_.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(sprite_.scanLine(y));
            for (int x = 0; x < sprite_.width(); ++x)
                if ((line[x] & 0x00FFFFFFu) == 0x00FF00FFu)
                    line[x] = 0;
        }
    }
    return sprite_;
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
    PictureFiles::Look look = files_.look(tail, shown != nullptr);
    if (look.same)
        return look.state == PictureState::Read ? shown : nullptr;
    decoded.reset();
    if (look.state != PictureState::Read)
        return nullptr;

    // The bytes are a whole bitmap of a sane size already; the decoder
    // reads them from memory, never from the file again.
    QByteArray bytes = QByteArray::fromStdString(look.bytes);
    look.bytes.clear();
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "bmp");
    reader.setDecideFormatFromContent(false);
    QImage img = reader.read();
    if (img.isNull()) {
        files_.cannotDecode(tail);
        return nullptr;
    }
    auto bitmap = std::make_shared<const QtBitmap>(std::move(img));
    decoded = bitmap;
    return bitmap;
}

} // namespace tarvokia
