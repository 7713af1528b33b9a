// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/picturebox.h"

#include "ui/qthost.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

namespace tarvokia {
namespace {

// A screen reader reads a picture box as a picture, by the name the window
// gives it for what it shows; never by the title of the frame it lies in.
class PictureAccessible : public QAccessibleWidget {
  public:
    explicit PictureAccessible(PictureBox* b) : QAccessibleWidget(b, QAccessible::Graphic) {}

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name:
            return widget()->accessibleName();
        case QAccessible::Description:
            return widget()->accessibleDescription();
        default:
            return QAccessibleWidget::text(t);
        }
    }
};

QAccessibleInterface* pictureAccessible(const QString& key, QObject* o) {
    if (key == QLatin1String(PictureBox::staticMetaObject.className()))
        if (auto* b = qobject_cast<PictureBox*>(o))
            return new PictureAccessible(b);
    return nullptr;
}

} // namespace

PictureBox::PictureBox(QWidget* parent, Style style) : QFrame(parent), style_(style) {
    static const bool factory = (QAccessible::installFactory(pictureAccessible), true);
    (void)factory;
    if (style_.border) {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setLineWidth(2);
    } else {
        setFrameStyle(QFrame::NoFrame);
    }
}

bool PictureBox::setPicture(const std::shared_ptr<const Bitmap>& bitmap) {
    // Compares objects, not pixels: a picture filled in later through QtBitmap::becomes counts as
    // unchanged here and needs refresh.
    if (bitmap.get() == shown_.get())
        return false;
    shown_ = bitmap;
    fit();
    update();
    return true;
}

void PictureBox::refresh() {
    fit();
    update();
}

void PictureBox::fit() {
    // A box that sizes itself keeps its size when the picture is gone, or
    // not read yet.
    if (style_.autoSize && shown_ && shown_->width() > 0) {
        // With margins of 2 on each side, a 32 by 32 picture makes the box 36 by 36.
        const QMargins m = contentsMargins();
        resize(shown_->width() + m.left() + m.right(), shown_->height() + m.top() + m.bottom());
    }
}

void PictureBox::paintEvent(QPaintEvent* e) {
    QFrame::paintEvent(e);
    const auto* bmp = dynamic_cast<const QtBitmap*>(shown_.get());
    if (!bmp)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRect inside = contentsRect();
    // Keeps a picture larger than the box from painting over the frame.
    p.setClipRect(inside);
    bmp->draw(p, inside.topLeft(), style_.sprite);
}

} // namespace tarvokia
