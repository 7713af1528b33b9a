// SPDX-License-Identifier: GPL-3.0-or-later
#include "storm/runner.h"

#include "items/items.h"
#include "play/controls.h"
#include "play/startup.h"
#include "play/statustick.h"
#include "storm/checks.h"
#include "storm/differential.h"
#include "storm/events.h"
#include "support/scripted_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tarvokia {
namespace {

namespace fs = std::filesystem;

// A scratch folder under /tmp that is removed again.
class Scratch {
  public:
    Scratch() {
        std::string name = (fs::temp_directory_path() / "tarvokia-storm-XXXXXX").string();
        if (!::mkdtemp(name.data()))
            throw std::runtime_error("no scratch folder");
        path = name;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

TEST(Storm, RulesHoldThroughARandomEventStorm) {
    Scratch scratch;
    storm::Options o;
    o.seed = 20240611;
    o.events = 200000;
    o.folder = scratch.path;
    o = storm::fromEnvironment(o);

    const storm::Result r = storm::run(o);
    ASSERT_TRUE(r.ok) << r.failure;
    EXPECT_EQ(r.events, o.events);

    if (o.events < 200000)
        return;
    // A storm that never reached a state proves nothing about it.
    for (const std::string& name : storm::eventNames())
        EXPECT_GT(r.counts.contains(name) ? r.counts.at(name) : 0, 0) << name << " never ran";
    for (const char* state :
         {"battles", "victories", "flights", "defeats", "screen changes",
          "steps refused at the edge", "saves", "saves of a name cut short", "loads",
          "loads of the last save", "loads of damaged files", "loads with no saved game",
          "status ticks at the top level", "victories with gold at the top"})
        EXPECT_GT(r.reached.contains(state) ? r.reached.at(state) : 0, 0)
            << "the storm never got to " << state;
}

// The sleeping timers make the same game as free-running ones, step by step.
TEST(Differential, SleepingTimersGiveTheSameGameAsFreeRunningOnes) {
    Scratch scratch;
    storm::DifferentialOptions o;
    o.seed = 20261223;
    o.events = 300000;
    o.folder = scratch.path;
    o = storm::differentialFromEnvironment(o);

    const storm::DifferentialResult r = storm::runDifferential(o);
    ASSERT_TRUE(r.ok) << r.failure;
    EXPECT_EQ(r.events, o.events);
    EXPECT_GT(r.pictureChanges, 0);
    EXPECT_GT(r.picturesNoticed, 0) << "the picture watches told of no change";
    // It proves something only if the sleeping game did sleep.
    EXPECT_LT(r.sleepingWakeups * 2, r.freeWakeups)
        << r.sleepingWakeups << " wake-ups sleeping, " << r.freeWakeups << " free-running";
    EXPECT_GT(r.settledAhead, 0u) << "the sleeping game never settled a timer by looking ahead";
    std::cout << "differential: " << r.events << " events over " << r.milliseconds
              << " ms of game time; ticks " << r.freeTicks << " free-running, " << r.sleepingTicks
              << " sleeping; wake-ups " << r.freeWakeups << " and " << r.sleepingWakeups << "; "
              << r.settledAhead << " timers settled looking ahead\n";
}

// Every control of the wiring table is an event of the storm, and every
// event of the storm but the damaged files clicks a control or ticks a timer.
TEST(StormEvents, CoverTheWiringTable) {
    std::set<std::string> named;
    for (const storm::EvInfo& e : storm::events) {
        if (!e.control)
            continue;
        EXPECT_TRUE(named.insert(e.control).second) << e.control << " twice";
        bool known = control(e.control) != nullptr;
        for (const TimerRow& t : timers)
            known = known || std::string(t.name) == e.control;
        EXPECT_TRUE(known) << e.name << " names no row of the table";
    }
    for (const ControlRow& c : controls)
        EXPECT_TRUE(named.count(c.name)) << c.name << " is never clicked by the storm";
    for (const TimerRow& t : timers)
        EXPECT_TRUE(named.count(t.name)) << t.name << " never ticks in the storm";
}

// The checks that others call on a game of their own catch a broken one.
TEST(StormChecks, CatchAGameThatBreaksAnInvariant) {
    test::ScriptedHost host;
    Game g(host);
    Main1_Load(g);
    Timer1_Timer(g);
    Timer5_Timer(g);
    EXPECT_NO_THROW(storm::checkGame(g));
    EXPECT_NO_THROW(storm::checkItemCounts(g));
    const storm::Snapshot before = storm::Snapshot::of(g);
    Timer1_Timer(g);
    EXPECT_NO_THROW(storm::checkStatusTick(before, g));

    struct Break {
        const char* what;
        void (*apply)(Game&);
    };
    const Break breaks[] = {
        {"off the world", [](Game& x) { x.vars.mapy = 9; }},
        {"sprite between places", [](Game& x) { x.screen.Picture1.top += 1; }},
        {"battle panel without its timers", [](Game& x) { x.screen.Frame4 = true; }},
        {"walkframe empty", [](Game& x) { x.vars.walkframe.clear(); }},
        {"a timer's interval", [](Game& x) { x.screen.Timer3.interval = 6; }},
    };
    for (const Break& b : breaks) {
        test::ScriptedHost h;
        Game broken(h);
        Main1_Load(broken);
        b.apply(broken);
        EXPECT_THROW(storm::checkGame(broken), storm::Broken) << b.what;
    }

    g.player.hp = 5;
    EXPECT_THROW(storm::checkStatusTick(before, g), storm::Broken) << "Label5 shows the old hp";
    g.items.herb = 7;
    EXPECT_THROW(storm::checkItemCounts(g), storm::Broken);

    // An empty variable and 0 are different states.
    const storm::Snapshot now = storm::Snapshot::of(g);
    g.vars.poison = 0;
    EXPECT_EQ(storm::gameDiff(now, storm::Snapshot::of(g)), "poison");
}

// The comparison of two screens goes over every row of the wiring table and
// names the one that differs: each change to one field is told by its row.
TEST(Checks, EveryRowOfTheWiringTableIsComparedByItsName) {
    test::ScriptedHost host;
    Game g(host);
    Main1_Load(g);
    const Screen base = g.screen;
    EXPECT_EQ(storm::screenDiff(base, base), "");

    std::vector<std::pair<std::string, std::function<void(Screen&)>>> changes;
    changes.reserve(64);
    for (const PictureRow& r : pictureBoxes)
        changes.emplace_back(r.name, [f = r.field](Screen& s) { ++(s.*f).load; });
    for (const SpriteRow& r : sprites) {
        changes.emplace_back(r.name, [f = r.field](Screen& s) { ++(s.*f).picture.load; });
        changes.emplace_back(std::string(r.name) + " place",
                             [f = r.field](Screen& s) { (s.*f).top += 420; });
    }
    for (const PanelRow& r : panels)
        changes.emplace_back(r.name, [f = r.shown](Screen& s) { s.*f = !(s.*f); });
    for (const ControlRow& c : controls)
        if (c.enabled)
            changes.emplace_back(c.name, [f = c.enabled](Screen& s) { s.*f = !(s.*f); });
    for (const LabelRow& r : labels)
        changes.emplace_back(r.name, [f = r.field](Screen& s) { s.*f += "0"; });
    for (const TextRow& r : textBoxes) {
        // The same text written again is a change too: it overwrites what
        // the player typed.
        changes.emplace_back(r.name, [f = r.field](Screen& s) { (s.*f).write((s.*f).text); });
        changes.emplace_back(r.name, [f = r.field](Screen& s) { (s.*f).text += "0"; });
    }
    for (const TimerRow& r : timers) {
        changes.emplace_back(r.name, [f = r.field](Screen& s) { ++(s.*f).interval; });
        changes.emplace_back(r.name,
                             [f = r.field](Screen& s) { (s.*f).running = !(s.*f).running; });
    }

    for (const auto& [name, change] : changes) {
        Screen changed = base;
        change(changed);
        EXPECT_EQ(storm::screenDiff(base, changed), name);
        EXPECT_EQ(storm::screenDiff(changed, base), name);
    }
}

} // namespace
} // namespace tarvokia
