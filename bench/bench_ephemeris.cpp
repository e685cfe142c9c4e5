// One snapshot of the precise theories: the Sun (the Earth, reversed), the Moon and the eight
// planets at one TT instant; and the same with velocities (the orbit view's osculating lines).
#include "astro/ephemeris.hpp"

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

} // namespace
