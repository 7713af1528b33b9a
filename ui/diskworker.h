// SPDX-License-Identifier: GPL-3.0-or-later
// The one thread of the game's own that does the window's file work: the
// save and the load, the picture reads, the looks at the pictures' files
// and the start-up's search for the program's folder. It does one job at a
// time, in the order they were given, so the window's thread never waits
// on the disk and the jobs never meet.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tarvokia {

class DiskWorker {
  public:
    // A job given to the worker; `done` once it has run.
    struct Job {
        std::function<void()> work;
        std::atomic<bool> done{false};
    };
    using Ticket = std::shared_ptr<Job>;

    // `finished` is called on the worker's thread after each job, so that
    // whoever waits hears of it; it must not wait itself.
    explicit DiskWorker(std::function<void()> finished);
    // The jobs not yet begun are dropped. A job that is under way (one that
    // hangs on a file system that does not answer) is left to end on its
    // own: nobody waits for it, and what it uses it must own.
    ~DiskWorker();
    DiskWorker(const DiskWorker&) = delete;
    DiskWorker& operator=(const DiskWorker&) = delete;

    Ticket post(std::function<void()> work);
    // Waits at most `most` for the job to be done; whether it is.
    bool waitFor(const Ticket& t, std::chrono::microseconds most);

    std::thread::id thread() const { return thread_.get_id(); }

    // How many workers were left with a job under way: a program that ends
    // while one is must not wait for it on its way out.
    static int leftHanging();

  private:
    struct State {
        std::mutex m;
        std::condition_variable work; // a job came, or the worker is to end
        std::condition_variable done; // a job is done
        std::deque<Ticket> queue;
        bool running = false;
        bool stop = false;
        std::function<void()> finished;
    };
    static void run(const std::shared_ptr<State>& s);

    std::shared_ptr<State> state_;
    std::thread thread_;
};

} // namespace tarvokia
