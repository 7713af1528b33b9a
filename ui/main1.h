// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: the world view with the battle and items panels over it,
// the status panel, the direction pad, the test controls and the File menu
// (laid out in layout.cpp). Every click, menu command and timer tick runs
// its handler from the rules, then the screen binder brings the widgets in
// line with the game's screen data. The six timers run on the window's
// clock, which sleeps while no tick can change anything.
#pragma once

#include "core/clock.h"
#include "core/game.h"
#include "ui/qthost.h"
#include "ui/screenbinder.h"
#include "ui/startupreport.h"
#include "ui/waitingline.h"
#include "ui/windowclock.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class QLabel;
class QTimer;

namespace tarvokia {

class Form1;
class SpokenNames;

class Main1 : public QMainWindow {
    Q_OBJECT
  public:
    // Builds the window and runs its start-up. Without a host the window
    // makes its own, with real dialogs and the pictures beside the program.
    // The game's clock sleeps while no tick can change anything; a clock
    // that does not sleep runs every tick of the six timers, as plain
    // timers would, to hold the sleeping game up against.
    explicit Main1(bool sleeps, std::shared_ptr<QtHost> host = {});
    ~Main1() override;

    Game& game() { return *game_; }
    QtHost& host() { return *host_; }

    // The game clock of Timer1..Timer6.
    const GameClock& clock() const { return clock_->clock(); }
    // The one timer that wakes the window for the clock's next tick; it is
    // stopped while the clock sleeps.
    QTimer* wakeTimer() const { return clock_->wakeTimer(); }
    // One tick of Timer n, as the clock gives it: dropped while a dialog is
    // open.
    void tick(int n) { clock_->tick(n); }
    // Holds the clock: no tick comes but those a test gives with `tick`.
    void holdClock() { clock_->hold(); }
    // The game clock's time: nanoseconds since the window was made.
    qint64 clockNanos() const { return clock_->nanos(); }

    // Brings the widgets in line with the screen data, touching only what
    // changed since the last time.
    void showScreen();
    // Takes note of timers that the rules started or stopped, or gave a new
    // interval, outside a handler of the window's own.
    void retime() { clock_->retime(); }

    // The save-slot dialog, while it is open.
    Form1* form1() const;

    // A word for the player at start-up, such as why the game saves where
    // it does: shown once the window shows the game's values (after the
    // first status tick, as the missing pictures are), or at once when that
    // moment has passed.
    void tellAtStart(const QString& text) { report_->tell(text); }

    // The line that tells the player the game waits for the disk, while it
    // shows.
    QLabel* diskWait() const { return diskWait_; }

  protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    // Connects every control of the game's wiring table to its handler.
    void connectControls();

    template <class Handler> void run(Handler&& h);
    // Runs timer n's handler; whether the tick changed anything.
    bool runTick(int n);
    // Whether timer n's tick would change anything if it ran now, for the
    // clock's look ahead; a tick that cannot be looked at counts as one.
    bool probeTick(int n) const;
    // A click or a menu command has run: the widgets brought in line, and
    // every timer wakes.
    void outside();
    void openForm1();
    // The game waits for the disk, or its wait is over.
    void waitBegins();
    void waitEnds();
    void showWaiting(const QString& folder);
    // Pictures that start-up did not wait for have come: their boxes show
    // them.
    void picturesArrived();

    std::shared_ptr<QtHost> host_;
    std::unique_ptr<Game> game_;
    bool closed_ = false;
    // Closed while a rule waited for the disk: the window goes once that
    // rule has run to its end.
    bool deleteAfterWait_ = false;
    WaitingLine* diskWait_ = nullptr;
    WindowClock* clock_ = nullptr;
    StartupReport* report_ = nullptr;
    std::unique_ptr<ScreenBinder> binder_;
    std::unique_ptr<SpokenNames> spoken_;

    QPointer<Form1> form1_;
};

} // namespace tarvokia
