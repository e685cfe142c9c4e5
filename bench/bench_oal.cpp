// The Open Astronomy Log export and import of a diary of 10,000 observations (100 sessions of 100
// observations, each with its equipment and sky). Targets: export in 1 s, import into an empty
// database in 5 s.
#include "observations/equipment_store.hpp"
#include "observations/oal.hpp"
#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

constexpr int SESSIONS = 100;
constexpr int PER_SESSION = 100;

void fill(const std::string& path) {
    observations::EquipmentStore store(path);
    const std::int64_t scope =
        store.add(observations::Telescope{0, "Dobson 200", "Newton", 200, 1200, 22});
    const std::int64_t ep = store.add(observations::Eyepiece{0, "Plössl 25", 25, std::nullopt, 52});
    store.ensure_tables();
    SQLite::Database db = db::open_database(path);
    SQLite::Transaction tx(db);
    SQLite::Statement session(db, "INSERT INTO obs_sessions(id, name, location_id, date_utc) "
                                  "VALUES(?, ?, 1, ?)");
    SQLite::Statement object(db, "INSERT INTO obs_objects(id, session_id, object_name, "
                                 "description) VALUES(?, ?, ?, 'Cielo Profundo (DSO)')");
    SQLite::Statement obs(db, "INSERT INTO obs_observations(session_id, object_id, description, "
                              "utc, ra_deg, dec_deg, telescope_id, eyepiece_id, magnification, "
                              "seeing, sky_sqm, rating) VALUES(?, ?, ?, ?, ?, ?, ?, ?, 48, 2, "
                              "21.2, 3)");
    std::int64_t object_id = 0;
    for (int s = 1; s <= SESSIONS; ++s) {
        // One night each: sessions of the same night at the same place would be one on import.
        const int month = 1 + (s - 1) / 28;
        const int mday = 1 + (s - 1) % 28;
        const std::string day = "2025-0" + std::to_string(month) + "-" +
                                std::string(mday < 10 ? "0" : "") + std::to_string(mday);
        session.bind(1, s);
        session.bind(2, "Sesión " + std::to_string(s));
        session.bind(3, day + " 21:00:00");
        session.exec();
        session.reset();
        for (int k = 0; k < PER_SESSION; ++k) {
            object.bind(1, ++object_id);
            object.bind(2, s);
            object.bind(3, "NGC " + std::to_string(k + 1));
            object.exec();
            object.reset();
            obs.bind(1, s);
            obs.bind(2, object_id);
            obs.bind(3, "Descripción de la observación número " + std::to_string(k));
            obs.bind(4, day + " 22:" + std::string(k % 60 < 10 ? "0" : "") +
                            std::to_string(k % 60) + ":" + std::string(k / 60 < 1 ? "0" : "") +
                            std::to_string(k / 60) + "0");
            obs.bind(5, (k * 3.6));
            obs.bind(6, -40.0 + k * 0.8);
            obs.bind(7, scope);
            obs.bind(8, ep);
            obs.exec();
            obs.reset();
        }
    }
    tx.commit();
}

void BM_OalExport10k(benchmark::State& state) {
    testing_support::SeededDb root;
    fill(root.db_path());
    for (auto _ : state) {
        const auto result = observations::oal::export_log(root.db_path());
        if (result.observations != SESSIONS * PER_SESSION) {
            state.SkipWithError("not every observation was exported");
        }
        benchmark::DoNotOptimize(result.xml.data());
    }
}
BENCHMARK(BM_OalExport10k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OalImport10k(benchmark::State& state) {
    testing_support::SeededDb source;
    fill(source.db_path());
    const QByteArray xml = observations::oal::export_log(source.db_path()).xml;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<testing_support::SeededDb>();
        state.ResumeTiming();
        const auto s = observations::oal::import_log(target->db_path(), xml);
        state.PauseTiming();
        if (s.observations.added != SESSIONS * PER_SESSION) {
            state.SkipWithError("not every observation was imported");
            break;
        }
        target.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OalImport10k)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
