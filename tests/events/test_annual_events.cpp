// The annual events: rows written, recomputation, failures, and the results against published
// instants of seasons and lunar phases.
#include "astro/time.hpp"
#include "database/database.hpp"
#include "events/annual_events.hpp"
#include "events/lunar_seasons.hpp"
#include "store/model_store.hpp"
#include "support/catalog_fill.hpp"
#include "support/jd.hpp"
#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <string>
#include <vector>

namespace {

using testing_support::SeededDb;

// The locale of the environment, as the program runs under: the rows stored must not follow it.
class EnvironmentLocale : public testing::Environment {
public:
    void SetUp() override { std::setlocale(LC_ALL, ""); }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};
const auto* const env = testing::AddGlobalTestEnvironment(new EnvironmentLocale);

using testing_support::jd_of;

// Numbers in SQL text and expected texts, with '.' whatever the process locale: std::to_string
// and printf would follow the locale set above.
std::string real_text(double v, int decimals = -1) {
    char buf[64];
    const auto res =
        decimals < 0 ? std::to_chars(buf, buf + sizeof buf, v)
                     : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, res.ptr);
}

long long count(const std::string& path, const std::string& sql) {
    SQLite::Database db(path, SQLite::OPEN_READONLY);
    return db.execAndGet(sql).getInt64();
}

// A year for a place computed from the bodies in the database file and stored there, as the
// events window and the command-line companion do.
void store_year(const std::string& path, int year, double lat_deg = 0.0, double lon_deg = 0.0,
                events::PhaseRows form = events::PhaseRows::ExactAndDaily) {
    const sim::SolarSystem model = store::load_model(path);
    events::store_year_events(path,
                              events::compute_year_events(year, lat_deg, lon_deg, model, form));
}

struct Row {
    std::string type;
    double jd;
};

std::vector<Row> rows(const std::string& path, const std::string& sql) {
    SQLite::Database db(path, SQLite::OPEN_READONLY);
    SQLite::Statement q(db, sql);
    std::vector<Row> out;
    while (q.executeStep()) {
        out.push_back({q.getColumn(0).getString(), q.getColumn(1).getDouble()});
    }
    return out;
}

} // namespace

TEST(AnnualEvents, StoresExactPhasesThenDailyRowsAndReplacesTheYear) {
    SeededDb fx;
    store_year(fx.db_path(), 2024, 40.4168, -3.7038);

    const auto phases = rows(fx.db_path(), "SELECT type, jd FROM lunar_phases ORDER BY id");
    // 2024 is a leap year: 366 daily rows, the last at noon on 31 December.
    const auto first_daily = std::find_if(phases.begin(), phases.end(), [](const Row& r) {
        return r.type.rfind("Exacta: ", 0) != 0;
    });
    const auto exact = static_cast<int>(first_daily - phases.begin());
    EXPECT_GE(exact, 48);
    EXPECT_LE(exact, 51);
    EXPECT_EQ(phases.end() - first_daily, 366);
    EXPECT_TRUE(std::none_of(first_daily, phases.end(),
                             [](const Row& r) { return r.type.rfind("Exacta: ", 0) == 0; }));
    EXPECT_EQ(first_daily->jd, jd_of(2024, 1, 1, 12));
    EXPECT_EQ(phases.back().jd, jd_of(2024, 12, 31, 12));
    EXPECT_EQ(count(fx.db_path(), "SELECT COUNT(*) FROM sun_events"), 366);
    EXPECT_EQ(count(fx.db_path(), "SELECT COUNT(*) FROM seasons"), 4);
    // 2024's eclipses: penumbral lunar 25 March, total solar 8 April, partial lunar 18 September,
    // annular solar 2 October.
    const long long eclipses = count(fx.db_path(), "SELECT COUNT(*) FROM eclipses_global");
    EXPECT_EQ(eclipses, 4);

    // A row of another year survives; the year itself is replaced, not duplicated.
    {
        SQLite::Database db(fx.db_path(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO seasons(name, jd, utc) VALUES('otro año', 2400000.5, 'x')");
    }
    store_year(fx.db_path(), 2024, 40.4168, -3.7038);
    EXPECT_EQ(rows(fx.db_path(), "SELECT type, jd FROM lunar_phases").size(), phases.size());
    EXPECT_EQ(count(fx.db_path(), "SELECT COUNT(*) FROM sun_events"), 366);
    EXPECT_EQ(count(fx.db_path(), "SELECT COUNT(*) FROM seasons"), 5);
    EXPECT_EQ(count(fx.db_path(), "SELECT COUNT(*) FROM eclipses_global"), eclipses);
    // Neighbouring years share no eclipse row.
    store_year(fx.db_path(), 2025, 40.4168, -3.7038);
    EXPECT_EQ(count(fx.db_path(), "SELECT COUNT(*) FROM eclipses_global WHERE jd < " +
                                      real_text(jd_of(2024, 1, 1)) +
                                      " OR jd >= " + real_text(jd_of(2026, 1, 1))),
              0);
    EXPECT_EQ(count(fx.db_path(), "SELECT COUNT(*) FROM (SELECT 1 FROM eclipses_global GROUP BY "
                                  "round(jd, 1) HAVING COUNT(*) > 1)"),
              0);
}

TEST(AnnualEvents, DailyRowsHoldThePlaceTheMoonAndTheSun) {
    SeededDb fx;
    store_year(fx.db_path(), 2025, 40.4168, -3.7038);

    SQLite::Database db(fx.db_path(), SQLite::OPEN_READONLY);
    SQLite::Statement sun(db, "SELECT date_jd, sunrise_jd, sunrise_utc, sunset_utc, solar_noon_jd,"
                              " solar_noon_utc, lat_deg, lon_deg, description FROM sun_events "
                              "WHERE date_jd = ?");
    sun.bind(1, jd_of(2025, 6, 21, 12));
    ASSERT_TRUE(sun.executeStep());
    // Published for Madrid: rise 04:44:50, transit 12:16:40, set 19:48:31 UTC.
    EXPECT_NEAR(sun.getColumn(1).getDouble(), jd_of(2025, 6, 21, 4, 44, 50), 120.0 / 86400);
    EXPECT_EQ(sun.getColumn(2).getString().substr(0, 15), "2025-06-21 04:4");
    EXPECT_EQ(sun.getColumn(3).getString().substr(0, 15), "2025-06-21 19:4");
    EXPECT_NEAR(sun.getColumn(4).getDouble(), jd_of(2025, 6, 21, 12, 16, 40), 120.0 / 86400);
    EXPECT_EQ(sun.getColumn(6).getDouble(), 40.4168);
    EXPECT_EQ(sun.getColumn(7).getDouble(), -3.7038);
    EXPECT_EQ(sun.getColumn(8).getString(), "Eventos Solares del 2025-06-21");

    // The Moon's phase from its elongation at 2025-01-01 12:00, a day and a half after the new
    // moon of 30 December 2024, 22:27 UT: a thin crescent.
    SQLite::Statement moon(db, "SELECT type, utc, description FROM lunar_phases WHERE jd = ?");
    moon.bind(1, jd_of(2025, 1, 1, 12));
    ASSERT_TRUE(moon.executeStep());
    sim::SolarSystem model = store::load_model(fx.db_path());
    model.update_positions(jd_of(2025, 1, 1, 12));
    const events::MoonDetails d = events::get_moon_details(model);
    EXPECT_EQ(moon.getColumn(0).getString(), "Creciente");
    EXPECT_EQ(d.phase_name, "Creciente");
    EXPECT_GT(d.illumination_pct, 1.0);
    EXPECT_LT(d.illumination_pct, 5.0);
    // The age: the time since that new moon.
    EXPECT_NEAR(d.age_days, jd_of(2025, 1, 1, 12) - jd_of(2024, 12, 30, 22, 27), 2.0 / 1440);
    EXPECT_EQ(moon.getColumn(1).getString(), "2025-01-01 12:00:00");
    EXPECT_EQ(moon.getColumn(2).getString(), "Iluminación: " + real_text(d.illumination_pct, 1) +
                                                 "%, Día Lunar: " + real_text(d.age_days, 1));

    // The year's first eclipse: the total lunar eclipse of 14 March, greatest at 06:59 UT.
    SQLite::Statement ecl(db, "SELECT type, jd, start_jd, max_jd, end_jd, start_utc, max_utc, "
                              "end_utc, subtype, magnitude, description FROM eclipses_global "
                              "ORDER BY jd LIMIT 1");
    ASSERT_TRUE(ecl.executeStep());
    EXPECT_EQ(ecl.getColumn(0).getString(), "Eclipse Lunar");
    EXPECT_EQ(ecl.getColumn(1).getDouble(), ecl.getColumn(3).getDouble());
    EXPECT_NEAR(ecl.getColumn(3).getDouble(), jd_of(2025, 3, 14, 6, 59), 15.0 / 1440);
    EXPECT_LT(ecl.getColumn(2).getDouble(), ecl.getColumn(3).getDouble());
    EXPECT_GT(ecl.getColumn(4).getDouble(), ecl.getColumn(3).getDouble());
    EXPECT_EQ(ecl.getColumn(6).getString().substr(0, 15), "2025-03-14 06:5");
    EXPECT_EQ(ecl.getColumn(8).getString(), "Total");
    EXPECT_NEAR(ecl.getColumn(9).getDouble(), 1.18, 0.02);
    EXPECT_EQ(ecl.getColumn(10).getString().rfind("Eclipse total de Luna. Visible desde la mitad "
                                                  "nocturna de la Tierra",
                                                  0),
              0U);
}

TEST(AnnualEvents, PolarDaysKeepTheirRowWithoutRiseOrSet) {
    SeededDb fx;
    store_year(fx.db_path(), 2025, 69.6492, 18.9553); // Tromsø
    const std::string june21 = real_text(jd_of(2025, 6, 21, 12));
    EXPECT_EQ(count(fx.db_path(), "SELECT COUNT(*) FROM sun_events"), 365);
    EXPECT_EQ(count(fx.db_path(), "SELECT COUNT(*) FROM sun_events WHERE sunrise_jd IS NULL AND "
                                  "sunrise_utc IS NULL AND sunset_jd IS NULL AND sunset_utc IS "
                                  "NULL AND solar_noon_jd IS NOT NULL AND abs(date_jd - " +
                                      june21 + ") < 0.1"),
              1);
    // About two months of midnight sun and seven weeks of polar night.
    const long long without = count(fx.db_path(), "SELECT COUNT(*) FROM sun_events WHERE "
                                                  "sunrise_jd IS NULL");
    EXPECT_GT(without, 100);
    EXPECT_LT(without, 130);
}

// At 78° N (Longyearbyen) the days without sunrise and sunset are summer days of midnight sun
// and winter days of polar night, and the note says which.
TEST(AnnualEvents, DaysWithoutRiseOrSetAreMidnightSunInSummerAndPolarNightInWinter) {
    SeededDb fx;
    const sim::SolarSystem model = store::load_model(fx.db_path());
    const events::YearEvents ev = events::compute_year_events(2025, 78.2232, 15.6267, model,
                                                              events::PhaseRows::ExactAndDaily);
    int midnight_sun = 0;
    int polar_night = 0;
    for (const events::SunRow& row : ev.sun_events) {
        if (row.sunrise_jd || row.sunset_jd) {
            continue;
        }
        const int month = astro::jd_to_utc(row.date_jd).month;
        const bool summer = month >= 4 && month <= 9;
        const std::string note = events::sun_day_note(row.lat_deg, row.solar_noon_jd);
        EXPECT_EQ(note, summer ? "Sol de medianoche" : "Noche polar")
            << astro::format_utc(astro::jd_to_utc(row.date_jd));
        ++(summer ? midnight_sun : polar_night);
    }
    // At 78° each lasts some four months.
    EXPECT_GT(midnight_sun, 100);
    EXPECT_GT(polar_night, 90);
    // The southern winter: polar night at 78° S in June.
    EXPECT_EQ(events::sun_day_note(-78.0, jd_of(2025, 6, 21, 12)), "Noche polar");
    EXPECT_EQ(events::sun_day_note(-78.0, jd_of(2025, 12, 21, 12)), "Sol de medianoche");
}

TEST(AnnualEvents, RefinedDailyRowsMovePrincipalPhaseDaysOffNoon) {
    SeededDb fx;
    store_year(fx.db_path(), 2025, 0.0, 0.0, events::PhaseRows::RefinedDaily);
    EXPECT_EQ(count(fx.db_path(), "SELECT COUNT(*) FROM lunar_phases"), 365);
    EXPECT_EQ(count(fx.db_path(), "SELECT COUNT(*) FROM lunar_phases WHERE type LIKE 'Exacta%'"),
              0);
    // Principal-phase days moved off noon; every other day stays at noon.
    const auto all = rows(fx.db_path(), "SELECT type, jd FROM lunar_phases ORDER BY id");
    int moved = 0;
    int principal_days = 0;
    for (std::size_t day = 0; day < all.size(); ++day) {
        const double noon = jd_of(2025, 1, 1, 12) + static_cast<double>(day);
        const bool principal = all[day].type == "Nueva" || all[day].type == "Llena" ||
                               all[day].type == "Cuarto Creciente" ||
                               all[day].type == "Cuarto Menguante";
        if (!principal) {
            EXPECT_EQ(all[day].jd, noon) << day;
        } else {
            EXPECT_LT(std::fabs(all[day].jd - noon), 1.05) << day;
            ++principal_days;
            moved += all[day].jd != noon ? 1 : 0;
        }
    }
    EXPECT_GT(principal_days, 80);
    // Only a day whose phase instant lies across the year's bounds keeps its noon.
    EXPECT_GE(moved, principal_days - 2);
    store_year(fx.db_path(), 2025, 0.0, 0.0, events::PhaseRows::RefinedDaily);
    EXPECT_EQ(count(fx.db_path(), "SELECT COUNT(*) FROM lunar_phases"), 365);
    EXPECT_EQ(count(fx.db_path(), "SELECT COUNT(*) FROM seasons"), 4);
}

TEST(AnnualEvents, AFailedWriteRollsEverythingBackAndLeavesNoLockBehind) {
    SeededDb fx;
    store_year(fx.db_path(), 2025);
    const long long phases = count(fx.db_path(), "SELECT COUNT(*) FROM lunar_phases");
    const long long aligned = count(fx.db_path(), "SELECT COUNT(*) FROM eclipses_global");
    {
        SQLite::Database db(fx.db_path(), SQLite::OPEN_READWRITE);
        db.exec("CREATE TRIGGER full_disk BEFORE INSERT ON eclipses_global "
                "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
    }
    // The last table's inserts fail, after every delete and the other tables' inserts.
    try {
        store_year(fx.db_path(), 2025, 10.0, 20.0);
        ADD_FAILURE() << "the failed insert was not reported";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("disco lleno"), std::string::npos) << e.what();
    }
    // The deletes were undone with the inserts.
    EXPECT_EQ(count(fx.db_path(), "SELECT COUNT(*) FROM lunar_phases"), phases);
    EXPECT_EQ(count(fx.db_path(), "SELECT COUNT(*) FROM sun_events WHERE lat_deg = 0.0"), 365);
    EXPECT_EQ(count(fx.db_path(), "SELECT COUNT(*) FROM sun_events WHERE lat_deg = 10.0"), 0);
    EXPECT_EQ(count(fx.db_path(), "SELECT COUNT(*) FROM eclipses_global"), aligned);
    // No busy time-out: a lock left behind would make this fail at once.
    SQLite::Database db(fx.db_path(), SQLite::OPEN_READWRITE);
    EXPECT_NO_THROW(db.exec("BEGIN IMMEDIATE; ROLLBACK"));
}

TEST(AnnualEvents, RefusesYearsAndPlacesItCannotCompute) {
    SeededDb fx;
    const auto model = store::load_model();
    for (int year : {-5, 0, 1, 9999, 10000}) {
        EXPECT_THROW(
            events::compute_year_events(year, 0, 0, model, events::PhaseRows::ExactAndDaily),
            events::EventsError)
            << year;
    }
    EXPECT_THROW(store_year(fx.db_path(), 1), events::EventsError);
    EXPECT_EQ(count(fx.db_path(), "SELECT COUNT(*) FROM lunar_phases"), 0);
    for (double lat : {90.5, -91.0, std::nan("")}) {
        EXPECT_THROW(
            events::compute_year_events(2025, lat, 0, model, events::PhaseRows::ExactAndDaily),
            events::EventsError);
    }
    EXPECT_THROW(
        events::compute_year_events(2025, 0, std::nan(""), model, events::PhaseRows::ExactAndDaily),
        events::EventsError);
    // The first and last supported years run to the end, poles included.
    for (int year : {events::MIN_EVENTS_YEAR, events::MAX_EVENTS_YEAR}) {
        const auto ev =
            events::compute_year_events(year, 90.0, 180.0, model, events::PhaseRows::ExactAndDaily);
        EXPECT_EQ(ev.sun_events.size(), 365U) << year;
        EXPECT_EQ(ev.seasons.size(), 4U) << year;
    }
}

TEST(AnnualEvents, FastEvaluationGivesTheSameRowsAsTheWholeModelInTurn) {
    SeededDb fx;
    testing_support::fill_catalog(fx.db_path(), 5);
    {
        // A satellite named after the Moon in English must not change anything: the Moon is the
        // model's own.
        SQLite::Database db(fx.db_path(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO satellites(name, parent, a_rel, e, i_deg, Omega_deg, arg_peri_deg, "
                "M0_deg, epoch_jd, period_days) VALUES('Moon', 'Tierra', 0.00257, 0.05, 5.1, 10, "
                "20, 30, 2451545.0, 27.3)");
    }
    const sim::SolarSystem model = store::load_model();
    ASSERT_GT(model.bodies().size(), 35U);
    for (auto rows : {events::PhaseRows::ExactAndDaily, events::PhaseRows::RefinedDaily}) {
        const auto fast = events::compute_year_events(2025, 40.4168, -3.7038, model, rows,
                                                      events::Evaluation::Fast);
        const auto literal = events::compute_year_events(2025, 40.4168, -3.7038, model, rows,
                                                         events::Evaluation::WholeModelInTurn);
        EXPECT_EQ(fast.lunar_phases, literal.lunar_phases);
        EXPECT_EQ(fast.sun_events, literal.sun_events);
        EXPECT_EQ(fast.seasons, literal.seasons);
        EXPECT_EQ(fast.eclipses, literal.eclipses);
        EXPECT_FALSE(fast.eclipses.empty());
    }
}

namespace {

TEST(ClearAllEvents, EmptiesTheFourTablesWholeOrNotAtAll) {
    SeededDb fx;
    const char* const tables[] = {"lunar_phases", "sun_events", "eclipses_global", "seasons"};
    {
        SQLite::Database db(fx.db_path(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO lunar_phases(type, jd) VALUES('Luna Llena', 2460000.5);"
                "INSERT INTO sun_events(date_jd) VALUES(2460000.5);"
                "INSERT INTO eclipses_global(type, jd) VALUES('Solar', 2460000.5);"
                "INSERT INTO seasons(name, jd) VALUES('Primavera', 2460000.5);"
                "CREATE TRIGGER keep_seasons BEFORE DELETE ON seasons BEGIN "
                "SELECT RAISE(ABORT, 'estaciones protegidas'); END");
    }
    // The last delete is refused: the three before it are undone with it.
    try {
        events::clear_all_events(fx.db_path());
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("estaciones protegidas"), std::string::npos);
    }
    for (const char* table : tables) {
        EXPECT_EQ(count(fx.db_path(), std::string("SELECT COUNT(*) FROM ") + table), 1) << table;
    }

    {
        SQLite::Database db(fx.db_path(), SQLite::OPEN_READWRITE);
        db.exec("DROP TRIGGER keep_seasons");
    }
    const long long places = count(fx.db_path(), "SELECT COUNT(*) FROM observer_locations");
    events::clear_all_events(fx.db_path());
    for (const char* table : tables) {
        EXPECT_EQ(count(fx.db_path(), std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    }
    EXPECT_EQ(count(fx.db_path(), "SELECT COUNT(*) FROM observer_locations"), places);
}

} // namespace
