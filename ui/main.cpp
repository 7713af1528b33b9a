// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/icon.h"
#include "ui/main1.h"

#include <QApplication>
#include <QPointer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setWindowIcon(tarvokia::gameIcon());
    QApplication::setDesktopFileName(QStringLiteral("io.github.tarvokia.Tarvokia"));
    QPointer<tarvokia::Main1> main1 = new tarvokia::Main1(true);
    main1->show();
    const int rc = QApplication::exec();
    delete main1.data();
    return rc;
}
