// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/readingorder.h"

#include <QWidget>

#include <algorithm>

namespace tarvokia {
namespace {

void collect(const QWidget& parent, std::vector<QWidget*>& into) {
    const QList<QWidget*> found = parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    std::vector<QWidget*> children(found.begin(), found.end());
    // Those that start at one place (the panels of the world view, one over
    // the other) keep the order they were made in.
    std::stable_sort(children.begin(), children.end(), [](const QWidget* a, const QWidget* b) {
        const QPoint pa = a->pos();
        const QPoint pb = b->pos();
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    for (QWidget* c : children) {
        if (c->isWindow())
            continue;
        if (c->focusPolicy() & Qt::TabFocus)
            into.push_back(c);
        else
            collect(*c, into);
    }
}

} // namespace

std::vector<QWidget*> readingOrder(const QWidget& root) {
    std::vector<QWidget*> order;
    collect(root, order);
    return order;
}

void tabInReadingOrder(QWidget& root) {
    const std::vector<QWidget*> order = readingOrder(root);
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

} // namespace tarvokia
