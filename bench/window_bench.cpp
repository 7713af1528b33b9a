// SPDX-License-Identifier: GPL-3.0-or-later
// What the window costs per event: bringing the widgets in line when nothing
// changed, and whole ticks of the fast timers through the window, each with
// its handler and the widgets brought in line after it.
#include "play/controls.h"
#include "support/headless_qt.h"
#include "ui/main1.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace tarvokia {
namespace {

// The real window, shown offscreen, after its first ticks.
struct Window {
    Window() {
        main.show();
        QApplication::processEvents();
        for (int n : {1, 4, 5})
            main.tick(n);
        main.showScreen();
    }
    Main1 main{true};
};

void ShowScreenWhenNothingChanged(benchmark::State& state) {
    Window w;
    for (auto _ : state)
        w.main.showScreen();
}
BENCHMARK(ShowScreenWhenNothingChanged);

void TickThroughTheWindow(benchmark::State& state) {
    Window w;
    const int timer = static_cast<int>(state.range(0));
    w.main.holdClock();
    for (auto _ : state)
        w.main.tick(timer);
}
// Every timer of the wiring table, at rest on the world view.
BENCHMARK(TickThroughTheWindow)->DenseRange(1, static_cast<int>(timers.size()));

} // namespace
} // namespace tarvokia

int main(int argc, char** argv) {
    tarvokia::test::prepareHeadlessQt();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
