// The sky chart over the full prepared catalogue: building the background (the Milky Way, grid,
// stick figures, about 8,900 star discs, the deep-sky objects' layer), the per-tick refresh of
// the moving objects with the deep-sky objects shown, which runs at 30 Hz while time runs and a
// sky map is open, and painting. Targets: background under 300 ms, update_sky under 3 ms median,
// the paint with the deep-sky objects and the Milky Way at most twice the paint without them.
#include "catalogue.hpp"
#include "database/database.hpp"
#include "forms/sky_map_view.hpp"
#include "simulation/solar_system.hpp"
#include "store/model_store.hpp"
#include "support/temp_root.hpp"

#include <QCoreApplication>
#include <QGraphicsItem>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

/// One prepared database and model for the whole run.
struct Catalogue {
    Catalogue() {
        catalogue::build_prepared_database(std::string(ASTRALDA_SOURCE_DIR) + "/data/catalogue",
                                           db::get_db_path());
        model = std::make_unique<sim::SolarSystem>(store::load_model());
        model->update_positions(2461000.5);
    }
    testing_support::TempAppRoot root;
    std::unique_ptr<sim::SolarSystem> model;
};

Catalogue& catalogue_fixture() {
    static Catalogue c;
    return c;
}

void BM_SkyMapConstruct(benchmark::State& state) {
    auto& c = catalogue_fixture();
    for (auto _ : state) {
        SkyMapView view(*c.model);
        benchmark::DoNotOptimize(view.scene());
    }
}
BENCHMARK(BM_SkyMapConstruct)->Unit(benchmark::kMillisecond);

// The rebuild after an option change: clear, background, moving objects.
void BM_SkyMapBackground(benchmark::State& state) {
    auto& c = catalogue_fixture();
    SkyMapView view(*c.model);
    view.show_names = state.range(0) != 0;
    for (auto _ : state) {
        view.clear_chart();
        view.update_sky();
        // Included: indexing the new items is part of the cost of a rebuild.
        QCoreApplication::processEvents();
    }
    state.counters["items"] = static_cast<double>(view.scene()->items().size());
    state.counters["stars"] = static_cast<double>(view.stars.size());
}
BENCHMARK(BM_SkyMapBackground)->ArgName("names")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_UpdateSky(benchmark::State& state) {
    auto& c = catalogue_fixture();
    SkyMapView view(*c.model);
    view.show_names = state.range(0) != 0;
    view.clear_chart();
    view.update_sky();
    QCoreApplication::processEvents();
    double jd = 2461000.5;
    for (auto _ : state) {
        view.update_sky();
        state.PauseTiming();
        // Between two ticks the program's event loop runs: the scene indexes the new items then.
        QCoreApplication::processEvents();
        jd += 1.0 / 30.0;
        c.model->update_positions(jd);
        state.ResumeTiming();
    }
    state.counters["bodies"] = static_cast<double>(c.model->bodies().size());
}
BENCHMARK(BM_UpdateSky)
    ->ArgName("names")
    ->Arg(0)
    ->Arg(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// Painting the chart once into a window-sized image: the whole sky, and a window's worth around
// the Milky Way in Cygnus at four times the opening zoom. The deep-sky objects and the Milky Way
// hidden (arg 0, the chart as it was before them) or shown (arg 1): shown may cost at most twice
// as much.
void BM_SkyMapPaint(benchmark::State& state) {
    auto& c = catalogue_fixture();
    SkyMapView view(*c.model);
    view.update_sky();
    view.resize(750, 550);
    const bool with_deep_sky = state.range(0) != 0;
    view.set_show_deep_sky(with_deep_sky);
    for (QGraphicsItem* fill : view.milky_way_items) {
        fill->setVisible(with_deep_sky);
    }
    if (state.range(1) != 0) {
        view.scale(4, 4);
        view.centre_on_sky(20.5, 40.0);
    }
    QImage image(750, 550, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        view.render(&painter);
    }
    state.counters["deep_sky"] = static_cast<double>(view.deep_sky.size());
}
BENCHMARK(BM_SkyMapPaint)
    ->ArgNames({"deep_sky", "zoomed"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace
