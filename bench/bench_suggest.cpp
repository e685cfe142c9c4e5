// "Qué observar" over the whole prepared catalogue (about 15,800 deep-sky objects, 8,900 stars,
// 391 small bodies, the planets and the Moon) for one night at Madrid (target 100 ms): the
// suggestions with the default criteria (no stars), with the named stars, with every star, and
// the catalogue's one read from the database that a window or a companion run pays first.
#include "catalogue.hpp"
#include "database/database.hpp"
#include "events/night_planner.hpp"
#include "planner/night.hpp"
#include "planner/suggestions.hpp"
#include "simulation/solar_system.hpp"
#include "store/model_store.hpp"
#include "support/temp_root.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

struct Prepared {
    Prepared() {
        catalogue::build_prepared_database(std::string(ASTRALDA_SOURCE_DIR) + "/data/catalogue",
                                           db::get_db_path());
        model = std::make_unique<sim::SolarSystem>(store::load_model(db::get_db_path()));
        eph = std::make_unique<events::SkyEphemeris>(*model);
        site.name = "Madrid";
        site.lat_deg = 40.4168;
        site.lon_deg = -3.7038;
        site.zone_id = "Europe/Madrid";
        astro::CalendarTime date;
        date.year = 2026;
        date.month = 12;
        date.day = 17;
        window = planner::night_window(date, *planner::Zone::named("Europe/Madrid"));
        night = events::night_summary(*eph, site, window.start_jd);
        suggestions = std::make_unique<planner::SuggestionCatalogue>(db::get_db_path(), *eph);
    }
    testing_support::TempAppRoot root;
    std::unique_ptr<sim::SolarSystem> model;
    std::unique_ptr<events::SkyEphemeris> eph;
    planner::ObserverSite site;
    events::TimeInterval window;
    events::NightSummary night;
    std::unique_ptr<planner::SuggestionCatalogue> suggestions;
};

Prepared& prepared() {
    static Prepared p;
    return p;
}

enum class Stars { None, Named, All };

void BM_SuggestNight(benchmark::State& state, Stars stars) {
    Prepared& p = prepared();
    planner::SuggestionCriteria criteria;
    if (stars != Stars::None) {
        criteria.kinds = planner::suggestion_kinds();
    }
    criteria.all_stars = stars == Stars::All;
    std::size_t rows = 0;
    for (auto _ : state) {
        const planner::SuggestionNight out =
            planner::suggest(*p.suggestions, *p.eph, p.site, p.night, criteria);
        rows = out.rows.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["objects"] =
        static_cast<double>(p.suggestions->fixed().size() + p.suggestions->moving().size());
}
BENCHMARK_CAPTURE(BM_SuggestNight, Default, Stars::None)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SuggestNight, NamedStars, Stars::Named)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SuggestNight, AllStars, Stars::All)->Unit(benchmark::kMillisecond);

// The night's summary with the suggestions: what a companion run computes after reading.
void BM_SuggestWithNightSummary(benchmark::State& state) {
    Prepared& p = prepared();
    const planner::SuggestionCriteria criteria;
    for (auto _ : state) {
        const events::NightSummary night = events::night_summary(*p.eph, p.site, p.window.start_jd);
        benchmark::DoNotOptimize(planner::suggest(*p.suggestions, *p.eph, p.site, night, criteria));
    }
}
BENCHMARK(BM_SuggestWithNightSummary)->Unit(benchmark::kMillisecond);

void BM_SuggestionCatalogueRead(benchmark::State& state) {
    Prepared& p = prepared();
    for (auto _ : state) {
        benchmark::DoNotOptimize(planner::SuggestionCatalogue(db::get_db_path(), *p.eph));
    }
}
BENCHMARK(BM_SuggestionCatalogueRead)->Unit(benchmark::kMillisecond);

} // namespace
