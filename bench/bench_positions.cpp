// Position update of the model against the bare 15-step Kepler solve it is built on.
#include "astro/angles.hpp"
#include "simulation/solar_system.hpp"
#include "store/model_store.hpp"
#include "support/catalog_fill.hpp"
#include "support/temp_root.hpp"

#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

namespace {

// The bare 15-step Kepler solve for every body of the model, with each body's own mean anomaly
// and eccentricity at the instant: the baseline a position update is compared with.
void BM_KeplerSolvePerBody(benchmark::State& state) {
    testing_support::SeededDb fixture;
    const int extra = static_cast<int>(state.range(0));
    if (extra > 0) {
        testing_support::fill_catalog(fixture.db_path(), extra);
    }
    sim::SolarSystem model = store::load_model();
    const double jd = 2460000.5;
    std::vector<std::pair<double, double>> cases;
    for (const auto& el : model.elements()) {
        const double M = astro::deg2rad(astro::normalize_deg(el.M0_deg)) +
                         sim::mean_motion(el) * (jd - el.epoch_jd);
        cases.emplace_back(M, el.e);
    }
    double shift = 0.0;
    for (auto _ : state) {
        for (const auto& [M, e] : cases) {
            benchmark::DoNotOptimize(astro::solve_kepler(M + shift, e));
        }
        shift += 1e-6;
    }
    state.counters["per_body_ns"] =
        benchmark::Counter(static_cast<double>(state.iterations() * cases.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_KeplerSolvePerBody)->Arg(0)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_UpdatePositions(benchmark::State& state) {
    testing_support::SeededDb fixture;
    const int extra = static_cast<int>(state.range(0));
    if (extra > 0) {
        testing_support::fill_catalog(fixture.db_path(), extra);
    }
    sim::SolarSystem model = store::load_model();
    double jd = 2460000.5;
    for (auto _ : state) {
        model.update_positions(jd);
        benchmark::DoNotOptimize(model.positions().data());
        jd += 1.0 / 30.0;
    }
    state.counters["bodies"] = static_cast<double>(model.bodies().size());
    state.counters["per_body_ns"] =
        benchmark::Counter(static_cast<double>(state.iterations() * model.bodies().size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UpdatePositions)->Arg(0)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace
