// SPDX-License-Identifier: GPL-3.0-or-later
// How the window waits for the disk. Every job of the game's file work goes
// to the one worker (diskworker.h); a rule that needs what a job brings
// waits for it as it would for a call that blocks: no tick fires and no
// input reaches the rules, but the window goes on painting, moving and
// closing. After half a second the player is shown which folder the game
// waits for, and input is refused as under a message box.
#pragma once

#include "ui/diskworker.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QEventLoop;
class QObject;
class QTimer;

namespace tarvokia {

class DiskWait {
  public:
    // What the window is told of a wait; each may be empty.
    struct Told {
        // The game begins to wait for the disk, and its wait ends: no tick
        // may fire in between.
        std::function<void()> begins;
        std::function<void()> ends;
        // The disk has kept the game waiting half a second: the folder it
        // waits for; empty once the wait is over.
        std::function<void(const QString& folder)> showing;
    };

    DiskWait();
    ~DiskWait();
    DiskWait(const DiskWait&) = delete;
    DiskWait& operator=(const DiskWait&) = delete;

    void tell(Told t) { told_ = std::move(t); }

    // Gives the worker a job on `folder`, the folder the player is shown
    // while it is waited for. `arrived` runs on the window's thread once the
    // job is done, in the order the jobs were given.
    DiskWorker::Ticket post(const QString& folder, std::function<void()> work,
                            std::function<void()> arrived = {});
    // What runs on the window's thread once the last job given is done.
    void whenArrived(std::function<void()> arrived);
    // Waits for the job with the window going on; false when the game was
    // closed first.
    bool await(const DiskWorker::Ticket& t);
    // Waits at most `most` for the job without the event loop.
    bool waitFor(const DiskWorker::Ticket& t, std::chrono::microseconds most) {
        return worker_->waitFor(t, most);
    }
    // Hands the window's side of every job done so far what it brought.
    void settleDone();
    // Runs f from the event loop, once no rule waits for the disk.
    void later(std::function<void()> f);
    // Waits, with the window going on, until every job given so far is done
    // and what they brought has reached the game; false after `ms`.
    bool settle(int ms);

    // The game is over: a wait ends at once, and the rule that waited runs
    // to its end with nothing more to read, write or show.
    void gameClosed();
    // A new window, a new game.
    void newGame() { gameOver_ = false; }
    // True from the close of the game until the rule that waited has run
    // to its end.
    bool cutShort() const { return cutShort_; }

    bool waiting() const { return waiting_ > 0; }
    bool showsWaiting() const { return busyShown_; }
    bool idle() const { return inFlight_.empty(); }
    std::uint64_t jobs() const { return jobs_; }
    std::thread::id thread() const { return worker_->thread(); }

  private:
    class InputRefusal;
    struct InFlight {
        DiskWorker::Ticket ticket;
        QString folder;
        std::function<void()> arrived;
    };

    void jobFinished();
    void waitedHalfASecond();
    void waitOver();

    Told told_;
    std::unique_ptr<QObject> relay_; // where the worker's word arrives
    std::unique_ptr<DiskWorker> worker_;
    std::deque<InFlight> inFlight_;
    std::vector<QEventLoop*> loops_;
    int waiting_ = 0;
    bool cutShort_ = false;
    bool gameOver_ = false;
    bool busyShown_ = false;
    std::uint64_t jobs_ = 0;
    std::unique_ptr<QTimer> busyTimer_;
    std::unique_ptr<InputRefusal> refusal_;
    std::vector<std::function<void()>> afterWait_;
};

} // namespace tarvokia
