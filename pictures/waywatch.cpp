// SPDX-License-Identifier: GPL-3.0-or-later
// The watching of the pictures' ways: each step watched as its way asks,
// the notices drained and passed to the pictures whose way they concern,
// and the look once a second where no notice can come.
#include "pictures/picturefiles.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace tarvokia {

namespace {

// A change to a step on the way itself: moved, deleted, its permissions or
// its links changed. Each is set through a name whose every link is already
// resolved, so a link is watched as the link it is.
constexpr std::uint32_t stepChanges = IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;
// A name on the way that is missing from its folder: it may come.
constexpr std::uint32_t nameComes = IN_CREATE | IN_MOVED_TO;
// A change to a picture's file, through whichever of its names.
constexpr std::uint32_t fileChanges =
    IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// An entry of a folder, named, that is heard of there because its own
// watch cannot be set: its permissions, or another file in its place.
constexpr std::uint32_t namedChanges = IN_ATTRIB | nameComes | IN_MOVED_FROM | IN_DELETE;

// What the kernel is asked to tell of a step of the way.
std::uint32_t maskOf(const Way::Step& step) {
    switch (step.kind) {
    case Way::Step::File:
        return fileChanges;
    case Way::Step::Awaits:
        return nameComes;
    case Way::Step::Itself:
        break;
    }
    return stepChanges;
}

} // namespace

void PictureFiles::watch(const std::string& tail, Entry& e) {
    followTheProgram();
    const std::vector<int> before = std::move(e.watches);
    e.watches.clear();
    for (const int id : before)
        if (const auto w = watched_.find(id); w != watched_.end())
            w->second.uses.erase(tail);
    e.watched = false;
    e.stale = false;
    e.ends = false;
    e.remote = false;
    if (inotify_ < 0 || mounts_ < 0)
        return;
    ++walks_;
    const Way way = wayTo(e.path);
    e.ends = way.ends;
    e.dev = way.dev;
    e.ino = way.ino;
    bool all = true;
    for (const Way::Step& step : way.steps) {
        const int id = watchStep(step, tail);
        if (id == 0) {
            all = false;
            continue;
        }
        if (watched_.at(id).remote) {
            all = false;
            e.remote = true;
        }
        if (std::find(e.watches.begin(), e.watches.end(), id) == e.watches.end())
            e.watches.push_back(id);
    }
    e.watched = all;
    for (const int id : before)
        if (std::find(e.watches.begin(), e.watches.end(), id) == e.watches.end())
            tidy(id);
    for (const int id : e.watches)
        tidy(id);
    // A watch given up tells that it is gone: taken in now, with whatever
    // came with it for the others.
    if (drainWatches(&e))
        keepForOthers();
    std::set<std::string, std::less<>> steps;
    for (const auto& [id, w] : watched_)
        steps.insert(w.path);
    const std::lock_guard<std::mutex> held(stepsHeld_);
    steps_ = std::move(steps);
}

bool PictureFiles::onAWay(const std::vector<std::string>& mountPoints) const {
    const std::lock_guard<std::mutex> held(stepsHeld_);
    return std::any_of(mountPoints.begin(), mountPoints.end(),
                       [&](const std::string& m) { return steps_.contains(m); });
}

int PictureFiles::watchStep(const Way::Step& step, const std::string& tail) {
    // A mark where one can be had (and heard: with the notices gathered in
    // one place to poll).
    if (step.kind == Way::Step::Itself && marks_.fd() >= 0 && ready_ != inotify_) {
        const StepMarks::Marked m = marks_.mark(step.path);
        if (m.key)
            return use(markOf(*m.key), step.path, tail, stepChanges, {});
        if (m.error == EACCES || m.error == EPERM)
            return heardInFolder(step, tail);
    }
    // Added to what other pictures want of the same watch; what this one
    // no longer wants goes in `tidy`.
    const std::uint32_t mask = maskOf(step);
    const int wd =
        ::inotify_add_watch(inotify_, step.path.c_str(), mask | IN_DONT_FOLLOW | IN_MASK_ADD);
    if (wd >= 0)
        return use(wd, step.path, tail, mask, step.name);
    if ((errno == EACCES || errno == EPERM) && step.kind != Way::Step::Awaits)
        return heardInFolder(step, tail);
    return 0;
}

int PictureFiles::heardInFolder(const Way::Step& step, const std::string& tail) {
    const std::size_t slash = step.path.rfind('/');
    if (slash == std::string::npos || slash + 1 >= step.path.size())
        return 0; // the root has no folder to tell of it
    const std::string folder = slash == 0 ? std::string("/") : step.path.substr(0, slash);
    const std::string name = step.path.substr(slash + 1);
    const int wd =
        ::inotify_add_watch(inotify_, folder.c_str(), namedChanges | IN_DONT_FOLLOW | IN_MASK_ADD);
    if (wd < 0)
        return 0;
    return use(wd, folder, tail, namedChanges, name);
}

int PictureFiles::markOf(const std::string& key) {
    const auto [m, fresh] = markIds_.try_emplace(key, nextMark_);
    if (fresh) {
        --nextMark_;
        watched_[m->second].key = key;
    }
    return m->second;
}

int PictureFiles::use(int id, const std::string& path, const std::string& tail, std::uint32_t mask,
                      const std::string& name) {
    auto [w, fresh] = watched_.try_emplace(id);
    if (fresh || w->second.uses.empty())
        w->second.remote = givesNoNotice(path.c_str());
    w->second.path = path;
    if (id > 0)
        w->second.mask |= mask;
    Watch::Use& u = w->second.uses[tail];
    u.mask |= mask;
    if (!name.empty())
        u.names.insert(name);
    return id;
}

void PictureFiles::tidy(int id) {
    const auto w = watched_.find(id);
    if (w == watched_.end())
        return;
    std::uint32_t wanted = 0;
    for (const auto& [tail, use] : w->second.uses)
        wanted |= use.mask;
    if (id < 0) {
        // A mark asks the same of every step: it stays while it is wanted.
        if (wanted == 0) {
            marks_.unmark(w->second.path, w->second.key);
            markIds_.erase(w->second.key);
            watched_.erase(w);
        }
        return;
    }
    if (wanted == 0) {
        ::inotify_rm_watch(inotify_, id);
        watched_.erase(w);
        return;
    }
    if (wanted == w->second.mask)
        return;
    const int again =
        ::inotify_add_watch(inotify_, w->second.path.c_str(), wanted | IN_DONT_FOLLOW);
    if (again == id) {
        w->second.mask = wanted;
        return;
    }
    // The name leads elsewhere by now, and a notice of that is on its way:
    // what the name leads to keeps what it had.
    if (again >= 0) {
        if (const auto other = watched_.find(again); other == watched_.end())
            ::inotify_rm_watch(inotify_, again);
        else
            ::inotify_add_watch(inotify_, w->second.path.c_str(),
                                other->second.mask | IN_DONT_FOLLOW);
    }
}

bool PictureFiles::markUsers(int id, const Entry* own, bool walk) {
    bool others = false;
    const auto w = watched_.find(id);
    if (w == watched_.end())
        return false;
    for (const auto& [tail, use] : w->second.uses) {
        const auto e = entries_.find(tail);
        if (e == entries_.end())
            continue;
        (walk ? e->second.stale : e->second.written) = true;
        others = others || &e->second != own;
    }
    return others;
}

bool PictureFiles::allStale(const Entry* own) {
    bool others = false;
    for (auto& [tail, e] : entries_) {
        e.stale = true;
        others = others || &e != own;
    }
    return others;
}

bool PictureFiles::drain(const Entry* own) {
    std::array<pollfd, 3> fds{
        {{.fd = inotify_, .events = POLLIN, .revents = 0},
         {.fd = mountsByCaller_ ? -1 : mounts_, .events = POLLPRI, .revents = 0},
         {.fd = marks_.fd(), .events = POLLIN, .revents = 0}}};
    if (::poll(fds.data(), fds.size(), 0) <= 0)
        return false;
    bool others = false;
    if ((fds[1].revents & (POLLPRI | POLLERR)) != 0)
        others = mountsChanged();
    if ((fds[2].revents & POLLIN) != 0) {
        marks_.drain([&](std::optional<std::string_view> key) {
            if (!key) {
                others = allStale(own) || others; // notices lost
                return;
            }
            if (const auto m = markIds_.find(*key); m != markIds_.end())
                others = markUsers(m->second, own, true) || others;
        });
    }
    if ((fds[0].revents & POLLIN) != 0)
        others = drainWatches(own) || others;
    return others;
}

bool PictureFiles::drainWatches(const Entry* own) {
    bool others = false;
    alignas(inotify_event) std::array<char, 4096> buffer{};
    ssize_t n = 0;
    while ((n = ::read(inotify_, buffer.data(), buffer.size())) > 0) {
        for (ssize_t at = 0; at < n;) {
            inotify_event ev{};
            std::memcpy(&ev, buffer.data() + at, sizeof ev);
            const std::string_view name(buffer.data() + at + sizeof ev,
                                        ::strnlen(buffer.data() + at + sizeof ev, ev.len));
            at += static_cast<ssize_t>(sizeof ev + ev.len);
            if ((ev.mask & IN_Q_OVERFLOW) != 0) {
                others = allStale(own) || others; // notices lost
                continue;
            }
            const auto w = watched_.find(ev.wd);
            if (w == watched_.end())
                continue; // a watch given up, on what no picture needs
            if (ev.len > 0) {
                // An entry of a watched folder: only a name the way awaits,
                // or one whose own watch could not be set, concerns a
                // picture. Anything else about an entry on the way comes
                // through that entry's own watch.
                const bool wanted =
                    std::any_of(w->second.uses.begin(), w->second.uses.end(),
                                [&](const auto& u) { return u.second.names.contains(name); });
                if (wanted)
                    others = markUsers(ev.wd, own, true) || others;
                continue;
            }
            // The step or file itself changed, or its watch went with it. A
            // file written to is still where its way leads: read it again.
            // Anything else (its links, moved, deleted, its permissions)
            // may change the way.
            constexpr std::uint32_t writes = IN_MODIFY | IN_CLOSE_WRITE;
            const bool written = (ev.mask & ~writes) == 0;
            others = markUsers(ev.wd, own, !written) || others;
            if ((ev.mask & IN_IGNORED) != 0)
                watched_.erase(w);
        }
    }
    return others;
}

bool PictureFiles::anyDifferent() const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [](const auto& e) { return stampOf(e.second.path) != e.second.stamp; });
}

bool PictureFiles::takeNotices() {
    if (inotify_ < 0 || mounts_ < 0)
        return false;
    bool changed = drain();
    if (taken_ >= 0) {
        std::uint64_t count = 0;
        (void)!::read(taken_, &count, sizeof count);
    }
    changed = changed || pending_;
    pending_ = false;
    return changed;
}

bool PictureFiles::mountsChanged() {
    // A file system mounted anywhere may cover any step: every way is
    // walked again at its next look.
    allStale(nullptr);
    return anyDifferent();
}

bool PictureFiles::needsLooking() const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [](const auto& e) { return !e.second.watched; });
}

bool PictureFiles::lookAgain() {
    bool changed = false;
    for (auto& [tail, e] : entries_) {
        if (e.watched)
            continue;
        // A watch may be had by now, unless the way crosses a file system
        // that gives no notices: only a look at the file itself will do
        // there (a mount that changes that walks every way again), and a
        // file that is no longer what it was gets its way walked at its
        // next look.
        if (!e.remote)
            watch(tail, e);
        const FileStamp now = stampOf(e.path);
        if (now.error == 0 ? !e.ends || now.dev != e.dev || now.ino != e.ino
                           : now.error == ENOENT && e.ends)
            e.watched = false; // the walk and the file do not agree yet
        if (e.watched)
            e.stale = true; // it went unwatched since the last look: the next one reads it
        if (now != e.again) {
            changed = true;
            e.again = now; // told once; the next look reads it
        }
    }
    return changed;
}

} // namespace tarvokia
