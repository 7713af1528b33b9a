// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/waitingline.h"

#include <QFontMetrics>
#include <QPalette>

#include <algorithm>

namespace tarvokia {
namespace {

// Kept apart from the folder, so that tell can measure it and shorten only the folder.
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
    const QRect under = above_->geometry();
    // QRect::bottom() is the last row inside the rectangle: a panel at 10 that is 100 high has
    // bottom 109, and the strip starts at 110.
    const int top = under.bottom() + 1;
    int bottom = area->height();
    // The first control below, across the width of the panel above.
    for (const QWidget* c : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The line is itself a child of the area and would otherwise cut its own strip short; a
        // child that is a window has its place in screen coordinates.
        if (c == this || c->isWindow() || c->isHidden())
            continue;
        const QRect r = c->geometry();
        if (r.top() >= top && r.left() <= under.right() && r.right() >= under.left())
            bottom = std::min(bottom, r.top());
    }
    return {under.left(), top, under.width(), bottom - top};
}

void WaitingLine::tell(const QString& folder) {
    if (folder.isEmpty()) {
        hide();
        return;
    }
    const QString whole = waiting + folder;
    setToolTip(whole);
    setAccessibleName(whole);
    const QRect room = strip().adjusted(2, 0, -2, 0);
    const QFontMetrics fm(font());
    // Capped at the strip's height, so that a large font does not push the line over the controls
    // below.
    const int h = std::min(fm.height() + 2 * (margin() + frameWidth()), room.height());
    setGeometry(room.left(), room.top() + (room.height() - h) / 2, room.width(), h);
    // Needs the geometry set just above, since contentsRect follows the label's size. It already
    // leaves out the frame, but not the margin.
    const int free = contentsRect().width() - 2 * margin() - fm.horizontalAdvance(waiting);
    setText(waiting + fm.elidedText(folder, Qt::ElideMiddle, std::max(free, 0)));
    raise();
    show();
}

} // namespace tarvokia
