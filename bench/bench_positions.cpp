// Position update of the model against the bare 15-step Kepler solve it is built on.
#include "astro/angles.hpp"
#include "simulation/solar_system.hpp"
#include "support/catalog_fill.hpp"
#include "support/temp_root.hpp"

#include <benchmark/benchmark.h>

namespace {

void BM_KeplerSolve(benchmark::State& state) {
    double M = 0.3;
    for (auto _ : state) {
        benchmark::DoNotOptimize(astro::solve_kepler(M, 0.2));
        M += 1e-9;
    }
}
BENCHMARK(BM_KeplerSolve);

void BM_UpdatePositions(benchmark::State& state) {
    testing_support::SeededDb fixture;
    const int extra = static_cast<int>(state.range(0));
    if (extra > 0) {
        testing_support::fill_catalog(fixture.db_path(), extra);
    }
    sim::SolarSystem model;
    double jd = 2460000.5;
    for (auto _ : state) {
        model.update_positions(jd);
        benchmark::DoNotOptimize(model.positions.data());
        jd += 1.0 / 30.0;
    }
    state.counters["bodies"] = static_cast<double>(model.bodies.size());
    state.counters["per_body_ns"] = benchmark::Counter(
        static_cast<double>(state.iterations() * model.bodies.size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UpdatePositions)->Arg(0)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
