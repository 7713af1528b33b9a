// SPDX-License-Identifier: GPL-3.0-or-later
// What the rules cost: one status tick, one whole battle from "fight now" to
// the victory, and turning the two saved records into bytes and back.
#include "battle/combat.h"
#include "battle/encounters.h"
#include "core/clock.h"
#include "persist/records.h"
#include "play/controls.h"
#include "play/startup.h"
#include "play/statustick.h"
#include "support/scripted_host.h"

#include <benchmark/benchmark.h>

namespace tarvokia {
namespace {

void StatusTick(benchmark::State& state) {
    test::ScriptedHost host;
    Game g(host);
    Main1_Load(g);
    g.player.name = "Hero";
    for (auto _ : state) {
        Timer1_Timer(g);
        benchmark::DoNotOptimize(g.screen.Label5.data());
    }
}
BENCHMARK(StatusTick);

// One tick of each timer of the wiring table, in a battle waiting for the
// hero, with the look that tells whether it changed anything: what the
// game clock pays for each tick before the timer settles.
void TickAndTellWhetherItChanged(benchmark::State& state) {
    test::ScriptedHost host;
    Game g(host);
    Main1_Load(g);
    host.draws = {0.0, 0.0, 0.0}; // Green Slime, the hero strikes first
    Command6_Click(g);
    const TimerRow& t = timer(static_cast<int>(state.range(0)));
    state.SetLabel(t.name);
    for (auto _ : state) {
        const TickWitness before(g, host.calls);
        t.handler(g);
        benchmark::DoNotOptimize(before.changed(g, host.calls));
    }
}
BENCHMARK(TickAndTellWhetherItChanged)->DenseRange(1, static_cast<int>(timers.size()));

// The hero cannot fall, so every battle ends in a victory. The monster's
// turns come from Timer3 and the panel is kept current by Timer2 and Timer4,
// as the window's timers would between the hero's clicks.
void BattleToVictory(benchmark::State& state) {
    test::ScriptedHost host;
    Game g(host);
    Main1_Load(g);
    const Player hero = g.player;
    long long rounds = 0;
    for (auto _ : state) {
        g.player = hero;
        g.player.hp = 32767;
        Command6_Click(g);
        while (g.screen.Frame4) {
            if (g.vars.turn == 1)
                Command7_Click(g);
            Timer2_Timer(g);
            Timer4_Timer(g);
            Timer3_Timer(g);
            Timer1_Timer(g);
            ++rounds;
        }
        host.messages.clear();
    }
    state.counters["rounds"] =
        benchmark::Counter(static_cast<double>(rounds), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BattleToVictory);

// The new-game hero with a name that fills the record.
Player savedHero() {
    test::ScriptedHost host;
    Game g(host);
    Main1_Load(g);
    g.player.name = "H\u00e9ro";
    return g.player;
}

void EncodePlayer(benchmark::State& state) {
    const Player p = savedHero();
    for (auto _ : state) {
        PlayerBytes b = encodePlayer(p);
        benchmark::DoNotOptimize(b.bytes.data());
    }
}
BENCHMARK(EncodePlayer);

void DecodePlayer(benchmark::State& state) {
    const std::string bytes = encodePlayer(savedHero()).bytes;
    for (auto _ : state) {
        std::optional<Player> p = decodePlayer(bytes);
        benchmark::DoNotOptimize(p->name.data());
    }
}
BENCHMARK(DecodePlayer);

void EncodeItems(benchmark::State& state) {
    const Items it{2, 1, 0, 1, 1, 0};
    for (auto _ : state) {
        std::string b = encodeItems(it);
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(EncodeItems);

void DecodeItems(benchmark::State& state) {
    const std::string bytes = encodeItems(Items{2, 1, 0, 1, 1, 0});
    for (auto _ : state) {
        std::optional<Items> it = decodeItems(bytes);
        benchmark::DoNotOptimize(it->herb);
    }
}
BENCHMARK(DecodeItems);

} // namespace
} // namespace tarvokia
