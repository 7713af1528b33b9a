// SPDX-License-Identifier: GPL-3.0-or-later
// A bare window of the game's size with the game's six timers, precise and
// at the game's intervals, whose ticks do nothing. At rest Timer1, Timer4,
// Timer5 and Timer6 run, as they would in the game; with --battle Timer2 and
// Timer3 run too; with --no-timers none is made, the floor of what a Qt
// window costs while nothing happens; with --label-every-9s none is made
// either, and one label changes its text every 9 seconds, as the status
// panel of a poisoned game must show 2 hit points fewer. scripts/bench sets
// the game beside them.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool battle = argc > 1 && std::strcmp(argv[1], "--battle") == 0;
    const bool label = argc > 1 && std::strcmp(argv[1], "--label-every-9s") == 0;
    const bool none = label || (argc > 1 && std::strcmp(argv[1], "--no-timers") == 0);

    QMainWindow window;
    window.setWindowTitle(label    ? QStringLiteral("bare window (a label every 9 s)")
                          : none   ? QStringLiteral("bare window (no timer)")
                          : battle ? QStringLiteral("bare window (battle)")
                                   : QStringLiteral("bare window"));
    window.menuBar()->addMenu("&File");
    auto* client = new QWidget;
    client->setFixedSize(450, 333); // 6750 x 4995 twips
    window.setCentralWidget(client);
    window.move(107, 120);

    struct Spec {
        int interval;
        bool running;
    };
    const std::array<Spec, 6> specs = {{
        {2, true},
        {10, battle},
        {5, battle},
        {1, true},
        {5, true},
        {9000, true},
    }};
    std::array<QTimer, 6> timers;
    for (std::size_t i = 0; i < timers.size(); ++i) {
        QTimer& t = timers[i];
        t.setTimerType(Qt::PreciseTimer);
        t.setInterval(specs[i].interval);
        QObject::connect(&t, &QTimer::timeout, [] {});
        if (specs[i].running && !none)
            t.start();
    }

    // The hit points of a poisoned hero, 2 fewer at each tick of a precise
    // timer of the poison tick's interval.
    QTimer poison;
    int points = 40;
    if (label) {
        auto* hp = new QLabel(QString::number(points), client);
        hp->setGeometry(400, 300, 40, 20);
        poison.setTimerType(Qt::PreciseTimer);
        poison.setInterval(9000);
        QObject::connect(&poison, &QTimer::timeout, hp, [&points, hp] {
            points -= 2;
            hp->setText(QString::number(points));
        });
        poison.start();
    }

    window.show();
    return QApplication::exec();
}
