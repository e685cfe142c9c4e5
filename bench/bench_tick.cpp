// One running tick of the main window, offscreen: advance the clock, recompute every position,
// redraw the orbit view and, every tenth tick, the information panel. Reported per tick: the
// median and the 90th percentile in milliseconds, with the seed data only, with the prepared
// catalogue (about 390 asteroids and comets) and with 2,000 catalogue bodies, all in one run.
// The frame budget at 30 ticks per second is 33 ms; targets for BM_TickAndPaint at 1600 x 1000:
// median at most 16 ms with the prepared catalogue and 33 ms with 2,000 bodies.
#include "app/main_window.hpp"
#include "app/simulation_view.hpp"
#include "catalogue.hpp"
#include "database/database.hpp"
#include "support/catalog_fill.hpp"
#include "support/require.hpp"
#include "support/temp_root.hpp"

#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

// Argument of the benchmarks: this many synthetic catalogue bodies added to the seed data, or
// PREPARED for the prepared database the build places.
constexpr int PREPARED = -1;

struct Fixture {
    explicit Fixture(int extra_bodies, const char* centre) {
        if (extra_bodies == PREPARED) {
            catalogue::build_prepared_database(std::string(ASTRALDA_SOURCE_DIR) + "/data/catalogue",
                                               db::get_db_path());
        } else if (extra_bodies > 0) {
            testing_support::fill_catalog(root.db_path(), extra_bodies);
        }
        window = std::make_unique<MainWindow>();
        require<QTimer>(*window, "timer")->stop();
        // Not maximised: the offscreen screen is smaller than the size measured.
        window->setWindowState(Qt::WindowNoState);
        window->resize(1600, 1000);
        window->show();
        QApplication::processEvents();
        require<QComboBox>(*window, "cb_center")->setCurrentText(centre);
        require<QComboBox>(*window, "cb_speed")->setCurrentIndex(4); // one simulated day per second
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
    state.counters["window_w"] = w.width();
    state.counters["window_h"] = w.height();
    auto* view = require<SimulationView>(w, "view");
    state.counters["items"] = static_cast<double>(view->scene()->items().size());
    state.counters["layer_paints"] = view->layer_paints();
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
    ->ArgName("catalogue")
    ->Arg(0)
    ->Arg(PREPARED)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Tick, mars_centre_with_panel, "Marte")
    ->ArgName("catalogue")
    ->Arg(0)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_TickAndPaint, sun_centre, "Sol")
    ->ArgName("catalogue")
    ->Arg(0)
    ->Arg(PREPARED)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
// With the Earth as centre the Sun moves in the frame on every tick: the orbit layer is painted
// anew each time.
BENCHMARK_CAPTURE(BM_TickAndPaint, earth_centre, "Tierra")
    ->ArgName("catalogue")
    ->Arg(PREPARED)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace
