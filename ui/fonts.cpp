#include "ui/fonts.h"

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
    return msSansSerif(8.0);
}

QFont itemsFont() {
    QFont f = msSansSerif(9.75);
    f.setBold(true);
    return f;
}

} // namespace tarvokia
