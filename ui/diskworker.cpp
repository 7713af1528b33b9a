// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/diskworker.h"

#include <utility>

namespace tarvokia {

namespace {
// Shared by all workers and changed from different threads, hence atomic. A destructor raises it
// and the worker's own thread lowers it when the late job ends.
std::atomic<int> hanging{0};
} // namespace

DiskWorker::DiskWorker(std::function<void()> finished) : state_(std::make_shared<State>()) {
    state_->finished = std::move(finished);
    // The thread holds its own share of the state and never touches the DiskWorker itself, so a
    // detached thread can finish its job after the object is gone.
    thread_ = std::thread([s = state_] { run(s); });
}

DiskWorker::~DiskWorker() {
    bool busy = false;
    {
        std::lock_guard<std::mutex> lock(state_->m);
        state_->stop = true;
        state_->queue.clear();
        state_->finished = nullptr;
        busy = state_->running;
        // Raised under the lock that run must retake after its job, so the matching decrement
        // cannot come first.
        if (busy)
            ++hanging;
    }
    state_->work.notify_all();
    if (busy) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

int DiskWorker::leftHanging() {
    return hanging.load();
}

DiskWorker::Ticket DiskWorker::post(std::function<void()> work) {
    auto t = std::make_shared<Job>();
    t->work = std::move(work);
    {
        std::lock_guard<std::mutex> lock(state_->m);
        state_->queue.push_back(t);
    }
    state_->work.notify_one();
    return t;
}

bool DiskWorker::waitFor(const Ticket& t, std::chrono::microseconds most) {
    std::unique_lock<std::mutex> lock(state_->m);
    return state_->done.wait_for(lock, most, [&] { return t->done.load(); });
}

void DiskWorker::run(const std::shared_ptr<State>& s) {
    std::unique_lock<std::mutex> lock(s->m);
    for (;;) {
        s->work.wait(lock, [&] { return s->stop || !s->queue.empty(); });
        if (s->stop)
            break;
        Ticket t = std::move(s->queue.front());
        s->queue.pop_front();
        s->running = true;
        // Unlocked for the job, so that post, waitFor and the destructor need not wait for the
        // disk.
        lock.unlock();
        t->work();
        t->work = nullptr; // what the job held goes with it, here
        lock.lock();
        s->running = false;
        t->done = true;
        s->done.notify_all();
        if (s->stop) {
            --hanging; // it was left to end on its own, and now it has
            break;
        }
        // Called with the lock held: a callback that calls post or waitFor on this worker would
        // deadlock.
        if (s->finished)
            s->finished();
    }
}

} // namespace tarvokia
