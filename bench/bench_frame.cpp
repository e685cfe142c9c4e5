// The main window with large catalogues, offscreen at 1600 x 1000 (software raster): the first
// frame (the window built from the database, shown and painted), the running clock at its fastest
// speed (one tick and its paint at a time, and the window's own timer over a few seconds), and
// every minor orbit drawn at once. The catalogues are synthetic
// (support/catalog_fill.hpp: plausible asteroid orbits from a fixed seed), written into a fresh
// database before the timing starts. Reported as medians; the running clock also as the GUI
// thread's CPU time per frame, which a machine busy with other work does not inflate.
// Targets: first frame at most 1 s with 20,000 catalogue bodies and 3 s with 100,000; the running
// clock at least 30 frames a second with 20,000 bodies and 15 with 100,000 (BM_LiveClock, and
// BM_RunningClock's frames_per_s for what a frame costs); the painted frame with 2,000 bodies at
// most ten times the frame with the seed data alone. The seed data's frame (catalogue 0) in the
// same run is the yardstick on a machine shared with other work.
#include "app/main_window.hpp"
#include "app/simulation_view.hpp"
#include "support/catalog_fill.hpp"
#include "support/require.hpp"
#include "support/temp_root.hpp"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// CPU time of the calling thread, in ms: what a frame costs the GUI thread whatever else the
// machine runs (the catalogue's positions are computed on every core, this thread taking a share).
double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

void show_at_size(MainWindow& w) {
    // Not maximised: the offscreen screen is smaller than the size measured.
    w.setWindowState(Qt::WindowNoState);
    w.resize(1600, 1000);
    w.show();
}

void put_median(benchmark::State& state, std::vector<double> ms, const char* name) {
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        state.counters[name] = ms[ms.size() / 2];
    }
}

// From an empty window to the orbit view's first painted frame: the model read from the
// database, positioned and drawn.
void BM_FirstFrame(benchmark::State& state) {
    testing_support::SeededDb root;
    testing_support::fill_catalog(root.db_path(), static_cast<int>(state.range(0)));
    std::vector<double> ms;
    std::size_t bodies = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto w = std::make_unique<MainWindow>();
        PaintCounter counter;
        auto* view = require<SimulationView>(*w, "view");
        view->viewport()->installEventFilter(&counter);
        show_at_size(*w);
        while (counter.paints == 0) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        ms.push_back(ms_since(t0));
        bodies = w->sim.bodies().size();
        state.PauseTiming();
        w.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    put_median(state, ms, "median_ms");
    state.counters["bodies"] = static_cast<double>(bodies);
}
BENCHMARK(BM_FirstFrame)
    ->ArgName("catalogue")
    ->Arg(20000)
    ->Arg(100000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Every minor body's orbit shown (the view's option, off in the window): the first paint, which
// shows the planets' orbits and the first slice of the faint ones, and the paints until the layer
// holds them all.
void BM_AllMinorOrbits(benchmark::State& state) {
    testing_support::SeededDb root;
    testing_support::fill_catalog(root.db_path(), static_cast<int>(state.range(0)));
    MainWindow w;
    require<QTimer>(w, "timer")->stop();
    show_at_size(w);
    QApplication::processEvents();
    auto* view = require<SimulationView>(w, "view");
    view->show_minor_orbits = true;
    std::vector<double> first_ms;
    std::vector<double> whole_ms;
    std::vector<double> frames;
    for (auto _ : state) {
        view->drop_caches();
        const auto t0 = Clock::now();
        view->update_simulation();
        view->viewport()->repaint();
        first_ms.push_back(ms_since(t0));
        int paints = 1;
        while (!view->layer_complete()) {
            view->viewport()->repaint();
            ++paints;
        }
        whole_ms.push_back(ms_since(t0));
        frames.push_back(paints);
    }
    put_median(state, first_ms, "first_paint_ms");
    put_median(state, whole_ms, "whole_layer_ms");
    put_median(state, frames, "paints");
}
BENCHMARK(BM_AllMinorOrbits)
    ->ArgName("catalogue")
    ->Arg(20000)
    ->Arg(100000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The running clock at its fastest speed, centred on the Sun: one tick and the paint that follows,
// as the timer and the event loop run them. frames_per_s is 1000 over the median.
void BM_RunningClock(benchmark::State& state) {
    testing_support::SeededDb root;
    if (state.range(0) > 0) {
        testing_support::fill_catalog(root.db_path(), static_cast<int>(state.range(0)));
    }
    MainWindow w;
    require<QTimer>(w, "timer")->stop();
    show_at_size(w);
    QApplication::processEvents();
    auto* speed = require<QComboBox>(w, "cb_speed");
    speed->setCurrentIndex(speed->count() - 1);
    std::vector<double> ms;
    std::vector<double> cpu_ms;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const double c0 = thread_cpu_ms();
        w.tick();
        QApplication::processEvents();
        ms.push_back(ms_since(t0));
        cpu_ms.push_back(thread_cpu_ms() - c0);
    }
    put_median(state, ms, "median_ms");
    put_median(state, cpu_ms, "median_gui_cpu_ms");
    std::sort(ms.begin(), ms.end());
    state.counters["frames_per_s"] = 1000.0 / ms[ms.size() / 2];
    state.counters["bodies"] = static_cast<double>(w.sim.bodies().size());
    state.counters["layer_paints"] = require<SimulationView>(w, "view")->layer_paints();
}
BENCHMARK(BM_RunningClock)
    ->ArgName("catalogue")
    ->Arg(0)
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(100000)
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

// Paints of a widget that show a new instant of the model, with when each came.
class FrameClock : public QObject {
public:
    explicit FrameClock(const sim::SolarSystem& model) : model_(model) {}
    std::vector<Clock::time_point> frames;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && model_.positions_jd() != shown_jd_) {
            shown_jd_ = model_.positions_jd();
            frames.push_back(Clock::now());
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const sim::SolarSystem& model_;
    double shown_jd_ = 0.0;
};

// The running clock at its fastest speed as a user sees it: the window's own timer and event loop
// for three seconds, counting the frames painted at a new instant. frames_per_s is their number
// over the time; longest_gap_ms the longest wait between two of them. The timer fires 30 times a
// second, so 30 frames a second is every tick drawn.
void BM_LiveClock(benchmark::State& state) {
    constexpr int SECONDS = 3;
    testing_support::SeededDb root;
    if (state.range(0) > 0) {
        testing_support::fill_catalog(root.db_path(), static_cast<int>(state.range(0)));
    }
    MainWindow w;
    show_at_size(w);
    QApplication::processEvents();
    auto* speed = require<QComboBox>(w, "cb_speed");
    speed->setCurrentIndex(speed->count() - 1);
    auto* view = require<SimulationView>(w, "view");
    FrameClock frames(w.sim);
    view->viewport()->installEventFilter(&frames);
    std::vector<double> rates;
    std::vector<double> gaps;
    for (auto _ : state) {
        frames.frames.clear();
        const auto t0 = Clock::now();
        QEventLoop loop;
        QTimer::singleShot(SECONDS * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const double elapsed_ms = ms_since(t0);
        rates.push_back(1000.0 * static_cast<double>(frames.frames.size()) / elapsed_ms);
        double gap = 0.0;
        for (std::size_t k = 1; k < frames.frames.size(); ++k) {
            gap = std::max(gap, std::chrono::duration<double, std::milli>(frames.frames[k] -
                                                                          frames.frames[k - 1])
                                    .count());
        }
        gaps.push_back(gap);
    }
    put_median(state, rates, "frames_per_s");
    put_median(state, gaps, "longest_gap_ms");
    state.counters["bodies"] = static_cast<double>(w.sim.bodies().size());
}
BENCHMARK(BM_LiveClock)
    ->ArgName("catalogue")
    ->Arg(0)
    ->Arg(20000)
    ->Arg(100000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace
