// SPDX-License-Identifier: GPL-3.0-or-later
#include "persist/folderlocks.h"

#include "persist/savetarget.h"
#include "posix/disk.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <thread>
#include <utility>

namespace tarvokia {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Another game, or anything else, may hold the save folder's lock; the
// game waits this long at most, then says so.
constexpr auto lockPatience = std::chrono::seconds(2);
const std::string folderBusy = "another program is using the saved game's folder";
const std::string cannotLock = "the saved game's folder cannot be locked: ";

} // namespace

Trouble FolderLocks::take(const std::vector<int>& folders) {
    std::vector<std::pair<FolderId, Fd>> open;
    for (int f : folders) {
        auto id = idOf(f);
        if (!id ||
            std::any_of(open.begin(), open.end(), [&](const auto& o) { return o.first == *id; }))
            continue;
        // A folder that could only be reached, not read, is opened to
        // be read here, which is what a lock needs; one open to be read
        // is locked as it is.
        const int flags = ::fcntl(f, F_GETFL);
        Fd d(flags >= 0 && (flags & O_PATH) == 0
                 ? ::fcntl(f, F_DUPFD_CLOEXEC, 0)
                 : ::openat(f, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!d.open())
            return cannotLock + reasonOf(errno);
        open.emplace_back(*id, std::move(d));
    }
    std::sort(open.begin(), open.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto until = SteadyClock::now() + lockPatience;
    for (auto& o : open) {
        auto pause = std::chrono::milliseconds(1);
        for (;;) {
            if (disk.lock(o.second.get(), LOCK_EX | LOCK_NB) == 0) {
                held_.push_back(std::move(o.second));
                break;
            }
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK && errno != EAGAIN) {
                const int err = errno;
                held_.clear();
                return cannotLock + reasonOf(err);
            }
            const auto now = SteadyClock::now();
            if (now >= until) {
                held_.clear();
                return folderBusy;
            }
            std::this_thread::sleep_for(std::min<SteadyClock::duration>(pause, until - now));
            pause = std::min(pause * 2, std::chrono::milliseconds(50));
        }
    }
    return std::nullopt;
}

} // namespace tarvokia
