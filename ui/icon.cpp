// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/icon.h"

#include <QFile>
#include <QSize>
#include <QString>

namespace tarvokia {

QIcon gameIcon() {
    // Built into the game (packaging/) in the sizes of the desktop's icon
    // theme, which the build gives; a program without it gets no icon.
    QIcon icon;
    for (int size : {TARVOKIA_ICON_SIZES}) {
        const QString file = QStringLiteral(":/icons/tarvokia-%1.png").arg(size);
        if (QFile::exists(file))
            icon.addFile(file, QSize(size, size));
    }
    return icon;
}

} // namespace tarvokia
