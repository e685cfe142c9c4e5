// The companion's `suggest` run as a subprocess: the same rows, in the same order and with the same
// windows, as the core's suggestions for the night, its options narrowing them, and its refusals.
#include "database/schema_sql.hpp"
#include "events/night_planner.hpp"
#include "io/csv.hpp"
#include "observations/observation_log.hpp"
#include "planner/night.hpp"
#include "planner/places_store.hpp"
#include "planner/suggestions.hpp"
#include "simulation/solar_system.hpp"
#include "store/model_store.hpp"
#include "support/cli_run.hpp"
#include "support/jd.hpp"
#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using testing_support::CliRun;
using testing_support::run_cli;

std::size_t column(const std::vector<std::string>& header, const std::string& name) {
    const auto it = std::find(header.begin(), header.end(), name);
    EXPECT_NE(it, header.end()) << name;
    return static_cast<std::size_t>(it - header.begin());
}

// A seeded database with a handful of stars and deep-sky objects over the winter sky of Madrid,
// and one observation in the diary.
class CliSuggest : public testing::Test {
protected:
    void SetUp() override {
        SQLite::Database db(fx.db_path(), SQLite::OPEN_READWRITE);
        db.exec(db::sql::DEEP_SKY_SCRIPT);
        db.exec("DELETE FROM stars");
        db.exec("INSERT INTO stars(hip_id, name, ra_hours, dec_deg, magnitude) VALUES "
                "(24608, 'Capella (α Aur)', 5.278, 45.998, 0.08),"
                "(24436, 'Rigel (β Ori)', 5.242, -8.202, 0.13),"
                "(32349, 'Sirius (α CMa)', 6.752, -16.716, -1.46),"
                "(36850, 'Castor (α Gem)', 7.577, 31.888, 1.58),"
                "(25930, 'HIP 25930', 5.533, -0.299, 2.25)");
        db.exec("INSERT INTO dsos(designation, other, messier, type, ra_hours, dec_deg, "
                "magnitude, major_arcmin, minor_arcmin, name_es) VALUES "
                "('NGC 1976', 'M 42', 42, 'bn', 5.588, -5.391, 4.0, 90.0, 60.0, "
                "'Nebulosa de Orión'),"
                "('NGC 224', 'M 31', 31, 's', 0.712, 41.269, 3.44, 189.1, 61.7, "
                "'Galaxia Andrómeda'),"
                "('NGC 2392', NULL, NULL, 'pn', 7.486, 20.912, 9.1, 0.8, 0.7, NULL)");
        observations::ObservationLog log(fx.db_path());
        observations::NewSession session;
        session.name = "Invierno";
        session.date_utc = "2025-01-10 21:00:00";
        session.date_jd = testing_support::jd_of(2025, 1, 10, 21);
        observations::NewObservation first;
        first.object_name = "M42";
        first.utc = session.date_utc;
        first.jd = session.date_jd;
        log.create_session(session, first);
    }

    QString db() const { return QString::fromStdString(fx.db_path()); }

    CliRun suggest(QStringList more) const {
        QStringList args = {"--db",   db(),         "suggest", "--place",      "Madrid",
                            "--date", "2026-12-17", "--tz",    "Europe/Madrid"};
        return run_cli(args + more);
    }

    testing_support::SeededDb fx;
};

// Each row is the core's suggestion of the same rank: names, kind, magnitude, the best time and
// the stretch on the UTC and the zone's clocks, the Moon's distance, the score and its parts.
TEST_F(CliSuggest, TheRowsAreTheCoresSuggestionsInOrder) {
    const CliRun r = suggest({});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = csv::parse(r.out);
    ASSERT_FALSE(rows.empty());
    const std::vector<std::string>& h = rows.front();

    const sim::SolarSystem model = store::load_model(fx.db_path());
    const events::SkyEphemeris eph(model);
    planner::ObserverSite place = *planner::PlacesStore(fx.db_path()).find("Madrid");
    place.zone_id = "Europe/Madrid";
    const planner::Zone zone = *planner::Zone::named("Europe/Madrid");
    astro::CalendarTime date;
    date.year = 2026;
    date.month = 12;
    date.day = 17;
    const events::NightSummary night =
        events::plan_night(eph, place, planner::night_window(date, zone)).summary;
    const planner::SuggestionCatalogue catalogue(fx.db_path(), eph);
    const planner::SuggestionNight core =
        planner::suggest(catalogue, eph, place, night, {}, planner::logged_objects(fx.db_path()));
    ASSERT_EQ(rows.size(), core.rows.size() + 1) << r.out;
    ASSERT_GE(core.rows.size(), 5u);

    auto utc = [](double jd) { return astro::format_utc(astro::jd_to_utc(jd)); };
    for (std::size_t i = 0; i < core.rows.size(); ++i) {
        const auto& row = rows[i + 1];
        const planner::Suggestion& s = core.rows[i];
        SCOPED_TRACE(s.name);
        ASSERT_EQ(row.size(), h.size());
        EXPECT_EQ(row[column(h, "rank")], std::to_string(i + 1));
        EXPECT_EQ(row[column(h, "name")], s.name);
        EXPECT_EQ(row[column(h, "kind")], planner::kind_key(s.kind));
        EXPECT_EQ(row[column(h, "type")], s.type_es);
        EXPECT_NEAR(std::stod(row[column(h, "mag")]), s.magnitude, 0.05);
        EXPECT_EQ(row[column(h, "best_utc")], utc(s.best_jd));
        EXPECT_EQ(row[column(h, "best_local")], zone.local_text(s.best_jd));
        EXPECT_EQ(row[column(h, "start_local")], zone.local_text(s.start_jd));
        EXPECT_EQ(row[column(h, "end_utc")], utc(s.end_jd));
        EXPECT_NEAR(std::stod(row[column(h, "best_alt_deg")]), s.best_alt_deg, 0.05);
        EXPECT_NEAR(std::stod(row[column(h, "minutes")]), s.minutes, 0.5);
        EXPECT_NEAR(std::stod(row[column(h, "score")]), s.score.total(), 0.05);
        const double parts = std::stod(row[column(h, "score_altitude")]) +
                             std::stod(row[column(h, "score_magnitude")]) +
                             std::stod(row[column(h, "score_surface")]) +
                             std::stod(row[column(h, "score_moon")]);
        EXPECT_NEAR(parts, s.score.total(), 0.2);
    }
    // The diary's M42 is the Orion Nebula's row, with its date.
    const auto orion = std::find_if(rows.begin(), rows.end(), [&](const auto& row) {
        return row[column(h, "name")] == "M 42";
    });
    ASSERT_NE(orion, rows.end());
    EXPECT_EQ((*orion)[column(h, "observed")], "yes");
    EXPECT_EQ((*orion)[column(h, "last_observed")], "2025-01-10");
    EXPECT_NE((*orion)[column(h, "other_names")].find("Nebulosa de Orión"), std::string::npos);
}

// The options narrow the list: by kind, by count, by the limit, to what was never observed.
TEST_F(CliSuggest, OptionsNarrowTheList) {
    // Stars are suggested when asked for; every kind but them by default.
    const QStringList with_stars = {"--kind", "star", "--kind", "deep-sky"};
    const CliRun by_default = suggest({});
    ASSERT_EQ(by_default.status, 0) << by_default.err;
    const CliRun all = suggest(with_stars);
    ASSERT_EQ(all.status, 0) << all.err;
    const auto all_rows = csv::parse(all.out);
    const auto& h = all_rows.front();
    auto names = [&](const CliRun& r) {
        std::vector<std::string> out;
        const auto rows = csv::parse(r.out);
        for (std::size_t i = 1; i < rows.size(); ++i) {
            out.push_back(rows[i][column(h, "name")]);
        }
        return out;
    };
    auto has = [](const std::vector<std::string>& v, const std::string& n) {
        return std::find(v.begin(), v.end(), n) != v.end();
    };
    const auto every = names(all);
    ASSERT_TRUE(has(every, "M 42") && has(every, "NGC 2392") && has(every, "Capella (α Aur)"));
    // Stars without a proper name are left out unless every star is asked for.
    EXPECT_FALSE(has(every, "HIP 25930"));
    EXPECT_TRUE(has(names(suggest(with_stars + QStringList{"--all-stars"})), "HIP 25930"));
    const auto defaults = names(by_default);
    EXPECT_TRUE(has(defaults, "M 42"));
    EXPECT_FALSE(has(defaults, "Capella (α Aur)"));

    const struct {
        const char* label;
        QStringList args;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"deep-sky only", {"--kind", "deep-sky"}, {"M 42", "NGC 2392"}, {"Capella (α Aur)"}},
        {"stars and deep-sky",
         {"--kind", "star", "--kind", "deep-sky"},
         {"M 42", "Capella (α Aur)"},
         {}},
        {"naked eye", {"--limit-mag", "6"}, {"M 42", "Capella (α Aur)"}, {"NGC 2392"}},
        {"never observed", {"--never-observed"}, {"NGC 2392"}, {"M 42"}},
        {"Rigel never reaches 45 degrees",
         {"--min-alt", "45"},
         {"Capella (α Aur)"},
         {"Rigel (β Ori)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const CliRun r = suggest(c.args.contains("--kind") ? c.args : with_stars + c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        const auto got = names(r);
        for (const auto& n : c.present) {
            EXPECT_TRUE(has(got, n)) << n;
        }
        for (const auto& n : c.absent) {
            EXPECT_FALSE(has(got, n)) << n;
        }
    }
    const CliRun two = suggest(with_stars + QStringList{"--count", "2"});
    ASSERT_EQ(two.status, 0) << two.err;
    const auto first_two = names(two);
    ASSERT_EQ(first_two.size(), 2u);
    EXPECT_EQ(first_two[0], every[0]);
    EXPECT_EQ(first_two[1], every[1]);
}

// Bad input is refused with status 2, one Spanish line and nothing on the output; a night without
// astronomical darkness answers the header alone and says why.
TEST_F(CliSuggest, RefusalsAndANightWithoutDarkness) {
    const struct {
        QStringList args;
        const char* says;
    } refused[] = {
        {{"--min-alt", "95"}, "--min-alt debe estar en -2..89"},
        {{"--min-minutes", "-5"}, "--min-minutes debe estar en 0..1440"},
        {{"--moon-sep", "200"}, "--moon-sep debe estar en 0..180"},
        {{"--limit-mag", "once"}, "--limit-mag debe ser un número decimal"},
        {{"--kind", "galaxia"}, "--kind"},
        {{"--count", "0"}, "--count debe ser 1 o más"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun r = suggest(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    const CliRun unknown =
        run_cli({"--db", db(), "suggest", "--place", "Atlantida", "--date", "2026-12-17"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("lugar desconocido"), std::string::npos) << unknown.err;

    {
        SQLite::Database conn(fx.db_path(), SQLite::OPEN_READWRITE);
        conn.exec("INSERT INTO observer_locations(name, country, lat, lon, tz) VALUES "
                  "('Tromso', 'Noruega', 69.65, 18.96, 1.0)");
    }
    const CliRun summer = run_cli({"--db", db(), "suggest", "--place", "Tromso", "--date",
                                   "2027-06-21", "--tz", "Europe/Oslo"});
    ASSERT_EQ(summer.status, 0) << summer.err;
    EXPECT_EQ(csv::parse(summer.out).size(), 1u) << summer.out;
    EXPECT_NE(summer.err.find("no tiene oscuridad astronómica"), std::string::npos) << summer.err;

    const CliRun help = run_cli({"suggest", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--never-observed"), std::string::npos);
}

} // namespace
