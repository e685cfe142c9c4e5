// Loading the model from the database with a large imported catalogue, as the main window, the
// events and oppositions windows and the companion do on every start or reload; and the main
// window's start with that catalogue, up to its first painted frame.
#include "app/main_window.hpp"
#include "simulation/solar_system.hpp"
#include "store/model_store.hpp"
#include "support/catalog_fill.hpp"
#include "support/temp_root.hpp"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

void BM_LoadSystemOrbits(benchmark::State& state) {
    testing_support::SeededDb fixture;
    testing_support::fill_catalog(fixture.db_path(), static_cast<int>(state.range(0)));
    sim::SolarSystem model = store::load_model();
    for (auto _ : state) {
        store::reload_model(model);
        benchmark::DoNotOptimize(model.bodies().data());
    }
    state.counters["bodies"] = static_cast<double>(model.bodies().size());
}
BENCHMARK(BM_LoadSystemOrbits)->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Construction of the main window (database check, model load, first positions and scene) and its
// first paint, offscreen.
void BM_MainWindowFirstPaint(benchmark::State& state) {
    testing_support::SeededDb fixture;
    testing_support::fill_catalog(fixture.db_path(), static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto window = std::make_unique<MainWindow>();
        window->resize(1200, 800);
        QImage frame(window->size(), QImage::Format_RGB32);
        window->render(&frame);
        benchmark::DoNotOptimize(frame.bits());
        state.PauseTiming();
        window.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MainWindowFirstPaint)
    ->Arg(0)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The parts of that start: the window's construction alone, and one paint of a built window.
void BM_MainWindowConstruct(benchmark::State& state) {
    testing_support::SeededDb fixture;
    testing_support::fill_catalog(fixture.db_path(), static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto window = std::make_unique<MainWindow>();
        benchmark::DoNotOptimize(window.get());
        state.PauseTiming();
        window.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MainWindowConstruct)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MainWindowPaint(benchmark::State& state) {
    testing_support::SeededDb fixture;
    testing_support::fill_catalog(fixture.db_path(), static_cast<int>(state.range(0)));
    auto window = std::make_unique<MainWindow>();
    window->resize(1200, 800);
    QImage frame(window->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        window->render(&frame);
        benchmark::DoNotOptimize(frame.bits());
    }
}
BENCHMARK(BM_MainWindowPaint)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
