// Names typed by the observer, over the full prepared catalogue (about 8,900 stars): "Esta Noche"
// refreshed with 300 stars on its list (target 100 ms), and the companion's `tonight` with 50
// named objects against the same night without names, both programs started one after the other
// in every repetition (target: at most 1.2 times; the ratio is the `ratio` counter's median).
#include "catalogue.hpp"
#include "database/database.hpp"
#include "forms/tonight_form.hpp"
#include "observations/observing_list.hpp"
#include "planner/targets.hpp"
#include "simulation/solar_system.hpp"
#include "store/model_store.hpp"
#include "support/temp_root.hpp"

#include <QElapsedTimer>
#include <QProcess>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

/// One prepared database for the whole run.
struct Catalogue {
    Catalogue() {
        catalogue::build_prepared_database(std::string(ASTRALDA_SOURCE_DIR) + "/data/catalogue",
                                           db::get_db_path());
    }
    // The short names of the first `count` named stars by magnitude, as a user types them.
    std::vector<std::string> star_names(int count) const {
        SQLite::Database db(db::get_db_path());
        SQLite::Statement q(db, "SELECT name FROM stars WHERE name IS NOT NULL "
                                "ORDER BY magnitude LIMIT ?");
        q.bind(1, count);
        std::vector<std::string> names;
        while (q.executeStep()) {
            const std::string full = q.getColumn(0).getString();
            names.push_back(full.substr(0, full.find(" (")));
        }
        return names;
    }
    testing_support::TempAppRoot root;
};

Catalogue& catalogue_fixture() {
    static Catalogue c;
    return c;
}

// The names of the whole catalogue read into the index and one name looked up (what a companion
// run with names pays once).
void BM_TargetNamesBuild(benchmark::State& state) {
    catalogue_fixture();
    const sim::SolarSystem model = store::load_model(db::get_db_path());
    const events::SkyEphemeris eph(model);
    std::size_t entries = 0;
    for (auto _ : state) {
        const planner::TargetNames names(eph, db::get_db_path());
        benchmark::DoNotOptimize(names.resolve("Sirius")); // the first lookup completes the index
        entries = names.index().size();
    }
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_TargetNamesBuild)->Unit(benchmark::kMillisecond);

void BM_TonightRefresh300(benchmark::State& state) {
    auto& c = catalogue_fixture();
    const QString path = QString::fromStdString(db::get_db_path());
    observations::ObservingList list(path.toStdString());
    int listed = static_cast<int>(list.entries().size());
    for (const std::string& name : c.star_names(600)) {
        if (listed >= 300) {
            break;
        }
        listed += list.add(QString::fromStdString(name)) ? 1 : 0;
    }
    TonightForm form(path);
    for (auto _ : state) {
        form.refresh();
    }
    state.counters["listed"] = listed;
}
BENCHMARK(BM_TonightRefresh300)->Unit(benchmark::kMillisecond)->MinTime(2.0);

double run_tonight_ms(const QStringList& args) {
    QProcess p;
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral(ASTRALDA_CLI_PATH), args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        throw std::runtime_error("tonight failed: " + p.readAllStandardError().toStdString());
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

void BM_CliTonightNames(benchmark::State& state) {
    auto& c = catalogue_fixture();
    const QStringList base = {"--db",      QString::fromStdString(db::get_db_path()),
                              "tonight",   "--place",
                              "Madrid",    "--date",
                              "2026-12-16"};
    QStringList named = base;
    const std::vector<std::string> stars = c.star_names(45);
    for (const std::string& n : stars) {
        named << "--object" << QString::fromStdString(n);
    }
    // And five catalogue bodies by their names without designation.
    for (const char* body : {"Ceres", "Vesta", "Pallas", "Juno", "Halley"}) {
        named << "--object" << body;
    }
    double without = 0.0;
    double with = 0.0;
    for (auto _ : state) {
        without = run_tonight_ms(base);
        with = run_tonight_ms(named);
        state.SetIterationTime(with / 1000.0);
    }
    state.counters["names"] = static_cast<double>(stars.size() + 5);
    state.counters["without_ms"] = without;
    state.counters["with_ms"] = with;
    state.counters["ratio"] = with / without;
}
BENCHMARK(BM_CliTonightNames)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(15)
    ->Unit(benchmark::kMillisecond);

} // namespace
