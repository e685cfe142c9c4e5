// One running tick of the main window, offscreen: advance the clock, recompute every position,
// rebuild the whole orbit scene and, every tenth tick, the information panel. Reported per tick:
// the median and the 90th percentile in milliseconds, with the seed data and with 2,000 extra
// catalogue bodies. The frame budget at 30 ticks per second is 33 ms.
#include "app/main_window.hpp"
#include "app/simulation_view.hpp"
#include "support/catalog_fill.hpp"
#include "support/find_child.hpp"
#include "support/temp_root.hpp"

#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

struct Fixture {
    explicit Fixture(int extra_bodies, const char* centre) {
        if (extra_bodies > 0) {
            testing_support::fill_catalog(root.db_path(), extra_bodies);
        }
        window = std::make_unique<MainWindow>();
        child<QTimer>(*window, "timer")->stop();
        window->resize(1600, 1000);
        window->show();
        QApplication::processEvents();
        child<QComboBox>(*window, "cb_center")->setCurrentText(centre);
        child<QComboBox>(*window, "cb_speed")->setCurrentIndex(4); // one simulated day per second
    }
    testing_support::SeededDb root;
    std::unique_ptr<MainWindow> window;
};

void report(benchmark::State& state, std::vector<double>& ms, MainWindow& w) {
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
    }
    state.counters["bodies"] = static_cast<double>(w.sim.bodies.size());
    state.counters["items"] =
        static_cast<double>(child<SimulationView>(w, "view")->scene()->items().size());
}

// The tick alone, as the timer runs it.
void BM_Tick(benchmark::State& state, const char* centre) {
    Fixture f(static_cast<int>(state.range(0)), centre);
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        f.window->tick();
        const auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        // What the event loop does between two ticks (painting included), untimed here.
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    report(state, ms, *f.window);
}

// The tick followed by the event loop's work until the next one: painting the window.
void BM_TickAndPaint(benchmark::State& state, const char* centre) {
    Fixture f(static_cast<int>(state.range(0)), centre);
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        f.window->tick();
        QApplication::processEvents();
        const auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    report(state, ms, *f.window);
}

BENCHMARK_CAPTURE(BM_Tick, sun_centre, "Sol")
    ->Arg(0)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Tick, mars_centre_with_panel, "Marte")
    ->Arg(0)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_TickAndPaint, sun_centre, "Sol")
    ->Arg(0)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace
