// SPDX-License-Identifier: GPL-3.0-or-later
#include "storm/differential.h"

#include "core/clock.h"
#include "core/pictures.h"
#include "play/startup.h"
#include "storm/checks.h"
#include "storm/events.h"
#include "storm/files.h"
#include "storm/runner.h"
#include "support/scripted_host.h"
#include "support/sim_clock.h"

#include <array>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

namespace tarvokia::storm {

namespace fs = std::filesystem;

namespace {

// The picture files on the simulated disk: both games read the very same
// decoded images, so their screens compare picture for picture.
class Disk {
  public:
    Disk() {
        for (std::string_view t : pics::all)
            images_[std::string(t)] = fresh(std::string(t));
    }
    // The file is written anew (another picture), or removed, or put back.
    void change(Random& r) {
        const std::string tail(r.any(pics::all));
        if (r.chance(4) && !missing_.contains(tail))
            missing_.insert(tail);
        else {
            missing_.erase(tail);
            images_[tail] = fresh(tail);
        }
    }
    void serve(test::ScriptedHost& h) const {
        h.decoded = images_;
        h.missing = missing_;
    }

  private:
    std::shared_ptr<const Bitmap> fresh(const std::string& tail) {
        return std::make_shared<test::FakeBitmap>(tail + "#" + std::to_string(++version_));
    }
    std::map<std::string, std::shared_ptr<const Bitmap>> images_;
    std::set<std::string> missing_;
    std::uint64_t version_ = 0;
};

// One of the two games, with its host and its clock, as the window runs
// them: a tick that falls due while a dialog is open is dropped and changes
// nothing, and a dialog that closes wakes the timers.
struct Side {
    explicit Side(bool sleeps, std::uint64_t seed) : g(host), clock(make(sleeps)) {
        host.dice = Dice(seed);
        clock->onTime = [this](std::uint64_t t) { host.clock = 1000 + t; };
        host.onMessage = [this](const std::string&) { dialog(); };
        host.onPrompt = [this](const std::string&) { dialog(); };
    }

    std::unique_ptr<test::SimClock> make(bool sleeps) {
        auto tick = [this](int n) {
            fired.emplace_back(clock->now(), n);
            if (dialogs > 0)
                return false; // dropped: no rule runs in the middle of another
            const TickWitness before(g, host.calls);
            inTick = true;
            timer(n).handler(g);
            inTick = false;
            ++ticks;
            return before.changed(g, host.calls);
        };
        if (sleeps)
            return std::make_unique<test::SimClock>(g.screen, tick, test::SimClock::Sleeping{});
        return std::make_unique<test::SimClock>(g.screen, [tick](int n) { tick(n); });
    }

    // A message box or the prompt is open: the clock runs on for as long as
    // the player takes (a dialog opened by a tick holds the clock, as the
    // window's does), then the dialog closes and wakes the timers.
    void dialog() {
        if (inTick || dialogs > 0 || holdFor == 0)
            return;
        ++dialogs;
        const std::size_t from = fired.size();
        clock->advance(holdFor);
        --dialogs;
        // Asleep, a dropped tick settles its timer: each fires once at most.
        if (clock->clock().sleeps()) {
            std::array<int, 6> times{};
            for (std::size_t i = from; i < fired.size(); ++i)
                if (++times[static_cast<std::size_t>(fired[i].second - 1)] > 1)
                    throw Broken("Timer" + std::to_string(fired[i].second) +
                                 " ticked again and again asleep while a dialog was open");
        }
        clock->wake();
    }

    // An event from outside: the handler, then the clock takes note.
    void outside(Ev e) {
        send(g, e);
        clock->wake();
    }

    test::ScriptedHost host;
    Game g;
    std::unique_ptr<test::SimClock> clock;
    std::uint64_t ticks = 0;
    // Every tick the clock gave since the last look, dropped ones too: when
    // and which timer.
    std::vector<std::pair<std::uint64_t, int>> fired;
    std::uint64_t holdFor = 0; // how long the next dialogs stay open, in ms
    int dialogs = 0;
    bool inTick = false;
};

// Every tick of the sleeping game comes at a moment at which the same
// timer ticks running free: asleep, a timer never fires off its schedule.
void onSchedule(Side& free, Side& sleeping) {
    std::set<std::pair<std::uint64_t, int>> due(free.fired.begin(), free.fired.end());
    for (const auto& [t, n] : sleeping.fired)
        if (!due.contains({t, n}))
            throw Broken("Timer" + std::to_string(n) + " fired at " + std::to_string(t) +
                         " ms asleep, off its schedule");
    free.fired.clear();
    sleeping.fired.clear();
}

std::string compare(const Side& a, const Side& b) {
    if (!(a.g.player == b.g.player))
        return "player";
    if (!(a.g.items == b.g.items))
        return "items";
    if (!(a.g.monster == b.g.monster))
        return "monster";
    if (std::string v = firstDifference(a.g.vars, b.g.vars); !v.empty())
        return v;
    if (!(a.g.screen == b.g.screen))
        return screenDiff(a.g.screen, b.g.screen);
    if (a.g.loads != b.g.loads)
        return "the number of loads";
    if (a.host.messages != b.host.messages)
        return "the messages";
    if (a.host.prompts != b.host.prompts)
        return "the prompts";
    if (a.host.trace != b.host.trace)
        return "the draws and re-seeds";
    if (a.host.closes != b.host.closes)
        return "the closes";
    return {};
}

std::string answer(Random& r) {
    static const std::array<std::string, 8> names = {
        "", "a", "Yorl", "\u00e9t\u00e9", "\u52c7\u8005", "wwwwwwwwwwww", " ", "Q",
    };
    return r.any(names);
}

} // namespace

DifferentialResult runDifferential(const DifferentialOptions& o) {
    DifferentialResult res;
    const fs::path before = fs::current_path();
    fs::create_directories(o.folder);
    fs::current_path(o.folder);
    fs::remove("player.dat");
    fs::remove("items.dat");

    Random r(o.seed);
    Disk disk;
    auto free = std::make_unique<Side>(false, o.seed * 0x9e3779b97f4a7c15ULL + 1);
    auto sleeping = std::make_unique<Side>(true, o.seed * 0x9e3779b97f4a7c15ULL + 1);
    std::vector<std::string> recent;
    long long i = 0;
    std::string what = "start-up";
    try {
        // The start-up, and after the first status tick the window's message
        // that names the missing pictures, held open a while.
        for (Side* s : {free.get(), sleeping.get()}) {
            disk.serve(s->host);
            Main1_Load(s->g);
            s->clock->wake();
            s->clock->advance(2);
            s->holdFor = 30;
            s->host.message("Some pictures are missing");
        }
        auto check = [&] {
            onSchedule(*free, *sleeping);
            if (std::string d = compare(*free, *sleeping); !d.empty())
                throw Broken("the sleeping game differs from the free-running one in " + d);
            for (Side* s : {free.get(), sleeping.get()}) {
                s->host.messages.clear();
                s->host.prompts.clear();
                s->host.trace.clear();
                s->host.reads.clear();
            }
        };
        check();
        for (i = 0; i < o.events; ++i) {
            // The clock runs a while: mostly a few milliseconds between two
            // clicks, sometimes long enough for the poison tick.
            const long long wait = r.chance(200) ? r.uniform(1000, 12000) : r.uniform(0, 12);
            what = "the clock running " + std::to_string(wait) + " ms";
            for (long long ms = 0; ms < wait; ++ms) {
                free->clock->advance(1);
                sleeping->clock->advance(1);
                check();
            }

            // Now and then the player takes a while over a dialog.
            const std::uint64_t hold =
                r.chance(4) ? static_cast<std::uint64_t>(r.uniform(1, 40)) : 0;
            for (Side* s : {free.get(), sleeping.get()})
                s->holdFor = hold;

            Ev e = pick(r, free->g.screen, 4);
            if (timerOf(e) != 0 && r.chance(16)) {
                // A message of the window's own, not of the rules: the
                // save-slot dialog's, or the start-up one that names missing
                // pictures. No click follows it; only its closing wakes the
                // timers.
                what = "a message of the window's own held open " + std::to_string(hold) + " ms";
                const char* text = r.chance(2) ? "Slot - 1" : "Some pictures are missing";
                for (Side* s : {free.get(), sleeping.get()})
                    s->host.message(text);
            } else if (timerOf(e) != 0 && !r.chance(8)) {
                what = "the clock running on"; // ticks come from the clock alone
            } else if (timerOf(e) != 0) {
                what = "a picture file changed";
                disk.change(r);
                ++res.pictureChanges;
                for (Side* s : {free.get(), sleeping.get()}) {
                    disk.serve(s->host);
                    s->clock->wake();
                }
            } else if (e == Ev::DamageFiles) {
                what = info(e).name;
                damageFiles(r);
            } else {
                what = info(e).name;
                const std::string name = answer(r);
                for (Side* s : {free.get(), sleeping.get()}) {
                    s->host.answers = {name};
                    s->outside(e);
                }
                if (!free->host.messages.empty() || !free->host.prompts.empty())
                    what += ", its dialog held open " + std::to_string(hold) + " ms";
            }
            recent.push_back(what);
            if (recent.size() > 16)
                recent.erase(recent.begin());
            check();
            if (o.progressEvery > 0 && (i + 1) % o.progressEvery == 0)
                std::cerr << "differential: " << i + 1 << " events, " << free->ticks
                          << " ticks free-running, " << sleeping->ticks << " sleeping\n";
        }
        res.events = o.events;
    } catch (const Broken& b) {
        res.ok = false;
        res.events = i + 1;
        std::ostringstream m;
        m << "event " << i + 1 << " (" << what << ") of the differential run with seed " << o.seed
          << ": " << b.what() << "\n  the last events:";
        for (const std::string& w : recent)
            m << " " << w << ";";
        m << "\n  rerun with STORM_SEED=" << o.seed << " DIFFERENTIAL_EVENTS=" << i + 1 << "\n";
        res.failure = m.str();
    }
    res.milliseconds = free->clock->now();
    res.freeTicks = free->ticks;
    res.sleepingTicks = sleeping->ticks;
    res.freeWakeups = free->clock->wakeups();
    res.sleepingWakeups = sleeping->clock->wakeups();
    fs::current_path(before);
    return res;
}

DifferentialOptions differentialFromEnvironment(DifferentialOptions defaults) {
    countAndSeedFromEnvironment("DIFFERENTIAL_EVENTS", defaults.events, defaults.seed);
    return defaults;
}

} // namespace tarvokia::storm
