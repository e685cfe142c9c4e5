// The local sky over the full prepared catalogue (about 8,900 stars, the figures, the deep-sky
// objects, the Milky Way, the planets) at 1600 × 1000, Madrid: the update for a new instant (every
// position turned anew) and the paint, with the instant unchanged and after a new one (the Milky
// Way made anew too), as the view animates with the main clock. Targets: paint under 16 ms and
// update under 3 ms, median.
#include "catalogue.hpp"
#include "database/database.hpp"
#include "forms/local_sky_view.hpp"
#include "planner/sky.hpp"
#include "simulation/solar_system.hpp"
#include "store/model_store.hpp"
#include "support/temp_root.hpp"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// 21:00 in Madrid on 17 December 2026.
constexpr double EVENING_JD = 2461392.333333333;

struct Catalogue {
    Catalogue() {
        catalogue::build_prepared_database(std::string(ASTRALDA_SOURCE_DIR) + "/data/catalogue",
                                           db::get_db_path());
        model = std::make_unique<sim::SolarSystem>(store::load_model());
        sky = std::make_shared<const planner::Sky>(db::get_db_path(), *model);
        data = LocalSkyCatalogue::read(db::get_db_path());
    }
    testing_support::TempAppRoot root;
    std::unique_ptr<sim::SolarSystem> model;
    std::shared_ptr<const planner::Sky> sky;
    LocalSkyCatalogue data;
};

Catalogue& catalogue_fixture() {
    static Catalogue c;
    return c;
}

// A view of the whole sky at Madrid; the catalogue's asteroids and comets when `minor`.
std::unique_ptr<LocalSkyView> make_view(bool minor) {
    auto& c = catalogue_fixture();
    auto view = std::make_unique<LocalSkyView>(c.sky);
    view->resize(1600, 1000);
    view->set_catalogue(c.data);
    view->set_bodies(local_sky_bodies(*c.model, c.sky->ephemeris()));
    planner::ObserverSite madrid;
    madrid.name = "Madrid";
    madrid.lat_deg = 40.4168;
    madrid.lon_deg = -3.7038;
    view->set_site(madrid);
    LocalSkyView::Options options;
    options.minor_bodies = minor;
    options.equator = options.ecliptic = true;
    view->set_options(options);
    view->set_instant(EVENING_JD);
    return view;
}

void BM_LocalSkyUpdate(benchmark::State& state) {
    auto view = make_view(state.range(0) != 0);
    double jd = EVENING_JD;
    for (auto _ : state) {
        jd += 1.0 / 1440.0;
        view->set_instant(jd);
    }
    state.counters["stars"] = static_cast<double>(view->catalogue().stars.size());
}
BENCHMARK(BM_LocalSkyUpdate)
    ->ArgName("catalogue_bodies")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// The paint of one frame: `new_instant` moves the sky first (untimed), so the Milky Way is made
// anew in the paint, as when the view follows a running clock.
void BM_LocalSkyPaint(benchmark::State& state) {
    auto view = make_view(false);
    const bool new_instant = state.range(0) != 0;
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    double jd = EVENING_JD;
    for (auto _ : state) {
        if (new_instant) {
            state.PauseTiming();
            jd += 1.0 / 1440.0;
            view->set_instant(jd);
            state.ResumeTiming();
        }
        QPainter painter(&image);
        view->render_sky(painter);
    }
}
BENCHMARK(BM_LocalSkyPaint)->ArgName("new_instant")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A close view: twenty degrees toward Orion, where more deep-sky objects and names show.
void BM_LocalSkyPaintClose(benchmark::State& state) {
    auto view = make_view(false);
    view->look_at(25, 95, 20);
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        view->render_sky(painter);
    }
}
BENCHMARK(BM_LocalSkyPaintClose)->Unit(benchmark::kMillisecond);

} // namespace
