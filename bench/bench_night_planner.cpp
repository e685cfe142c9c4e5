// The night planner: one night's table at Madrid for the Sun, the Moon, the planets and a list of
// 50 objects (stars of the catalogue and catalogue bodies), and a year of daily moonrises and
// moonsets at Madrid and at Tromsø.
#include "events/night_planner.hpp"
#include "simulation/solar_system.hpp"
#include "store/model_store.hpp"
#include "support/catalog_fill.hpp"
#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

const astro::ObserverSite MADRID{.lat_deg = 40.4168, .lon_deg = -3.7038, .height_m = 0.0};

void BM_NightTable(benchmark::State& state) {
    testing_support::SeededDb fixture;
    testing_support::fill_catalog(fixture.db_path(), 20);
    const sim::SolarSystem model = store::load_model(fixture.db_path());
    const events::SkyEphemeris eph(model);
    // The list: every star of the seeded catalogue, then catalogue bodies up to 50.
    std::vector<events::SkyTarget> list;
    {
        SQLite::Database db(fixture.db_path());
        SQLite::Statement q(db, "SELECT name, ra_hours, dec_deg FROM stars ORDER BY id");
        while (q.executeStep() && list.size() < 50) {
            list.push_back(events::star_target(q.getColumn(0).getString(),
                                               q.getColumn(1).getDouble(),
                                               q.getColumn(2).getDouble()));
        }
    }
    for (int n = 1; list.size() < 50; ++n) {
        list.push_back(events::body_target("Sintetico " + std::to_string(n)));
    }
    const double from = events::local_noon_jd(2026, 12, 16, 1.0);
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto table = events::plan_night(eph, MADRID, from, list);
        rows = table.rows.size();
        benchmark::DoNotOptimize(table);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_NightTable)->Unit(benchmark::kMillisecond);

// A year of daily moonrises, transits and moonsets (the goal: 50 ms), at Madrid and far north,
// where the Moon grazes the horizon and its extremes are searched.
void BM_MoonRiseSetYear(benchmark::State& state, astro::ObserverSite place) {
    testing_support::SeededDb fixture;
    const sim::SolarSystem model = store::load_model(fixture.db_path());
    const events::SkyEphemeris eph(model);
    const double from = events::local_noon_jd(2025, 1, 1, 1.0) - 0.5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            events::daily_rise_transit_set(eph, events::moon_target(), place, from, 365));
    }
}
BENCHMARK_CAPTURE(BM_MoonRiseSetYear, Madrid, MADRID)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MoonRiseSetYear, Tromso,
                  astro::ObserverSite{.lat_deg = 69.65, .lon_deg = 18.96, .height_m = 0.0})
    ->Unit(benchmark::kMillisecond);

} // namespace
