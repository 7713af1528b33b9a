// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/waitingline.h"

#include <QFontMetrics>
#include <QPalette>

#include <algorithm>

namespace tarvokia {
namespace {

const QString waiting = QStringLiteral("The game is waiting for the disk: ");

} // namespace

WaitingLine::WaitingLine(QWidget* area, const QWidget* above) : QLabel(area), above_(above) {
    setObjectName(QStringLiteral("diskWait"));
    setTextFormat(Qt::PlainText);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setMargin(1);
    setAutoFillBackground(true);
    QPalette tip = palette();
    tip.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1));
    tip.setColor(QPalette::WindowText, Qt::black);
    setPalette(tip);
    hide();
}

QRect WaitingLine::strip() const {
    const QWidget* area = parentWidget();
    const int top = above_->geometry().bottom() + 1;
    int bottom = area->height();
    int right = area->width();
    // The controls of the client area, and those on its panels, that lie
    // below the top of the strip: the first of them from the top, and the
    // first from the left that reaches into the strip, bound it.
    for (const QWidget* c : area->findChildren<QWidget*>()) {
        if (c == this || c->isWindow() || c->isHidden() || c->parentWidget() != area)
            continue;
        const QRect r = c->geometry();
        if (r.bottom() < top)
            continue;
        bottom = std::min(bottom, std::max(top, r.top()));
    }
    for (const QWidget* c : area->findChildren<QWidget*>()) {
        if (c == this || c->isWindow() || c->isHidden() || c->parentWidget() != area)
            continue;
        const QRect r = c->geometry();
        if (r.top() < bottom && r.bottom() >= top)
            right = std::min(right, r.left());
    }
    return {0, top, right, bottom - top};
}

void WaitingLine::tell(const QString& folder) {
    if (folder.isEmpty()) {
        hide();
        return;
    }
    const QString whole = waiting + folder;
    setToolTip(whole);
    setAccessibleName(whole);
    const QRect room = strip().adjusted(2, 1, -2, -1);
    const int h = std::min(sizeHint().height(), room.height());
    setGeometry(room.left(), room.top() + (room.height() - h) / 2, room.width(), h);
    const QFontMetrics fm(font());
    const int free = contentsRect().width() - 2 * margin() - fm.horizontalAdvance(waiting);
    setText(waiting + fm.elidedText(folder, Qt::ElideMiddle, std::max(free, 0)));
    raise();
    show();
}

} // namespace tarvokia
