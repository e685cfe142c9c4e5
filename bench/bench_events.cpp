// One year of annual events computed and stored as the events window and the command-line
// companion do, and one year of oppositions of a planet, each with the seeded database and with
// 2,000 catalogue bodies.
#include "events/annual_events.hpp"
#include "events/oppositions.hpp"
#include "simulation/solar_system.hpp"
#include "store/model_store.hpp"
#include "support/catalog_fill.hpp"
#include "support/temp_root.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_CalculateEventsForYear(benchmark::State& state) {
    testing_support::SeededDb fixture;
    if (state.range(0) > 0) {
        testing_support::fill_catalog(fixture.db_path(), static_cast<int>(state.range(0)));
    }
    const std::string path = fixture.db_path();
    // Model load, computation, deletes of the year and all inserts, committed.
    for (auto _ : state) {
        const sim::SolarSystem model = store::load_model(path);
        events::store_year_events(path,
                                  events::compute_year_events(2025, 40.4168, -3.7038, model,
                                                              events::PhaseRows::ExactAndDaily));
    }
    state.counters["bodies"] = static_cast<double>(store::load_model().bodies().size());
}
BENCHMARK(BM_CalculateEventsForYear)->Arg(0)->Arg(2000)->Unit(benchmark::kMillisecond);

// The computation alone, without loading the model or writing.
void BM_ComputeYearEvents(benchmark::State& state) {
    testing_support::SeededDb fixture;
    const sim::SolarSystem model = store::load_model();
    for (auto _ : state) {
        benchmark::DoNotOptimize(events::compute_year_events(2025, 40.4168, -3.7038, model,
                                                             events::PhaseRows::ExactAndDaily));
    }
}
BENCHMARK(BM_ComputeYearEvents)->Unit(benchmark::kMillisecond);

void BM_OppositionsScan(benchmark::State& state) {
    testing_support::SeededDb fixture;
    if (state.range(0) > 0) {
        testing_support::fill_catalog(fixture.db_path(), static_cast<int>(state.range(0)));
    }
    const sim::SolarSystem model =
        store::load_model(); // loaded once, as the window does when it opens
    for (auto _ : state) {
        benchmark::DoNotOptimize(events::find_line_ups(model, "Mercurio", 2025));
    }
    state.counters["bodies"] = static_cast<double>(model.bodies().size());
}
BENCHMARK(BM_OppositionsScan)->Arg(0)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
