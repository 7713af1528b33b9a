// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/fonts.h"

#include <QFontInfo>
#include <QStringList>

namespace tarvokia {

namespace {

QFont msSansSerif(double points) {
    QFont f;
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                   QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                   QStringLiteral("Nimbus Sans"), QStringLiteral("Arial"),
                   QStringLiteral("Helvetica"), QStringLiteral("DejaVu Sans")});
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    return f;
}

} // namespace

QFont windowFont() {
    QFont f = msSansSerif(8.0);
    // The window's boxes were laid out for "MS Sans Serif"; the families that
    // stand in for it have wider letters at 8 points ("Gold" would not fit
    // its label), so a stand-in is set half a point smaller.
    const QString found = QFontInfo(f).family();
    if (!found.startsWith(QStringLiteral("MS Sans Serif")) &&
        !found.startsWith(QStringLiteral("Microsoft Sans Serif")))
        f.setPointSizeF(7.5);
    return f;
}

QFont itemsFont() {
    QFont f = msSansSerif(9.75);
    f.setBold(true);
    return f;
}

} // namespace tarvokia
