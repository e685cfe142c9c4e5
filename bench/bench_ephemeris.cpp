// One snapshot of the precise theories: the Sun (the Earth, reversed), the Moon and the eight
// planets at one TT instant; and the same with velocities (the orbit view's osculating lines);
// and the model's own snapshot (SolarSystem::state_at) of the seeded database, every body.
#include "astro/ephemeris.hpp"
#include "simulation/solar_system.hpp"
#include "store/model_store.hpp"
#include "support/temp_root.hpp"

#include <benchmark/benchmark.h>

namespace {

constexpr astro::Planet PLANETS[] = {
    astro::Planet::Mercury, astro::Planet::Venus,  astro::Planet::Earth,  astro::Planet::Mars,
    astro::Planet::Jupiter, astro::Planet::Saturn, astro::Planet::Uranus, astro::Planet::Neptune,
};

void BM_PreciseSnapshot(benchmark::State& state) {
    double tt = 2460676.5;
    for (auto _ : state) {
        for (const astro::Planet p : PLANETS) {
            benchmark::DoNotOptimize(astro::planet_position_au(p, tt));
        }
        benchmark::DoNotOptimize(astro::moon_position_au(tt));
        tt += 0.37; // a new instant each time: nothing cached helps
    }
}
BENCHMARK(BM_PreciseSnapshot)->Unit(benchmark::kMicrosecond);

void BM_PreciseSnapshotWithVelocities(benchmark::State& state) {
    double tt = 2460676.5;
    for (auto _ : state) {
        for (const astro::Planet p : PLANETS) {
            benchmark::DoNotOptimize(astro::planet_state(p, tt));
        }
        benchmark::DoNotOptimize(astro::moon_state(tt));
        tt += 0.37;
    }
}
BENCHMARK(BM_PreciseSnapshotWithVelocities)->Unit(benchmark::kMicrosecond);

void BM_ModelSnapshot(benchmark::State& state) {
    testing_support::SeededDb fixture;
    const sim::SolarSystem model = store::load_model();
    const bool with_velocities = state.range(0) != 0;
    double tt = 2460676.5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(model.state_at(tt, with_velocities));
        tt += 0.37;
    }
    state.counters["bodies"] = static_cast<double>(model.bodies().size());
}
BENCHMARK(BM_ModelSnapshot)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
