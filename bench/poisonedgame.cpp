// SPDX-License-Identifier: GPL-3.0-or-later
// The game with its hero poisoned from the start, for scripts/bench: the
// real window on the real clock, its pictures beside the program, as the
// game would be after a fight with a poisonous monster. The poison tick
// takes 2 hit points every 9 seconds, and the status panel shows each.
#include "ui/icon.h"
#include "ui/main1.h"

#include <QApplication>
#include <QPointer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setWindowIcon(tarvokia::gameIcon());
    QPointer<tarvokia::Main1> main1 = new tarvokia::Main1(true);
    main1->game().vars.poison = 1;
    main1->show();
    const int rc = QApplication::exec();
    delete main1.data();
    return rc;
}
