// The local circumstances of every eclipse of one century (2001-2100) for one place: the
// contacts, maximum and horizon of each solar eclipse and the Moon's place at each contact of
// each lunar one. The global eclipses are found once, outside the timing.
#include "events/annual_events.hpp"
#include "events/local_eclipses.hpp"
#include "store/model_store.hpp"
#include "support/jd.hpp"
#include "support/temp_root.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_LocalCircumstancesOfACentury(benchmark::State& state) {
    testing_support::SeededDb fixture;
    const sim::SolarSystem model = store::load_model();
    const events::SkyEphemeris eph(model);
    const std::vector<events::Eclipse> eclipses = events::eclipses_between(
        model, testing_support::jd_of(2001, 1, 1), testing_support::jd_of(2101, 1, 1));
    astro::ObserverSite madrid;
    madrid.name = "Madrid";
    madrid.lat_deg = 40.4168;
    madrid.lon_deg = -3.7038;
    madrid.height_m = 650;
    int visible = 0;
    for (auto _ : state) {
        visible = 0;
        for (const events::Eclipse& e : eclipses) {
            if (e.solar && state.range(0) != 2) {
                const events::LocalSolarEclipse l = events::local_solar_eclipse(eph, e, madrid);
                visible += l.visible() ? 1 : 0;
                benchmark::DoNotOptimize(l);
            } else if (!e.solar && state.range(0) != 1) {
                const events::LocalLunarEclipse l = events::local_lunar_eclipse(eph, e, madrid);
                visible += l.visible() ? 1 : 0;
                benchmark::DoNotOptimize(l);
            }
        }
    }
    state.counters["eclipses"] = static_cast<double>(eclipses.size());
    state.counters["seen_from_madrid"] = visible;
}
// Argument 0: every eclipse; 1: the solar ones alone; 2: the lunar ones alone.
BENCHMARK(BM_LocalCircumstancesOfACentury)
    ->ArgName("only")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);

} // namespace
