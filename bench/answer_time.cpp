// SPDX-License-Identifier: GPL-3.0-or-later
// How soon the monster answers the hero's "Atack" in the real window on the
// real clock, the game sleeping before each click: the time from the click
// to the monster's blow, over many rounds of a battle that never ends (every
// blow misses). The monster strikes on the next tick of Timer3, so the
// answer should come within one Timer3 interval.
//
//   answer_time [--rounds N]   prints the median and the slowest answer, in
//                              ms, from the click and from the moment
//                              Timer3 fell due; exits 1 when the median
//                              answer takes longer than one interval
#include "core/clock.h"
#include "ui/main1.h"
#include "ui/qthost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Every roll comes out 1: the hero strikes first and every blow misses. No
// dialog opens; the battle's message is taken as read.
class QuietHost : public tarvokia::QtHost {
  public:
    using QtHost::QtHost;

  protected:
    void showMessage(const QString&) override {}
    QString askText(const QString&) override { return {}; }
    double nextDraw() override { return 0.0; }
};

// Lets the window run until pred holds or ms milliseconds have passed,
// sleeping between its events as the event loop does.
template <class Pred> bool waitFor(Pred pred, int ms) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int rounds = 200;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::atoi(argv[i + 1]);

    auto host = std::make_shared<QuietHost>();
    auto* w = new tarvokia::Main1(true, host);
    w->show();
    tarvokia::Game& g = w->game();
    auto* fightNow = w->findChild<QPushButton*>(QStringLiteral("Command6"));
    auto* atack = w->findChild<QPushButton*>(QStringLiteral("Command7"));
    fightNow->click();
    if (!waitFor([&] { return g.screen.Frame4 && g.screen.Command7; }, 2000)) {
        std::fprintf(stderr, "answer_time: the battle did not come up\n");
        return 2;
    }

    std::vector<double> answers; // from the click, ms
    std::vector<double> late;    // from the moment Timer3 fell due, ms
    for (int r = 0; r < rounds; ++r) {
        // The battle waits for the hero: the fast timers settle and the game
        // sleeps (until the poison tick's first tick, at the latest).
        const auto asleep = [&] {
            return !w->wakeTimer()->isActive() || w->wakeTimer()->remainingTime() > 100;
        };
        if (!waitFor(asleep, 2000)) {
            std::fprintf(stderr, "answer_time: the game does not come to rest in a battle\n");
            return 2;
        }
        QThread::msleep(static_cast<unsigned long>(1 + r % 7)); // any phase of the schedule
        QElapsedTimer t;
        t.start();
        atack->click();
        const std::uint64_t due = w->clock().due(3);
        if (!waitFor([&] { return g.vars.turn == 1; }, 1000)) {
            std::fprintf(stderr, "answer_time: the monster never answered\n");
            return 2;
        }
        answers.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        late.push_back(static_cast<double>(w->clockNanos()) / 1e6 - static_cast<double>(due));
    }
    std::sort(answers.begin(), answers.end());
    std::sort(late.begin(), late.end());
    const int interval = g.screen.Timer3.interval;
    std::printf("answer_time: %d answers to Atack: median %.2f ms, slowest %.2f ms after the "
                "click (Timer3 every %d ms); after Timer3 fell due: median %.2f ms, slowest "
                "%.2f ms\n",
                rounds, answers[answers.size() / 2], answers.back(), interval,
                late[late.size() / 2], late.back());
    delete w;
    // The blow comes on the first tick of Timer3 after the click: at most one
    // interval later, but for the moment the event loop takes to get there.
    return answers[answers.size() / 2] <= interval ? 0 : 1;
}
