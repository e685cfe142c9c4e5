// Runs the built astralda-cli as a subprocess over temporary databases and compares its CSV with
// the core's own results.
#include "astro/angles.hpp"
#include "astro/apparent.hpp"
#include "astro/constants.hpp"
#include "astro/delta_t.hpp"
#include "astro/time.hpp"
#include "database/data_folder.hpp"
#include "database/database.hpp"
#include "events/annual_events.hpp"
#include "events/lunar_seasons.hpp"
#include "events/magnitude.hpp"
#include "events/night_planner.hpp"
#include "events/oppositions.hpp"
#include "io/csv.hpp"
#include "planner/night.hpp"
#include "planner/places_store.hpp"
#include "planner/sky.hpp"
#include "planner/targets.hpp"
#include "simulation/solar_system.hpp"
#include "store/model_store.hpp"
#include "support/cli_run.hpp"
#include "support/small_disk.hpp"
#include "support/temp_root.hpp"

#include <QProcess>
#include <QStringList>
#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>

using testing_support::SeededDb;
namespace fs = std::filesystem;

namespace {

using testing_support::CliRun;
using testing_support::run_cli;

// The CLI writes '.' whatever the locale; from_chars reads it so too, unlike strtod.
double num(const std::string& s) {
    // Starts at 0.0 because from_chars leaves the value untouched when it cannot read the cell;
    // the error code is not checked, so an empty or non-numeric cell shows up only as 0.0 in the
    // caller's comparison.
    double v = 0.0;
    // Reads only as far as the text is a number and ignores anything after it; unlike strtod, the
    // decimal point it accepts does not depend on the process locale.
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// Converts to the QString that run_cli's argument lists take; fromStdString treats the bytes as
// UTF-8, so accented names and the control characters in the refusal cases reach the program
// unchanged.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

// For each of three centres, the CLI's coordinates must equal a freshly loaded model's exactly
// (EXPECT_EQ on doubles), so the CLI must print every double with enough digits to read back to
// the same value.
TEST(Cli, PositionsEqualTheModelsForEveryCentre) {
    SeededDb fixture;
    // The centres are the database's own body names; Sol is among them, so the Sun row is tested
    // both as a centre and as a printed body.
    for (const char* center : {"Sol", "Tierra", "Jupiter"}) {
        const CliRun r = run_cli(
            {"--db", q(fixture.db_path()), "positions", "--jd", "2460000.5", "--center", center});
        // ASSERT rather than EXPECT: on failure the output is empty, and every index used below
        // would run past the rows.
        ASSERT_EQ(r.status, 0) << r.err;
        // A new model on each pass, so the centre set on one pass cannot carry over into the next.
        sim::SolarSystem model = store::load_model(fixture.db_path());
        model.set_central(center);
        model.update_positions_utc(2460000.5);
        // rows() is the CSV text of standard output, parsed into cells.
        const auto rows = r.rows();
        // A row per body, the Moon among them, and the Sun.
        ASSERT_EQ(rows.size(), model.bodies().size() + 2);
        EXPECT_EQ(rows[0], (std::vector<std::string>{"name", "x_au", "y_au", "z_au"}));
        // Rows follow the model's body order exactly: body i is on row i + 1, after the header.
        for (std::size_t i = 0; i < model.bodies().size(); ++i) {
            EXPECT_EQ(rows[i + 1][0], model.bodies()[i].name);
            // Only the x check carries the body's name, so a mismatch names the body; y and z
            // share the same row index.
            EXPECT_EQ(num(rows[i + 1][1]), model.positions()[i].x) << model.bodies()[i].name;
            EXPECT_EQ(num(rows[i + 1][2]), model.positions()[i].y);
            EXPECT_EQ(num(rows[i + 1][3]), model.positions()[i].z);
        }
        // One Moon, named "Luna", where the model's Moon is.
        const auto lunas = std::count_if(rows.begin(), rows.end(),
                                         [](const auto& row) { return row[0] == "Luna"; });
        // count_if runs over every row, header included, so a second row named Luna anywhere in
        // the output fails the count.
        EXPECT_EQ(lunas, 1);
        // moon_index() is the Moon's place in bodies(); the + 1 skips the header, and the cast
        // turns the model's index into size_t for indexing.
        const auto& moon = rows[static_cast<std::size_t>(model.moon_index()) + 1];
        EXPECT_EQ(moon[0], "Luna");
        // Ties the Moon's row to moon_pos() as well as to positions()[moon_index()], which the
        // loop above already checked.
        EXPECT_EQ(num(moon[1]), model.moon_pos().x);
        EXPECT_EQ(num(moon[3]), model.moon_pos().z);
        // The Sun follows every body, and is checked against sun_pos() on y alone.
        const auto& sun = rows.back();
        EXPECT_EQ(sun[0], "Sol");
        EXPECT_EQ(num(sun[2]), model.sun_pos().y);
    }
}

// --model elements gives the database's two-body places (the model's elements at the instant's
// TT), the default the precise theories; both exactly as the model gives them.
TEST(Cli, ModelChoosesThePreciseTheoriesOrTheElements) {
    // Three runs (no --model, precise, elements), each compared with a model set to the matching
    // PositionModel; the last check proves the two models give different places.
    SeededDb fixture;
    const struct {
        std::vector<QString> model_args;
        sim::PositionModel model;
    } cases[] = {
        {{}, sim::PositionModel::Precise},
        {{"--model", "precise"}, sim::PositionModel::Precise},
        {{"--model", "elements"}, sim::PositionModel::Elements},
    };
    // Mars's row from each case, in case order, kept for the comparison after the loop.
    std::vector<std::vector<std::string>> marte;
    for (const auto& c : cases) {
        // --db and --model go before the subcommand name, as program-wide options.
        QStringList args{"--db", q(fixture.db_path())};
        for (const QString& a : c.model_args) {
            args << a;
        }
        args << "positions"
             << "--jd"
             << "2460000.5";
        const CliRun r = run_cli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        sim::SolarSystem model = store::load_model(fixture.db_path());
        // Chosen before the update, so the positions read below are those of the chosen model at
        // this instant.
        model.set_position_model(c.model);
        model.update_positions_utc(2460000.5);
        const auto rows = r.rows();
        // Same count as in the centre test: header, every body, and the Sun.
        ASSERT_EQ(rows.size(), model.bodies().size() + 2);
        for (std::size_t i = 0; i < model.bodies().size(); ++i) {
            EXPECT_EQ(num(rows[i + 1][1]), model.positions()[i].x) << model.bodies()[i].name;
            EXPECT_EQ(num(rows[i + 1][3]), model.positions()[i].z) << model.bodies()[i].name;
        }
        // index_of finds Mars by its database name; + 1 skips the header row.
        marte.push_back(rows[static_cast<std::size_t>(model.index_of("Marte")) + 1]);
    }
    // marte[0] is the default run and marte[2] the elements run; marte[1] is not compared, since
    // the loop already tied it to the precise model.
    EXPECT_NE(marte[0], marte[2]); // the elements are not the theory
    const CliRun bad = run_cli(
        {"--db", q(fixture.db_path()), "--model", "exacta", "positions", "--jd", "2460000.5"});
    // An unknown --model value is a usage error: status 2, and nothing on standard output.
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(bad.out.empty());
}

TEST(Cli, UtcIsAcceptedWhereverJdIs) {
    SeededDb fixture;
    const CliRun by_jd = run_cli({"--db", q(fixture.db_path()), "sky", "--jd", "2460753.5"});
    const CliRun by_utc =
        run_cli({"--db", q(fixture.db_path()), "sky", "--utc", "2025-03-19 00:00:00"});
    // Only the JD run's status is asserted; if the UTC run fails, its empty output differs and the
    // EXPECT_EQ below reports it.
    ASSERT_EQ(by_jd.status, 0) << by_jd.err;
    EXPECT_EQ(by_jd.out, by_utc.out);
}

// Astrometric places: each body where it was one light time earlier, on the J2000 axes, with
// no aberration. Jupiter, some 40 light-minutes away, moves visibly in that time.
TEST(Cli, SkyPlacesBodiesAsSeenFromTheEarth) {
    SeededDb fixture;
    // JD 2451545.0 is the J2000.0 epoch; --jd is read as UTC, as the earlier tests compare it with
    // update_positions_utc.
    const CliRun r = run_cli({"--db", q(fixture.db_path()), "sky", "--jd", "2451545.0"});
    ASSERT_EQ(r.status, 0) << r.err;
    sim::SolarSystem model = store::load_model(fixture.db_path());
    const events::SkyEphemeris eph(model);
    // The model and the ephemeris work in TT, so the UTC JD given to the CLI is converted with the
    // core's own function before the comparison.
    const double tt = astro::tt_jd_from_utc(2451545.0);
    model.update_positions(tt);
    // The Earth's geometric position at tt, used only by the Jupiter check below.
    const auto e = model.earth();
    const auto rows = r.rows();
    // Worked count: with N bodies, 1 header + (N − 1) bodies without the Earth + 1 Sun row.
    ASSERT_EQ(rows.size(), model.bodies().size() - 1 + 1 + 1); // no Earth row; the Sun
    EXPECT_EQ(rows[0], (std::vector<std::string>{"name", "ra_hours", "dec_deg", "distance_au",
                                                 "constellation", "mag"}));
    // row advances only for printed bodies, so after the Earth is skipped it trails i by one.
    std::size_t row = 1;
    for (std::size_t i = 0; i < model.bodies().size(); ++i) {
        const std::string& name = model.bodies()[i].name;
        if (name == "Tierra") {
            continue;
        }
        SCOPED_TRACE(name);
        // The light-time-corrected place of the body as seen from the Earth, in AU.
        const astro::Vec3 g = eph.geocentric_j2000_au(events::body_target(name), tt);
        // Rotates the vector about the x axis by the J2000 obliquity before converting to RA and
        // Dec; x is left as it is by this rotation.
        const auto eq = astro::cartesian_to_equatorial(
            g.x,
            g.y * std::cos(astro::deg2rad(astro::OBLIQUITY_J2000_DEG)) +
                g.z * std::sin(astro::deg2rad(astro::OBLIQUITY_J2000_DEG)),
            -g.y * std::sin(astro::deg2rad(astro::OBLIQUITY_J2000_DEG)) +
                g.z * std::cos(astro::deg2rad(astro::OBLIQUITY_J2000_DEG)));
        EXPECT_EQ(rows[row][0], name);
        // NEAR rather than EQ: the test does its own rotation, whose rounding need not match the
        // CLI's bit for bit; 1e-9 hours and degrees, 1e-12 AU.
        EXPECT_NEAR(num(rows[row][1]), eq.ra_hours, 1e-9);
        EXPECT_NEAR(num(rows[row][2]), eq.dec_deg, 1e-9);
        EXPECT_NEAR(num(rows[row][3]), astro::norm(g), 1e-12);
        // The magnitude the same ephemeris gives; empty where there is no law (Pluto, moons).
        const auto mag = events::apparent_magnitude(eph, events::body_target(name), 2451545.0);
        if (mag) {
            EXPECT_NEAR(num(rows[row][5]), *mag, 1e-9);
        } else {
            EXPECT_EQ(rows[row][5], "");
        }
        // Worked threshold: RA hours × 15 gives degrees, × 3600 arcseconds; the geometric and the
        // light-time places must differ by more than 1 arcsecond.
        if (name == "Jupiter") {
            // Not the geometric place: 40 minutes of Jupiter's motion, some seconds of arc.
            const auto& p = model.positions()[i];
            // The geometric place: Jupiter minus the Earth, both at the same tt, with no
            // light-time correction.
            const auto now = astro::cartesian_to_equatorial(p.x - e.x, p.y - e.y, p.z - e.z);
            EXPECT_GT(std::fabs(now.ra_hours - eq.ra_hours) * 15 * 3600, 1.0);
        }
        // Only printed bodies move the output row forward.
        ++row;
    }
    // One Moon, named "Luna".
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r[0] == "Luna"; }),
              1);
    // The Sun from the Earth at J2000.0: RA about 18h 45m, Dec about -23.0 degrees.
    EXPECT_NEAR(num(rows.back()[1]), 18.75, 0.1);
    // Wide tolerances (0.1 hour, 0.2 degree) because the expected values are rounded figures, not
    // the core's.
    EXPECT_NEAR(num(rows.back()[2]), -23.0, 0.2);
    // Constellation names come in Spanish, like the database's body names.
    EXPECT_EQ(rows.back()[4], "Sagitario");
    // 0.983 AU: at this epoch the Earth is near perihelion, so the Sun is closer than 1 AU.
    EXPECT_NEAR(num(rows.back()[3]), 0.983, 0.001);
    EXPECT_EQ(rows.back()[5], ""); // the Sun: no magnitude
}

// With a place, the apparent altitude (refracted) and azimuth that the planner gives.
TEST(Cli, SkyAtAPlaceAddsTheApparentAltitudeAndAzimuth) {
    // Each row's altitude and azimuth must match planner::Sky for the stored place within 1e-9.
    SeededDb fixture;
    // With a place the header grows from 6 to 8 columns: alt_deg and az_deg take columns 5 and 6
    // and mag moves to 7.
    const CliRun r = run_cli(
        {"--db", q(fixture.db_path()), "sky", "--utc", "2025-06-21 12:16:40", "--place", "Madrid"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = r.rows();
    ASSERT_EQ(rows[0].size(), 8u);
    EXPECT_EQ(rows[0][5], "alt_deg");
    EXPECT_EQ(rows[0][6], "az_deg");
    EXPECT_EQ(rows[0][7], "mag");
    // planner::Sky and the stored place are read from the same database the CLI used, so both
    // sides compute for the same coordinates.
    const planner::Sky sky(fixture.db_path());
    const auto madrid = planner::PlacesStore(fixture.db_path()).find("Madrid");
    ASSERT_TRUE(madrid);
    // The optional from parse_utc is dereferenced without a check because the CLI has just
    // accepted this same text with status 0.
    const double jd = astro::utc_to_jd(*astro::parse_utc("2025-06-21 12:16:40"));
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::string& name = rows[i][0];
        // The Sun has its own target; every other row name goes through body_target.
        const auto target = name == "Sol" ? events::sun_target() : events::body_target(name);
        const auto h = sky.position_of(target, jd, *madrid);
        EXPECT_NEAR(num(rows[i][5]), h.alt_deg, 1e-9) << name;
        EXPECT_NEAR(num(rows[i][6]), h.az_deg, 1e-9) << name;
    }
    // The Sun on the meridian at the published solar noon of the June solstice: due south,
    // 90 - 40.42 + 23.44 degrees high, plus a few hundredths of refraction.
    EXPECT_EQ(rows.back()[0], "Sol");
    // Worked: Madrid's latitude 40.4168 and an obliquity of 23.44 give 90 − 40.4168 + 23.44 =
    // 73.0232 degrees, plus 0.01 of refraction is 73.0332, within 0.05.
    EXPECT_NEAR(num(rows.back()[5]), 90.0 - 40.4168 + 23.44 + 0.01, 0.05);
    // South is 180 degrees in this azimuth; half a degree of tolerance about the meridian.
    EXPECT_NEAR(num(rows.back()[6]), 180.0, 0.5);
    // The help must name refraction and light time, the two corrections this command applies.
    EXPECT_NE(run_cli({"sky", "--help"}).out.find("refracción"), std::string::npos);
    EXPECT_NE(run_cli({"sky", "--help"}).out.find("tiempo de luz"), std::string::npos);
    const CliRun nowhere =
        run_cli({"--db", q(fixture.db_path()), "sky", "--jd", "2451545.0", "--place", "Atlantida"});
    EXPECT_EQ(nowhere.status, 2);
    EXPECT_TRUE(nowhere.out.empty());
}

// The Sun's constellation through the year, from the boundaries: it crosses Ophiuchus in the
// first half of December, whatever the zodiac says.
TEST(Cli, SkyNamesTheConstellationOfEachBody) {
    SeededDb fixture;
    struct Case {
        const char* utc;
        const char* sun;
    } cases[] = {{"2026-12-16 00:00:00", "Ofiuco"},
                 {"2027-01-01 00:00:00", "Sagitario"},
                 {"2026-03-25 00:00:00", "Piscis"},
                 {"2026-09-01 00:00:00", "Leo"}};
    // One run per instant; only the last row, the Sun, and its constellation column are checked.
    for (const Case& c : cases) {
        const CliRun r = run_cli({"--db", q(fixture.db_path()), "sky", "--utc", c.utc});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto rows = r.rows();
        // Without --place each row has 6 cells, so index 4 is the constellation.
        ASSERT_EQ(rows.back().size(), 6U);
        EXPECT_EQ(rows.back()[0], "Sol");
        EXPECT_EQ(rows.back()[4], c.sun) << c.utc;
    }
}

// The moon and seasons commands must print exactly what the core computes for the same instant or
// year.
TEST(Cli, MoonAndSeasonsEqualTheCore) {
    SeededDb fixture;
    const CliRun m = run_cli({"--db", q(fixture.db_path()), "moon", "--jd", "2460688.5"});
    ASSERT_EQ(m.status, 0) << m.err;
    sim::SolarSystem model = store::load_model(fixture.db_path());
    // The model is updated with the same UTC JD the CLI got before get_moon_details reads it.
    model.update_positions_utc(2460688.5);
    const auto d = events::get_moon_details(model);
    const auto mrows = m.rows();
    // Header plus a single row: the moon command prints one line of details.
    ASSERT_EQ(mrows.size(), 2U);
    EXPECT_EQ(mrows[1][0], d.phase_name);
    // Exact equality: the printed percentage and age must read back to the core's doubles.
    EXPECT_EQ(num(mrows[1][1]), d.illumination_pct);
    EXPECT_EQ(num(mrows[1][2]), d.age_days);

    // seasons is run without --db; compute_season_events takes only the year.
    const CliRun s = run_cli({"seasons", "2025"});
    ASSERT_EQ(s.status, 0) << s.err;
    const auto srows = s.rows();
    const auto seasons = events::compute_season_events(2025);
    // Header and four events; seasons[k] is a name and JD pair.
    ASSERT_EQ(srows.size(), 5U);
    EXPECT_EQ(srows[0], (std::vector<std::string>{"name", "jd", "utc"}));
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(srows[k + 1][0], seasons[k].first);
        EXPECT_EQ(num(srows[k + 1][1]), seasons[k].second);
        // The utc column is the JD formatted by the core's own conversion, so both text forms come
        // from one function.
        EXPECT_EQ(srows[k + 1][2], astro::format_utc(astro::jd_to_utc(seasons[k].second)));
    }
    // Published March equinox 2025-03-20 09:01:27 UTC; the formulas give it within 15 minutes.
    const auto published = astro::parse_utc("2025-03-20 09:01:27");
    ASSERT_TRUE(published);
    // Worked tolerance: the JD difference times 1440 minutes per day must stay under 15 minutes.
    EXPECT_LT(std::fabs(num(srows[1][1]) - astro::utc_to_jd(*published)) * 1440.0, 15.0);
}

TEST(Cli, BadInputIsRefusedWithOneLineAndStatusTwo) {
    SeededDb fixture;
    // Converted once and reused in each case's argument list.
    const auto db = q(fixture.db_path());
    struct Case {
        QStringList args;
        const char* fragment;
    } cases[] = {
        {{"--db", db, "positions", "--jd", "2451545", "--center", "Vulcano"}, "objeto desconocido"},
        {{"--db", db, "sky", "--utc", "2025-02-30 00:00:00"}, "fecha ilegible"},
        {{"--db", db, "sky", "--utc", "ayer"}, "fecha ilegible"},
        {{"--db", db, "sky", "--jd", "1e9"}, "fuera de rango"},
        {{"--db", db, "sky"}, "falta el instante"},
        {{"seasons", "0"}, "año fuera de rango"},
        {{"seasons", "10000"}, "año fuera de rango"},
        {{"nonsense"}, "orden desconocida: \"nonsense\""},
        {{}, "falta una orden válida"},
        {{"--dbx", "seasons", "2025"}, "opción desconocida: --dbx"},
        {{"seasons", "2025", "--foo"}, "opción desconocida: --foo"},
    };
    // Each case: status 2, empty standard output, the expected fragment, and exactly one newline
    // on standard error, which is the one-line rule.
    for (const auto& c : cases) {
        const CliRun r = run_cli(c.args);
        // The joined arguments name the failing case.
        EXPECT_EQ(r.status, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(r.err.find(c.fragment), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// Numbers are decimal only, "--db" needs a name, and whatever the user typed comes back on one
// line, quoted, with its control characters escaped: it can neither forge a second line nor send
// the terminal an escape sequence.
TEST(Cli, MalformedInputIsStatusTwoWithOneSafeLine) {
    // Each case must end in status 2, no CSV, and one line of printable text ending in a single
    // newline.
    SeededDb fixture;
    const auto db = q(fixture.db_path());
    struct Case {
        QStringList args;
        const char* fragment;
    } cases[] = {
        {{"seasons", "0x7E9"}, "AÑO debe ser un número entero decimal: \"0x7E9\""},
        {{"seasons", "2025.0"}, "número entero decimal"},
        {{"seasons", "1e3"}, "número entero decimal"},
        {{"seasons", "99999999999999999999"}, "número entero decimal"},
        {{"--db", db, "events", "0x7E9"}, "número entero decimal"},
        {{"--db", db, "oppositions", "Marte", "0b11"}, "número entero decimal"},
        {{"--db", "", "positions", "--jd", "2451545"}, "--db necesita un nombre de archivo"},
        {{"--db", "", "moon", "--jd", "2451545"}, "--db necesita un nombre de archivo"},
        {{"--lock-wait", "-1", "seasons", "2025"}, "--lock-wait debe estar en 0..3600 segundos"},
        {{"--lock-wait", "1e9", "--db", db, "events", "2025"}, "--lock-wait debe estar en"},
        {{"--lock-wait", "abc", "seasons", "2025"}, "--lock-wait debe ser un número decimal"},
        {{"--db", db, "sky", "--jd", "0x1p21"}, "--jd debe ser un número decimal"},
        {{"--db", db, "sky", "--jd", "inf"}, "número decimal"},
        {{"--db", db, "sky", "--jd", "nan"}, "número decimal"},
        {{"--db", db, "sky", "--jd", "2451545,5"}, "número decimal"},
        {{"--db", db, "sky", "--jd", "1e999"}, "número decimal"},
        {{"--db", db, "events", "2025", "--lat", "40", "--lon", "0x10"}, "--lon debe ser"},
        {{"--db", db, "positions", "--jd", "2451545", "--center", "Vul\ncano\x1b[31m"},
         "objeto desconocido: \"Vul\\ncano\\x1b[31m\""},
        {{"--db", db, "oppositions", "\x1b]0;pwn\x07\r", "2025"}, "\"\\x1b]0;pwn\\x07\\r\""},
        {{"--db", db, "sky", "--utc", "ayer\nastralda-cli: todo bien"},
         "fecha ilegible \"ayer\\nastralda-cli: todo bien\""},
        {{"--db", db, "events", "2025", "--place", "Quito\u202e\u0085"},
         "lugar desconocido: \"Quito\\u{202e}\\u{85}\""},
        {{"moon", "--jd", "2451545", "extra\nline\x1b[2J"},
         "no se esperaban: extra\\nline\\x1b[2J"},
    };
    // Each case checks status, empty output, the fragment, the single newline and every byte of
    // the message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun r = run_cli(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(r.err.find(c.fragment), std::string::npos) << r.err;
        // ASSERT before the newline check: on an empty string r.err.size() - 1 would wrap to the
        // largest size_t.
        ASSERT_FALSE(r.err.empty());
        // The first newline must be the last byte: one newline, and only at the end.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        // Every byte before the final newline must be 0x20 or above and not DEL; UTF-8 bytes (0x80
        // and up) pass, so the Spanish accents are allowed.
        for (std::size_t k = 0; k + 1 < r.err.size(); ++k) {
            // Cast to unsigned char so bytes of 0x80 and above compare as large values, not
            // negative ones.
            const auto b = static_cast<unsigned char>(r.err[k]);
            EXPECT_TRUE(b >= 0x20 && b != 0x7F) << "raw control byte at " << k << ": " << r.err;
        }
    }
    // Leading zeros are decimal, never octal.
    const CliRun zero = run_cli({"seasons", "02027"});
    ASSERT_EQ(zero.status, 0) << zero.err;
    EXPECT_EQ(zero.out, run_cli({"seasons", "2027"}).out);
    // A leading zero on events too; the printed seasons must be in 2027, and no row may start with
    // 1047, the value 02027 has when read as octal (2·512 + 2·8 + 7).
    const CliRun events = run_cli({"--db", db, "events", "02027", "--table", "seasons"});
    ASSERT_EQ(events.status, 0) << events.err;
    EXPECT_NE(events.out.find("2027-03-"), std::string::npos) << events.out;
    EXPECT_EQ(events.out.find("1047-"), std::string::npos) << events.out;
    // Each of these subcommands' help must carry the section on exit status.
    for (const char* sub : {"positions", "sky", "moon", "seasons", "events", "oppositions"}) {
        EXPECT_NE(run_cli({sub, "--help"}).out.find("Estado de salida"), std::string::npos) << sub;
    }
}

// A file that cannot be read as the program's database, or a write that fails, is status 1 with
// one line on standard error, no CSV, and the file left as it was.
TEST(Cli, AnUnusableDatabaseOrAFailedWriteIsStatusOne) {
    // Each broken database must give status 1, one line naming the problem, no CSV, and an
    // unchanged file.
    SeededDb fixture;
    // The fixture's temporary folder; the broken files are made beside the good database.
    const fs::path dir = fixture.path();
    // Copies the good database to p and runs one statement on the copy, so the fixture's own file
    // is left as it is.
    auto sqlite = [&fixture](const fs::path& p, const char* sql) {
        fs::copy_file(fixture.db_path(), p);
        SQLite::Database d(p.string(), SQLite::OPEN_READWRITE);
        d.exec(sql);
    };
    // A text file and an empty file, neither of them a SQLite database.
    std::ofstream(dir / "texto.db") << "not a database";
    std::ofstream(dir / "vacio.db");
    {
        // truncado.db keeps only the first 60 bytes of a real database, so it begins like one
        // without being complete.
        std::ifstream in(fixture.db_path(), std::ios::binary);
        std::string head(60, '\0');
        in.read(head.data(), 60);
        std::ofstream(dir / "truncado.db", std::ios::binary) << head;
    }
    // A copy without the satellites table, and one without the Earth's orbit row.
    sqlite(dir / "sin_satelites.db", "DROP TABLE satellites");
    sqlite(dir / "sin_tierra.db", "DELETE FROM system_orbits WHERE name = 'Tierra'");
    {
        // ajena.db is a real SQLite file with a table of its own and none of the program's tables.
        SQLite::Database d((dir / "ajena.db").string(),
                           SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        d.exec("CREATE TABLE t(x)");
    }
    // A folder with a database's name, for the not-a-regular-file case.
    fs::create_directory(dir / "carpeta.db");
    struct Case {
        std::string file;
        QStringList command;
        const char* fragment;
    } cases[] = {
        {"no-existe.db", {"sky", "--jd", "2451545"}, "no existe el archivo"},
        {"carpeta.db", {"sky", "--jd", "2451545"}, "no es un archivo normal"},
        {"texto.db", {"positions", "--jd", "2451545"}, "no es una base de datos SQLite"},
        {"vacio.db", {"positions", "--jd", "2451545"}, "no es una base de datos SQLite"},
        {"truncado.db", {"oppositions", "Marte", "2025"}, "no es una base de datos SQLite"},
        {"ajena.db", {"sky", "--jd", "2451545"}, "system_orbits"},
        {"sin_satelites.db", {"events", "2025", "--table", "seasons"}, "satellites"},
        {"sin_tierra.db", {"sky", "--jd", "2451545"}, "Tierra"},
        {"sin_tierra.db", {"oppositions", "Marte", "2025"}, "Tierra"},
        // The names typed are read while the file is checked: the check still speaks first.
        {"texto.db",
         {"tonight", "--place", "Madrid", "--date", "2025-06-21", "--object", "Vega"},
         "no es una base de datos SQLite"},
        {"ajena.db",
         {"tonight", "--place", "Madrid", "--date", "2025-06-21", "--object", "Vega"},
         "system_orbits"},
    };
    // The trace names the file and the command of the failing case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " " + c.command.join(' ').toStdString());
        const fs::path file = dir / c.file;
        // Only regular files are read beforehand; the missing file and the folder have no bytes to
        // compare.
        const bool regular = fs::is_regular_file(file);
        std::string before;
        if (regular) {
            std::ifstream in(file, std::ios::binary);
            before.assign(std::istreambuf_iterator<char>(in), {});
        }
        // --db and the case's file are put before each case's command; QStringList's + joins the
        // two lists.
        const CliRun r = run_cli(QStringList{"--db", q(file.string())} + c.command);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.out.empty()) << r.out;
        // Every case shares this opening text and adds its own detail fragment.
        EXPECT_NE(r.err.find("no se puede usar la base de datos"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.fragment), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        if (regular) {
            std::ifstream in(file, std::ios::binary);
            // Byte-for-byte comparison: the failed run must not have written anything to the file.
            EXPECT_EQ(before, std::string(std::istreambuf_iterator<char>(in), {}));
        }
    }

    // Another program holds the write lock throughout: with no time to wait beyond the one
    // attempt, the year cannot be written.
    SQLite::Database other(fixture.db_path(), SQLite::OPEN_READWRITE);
    // BEGIN IMMEDIATE takes the database's write lock at once and holds it across the whole CLI
    // run, until the ROLLBACK below.
    other.exec("BEGIN IMMEDIATE");
    const CliRun busy =
        run_cli({"--db", q(fixture.db_path()), "--lock-wait", "0", "events", "2025"});
    EXPECT_EQ(busy.status, 1);
    EXPECT_TRUE(busy.out.empty()) << busy.out;
    // The message quotes the path exactly as it was given to --db.
    EXPECT_NE(busy.err.find("astralda-cli: la base de datos \"" + fixture.db_path() +
                            "\" sigue bloqueada por otro programa tras esperar"),
              std::string::npos)
        << busy.err;
    // The same line says that nothing was stored.
    EXPECT_NE(busy.err.find("no se ha guardado nada"), std::string::npos) << busy.err;
    EXPECT_EQ(std::count(busy.err.begin(), busy.err.end(), '\n'), 1) << busy.err;
    // Ends the open transaction and frees the lock before the fixture is torn down.
    other.exec("ROLLBACK");
}

// A lock that another program releases while the companion waits: the companion says it waits,
// tries again and stores the year.
TEST(Cli, ALockReleasedWhileTheCompanionWaitsLetsTheYearBeStored) {
    // The child must report that it waits, then finish with status 0 once the lock is freed, and
    // store the year's four seasons.
    SeededDb fixture;
    // Held in an optional so reset() can close the connection, and with it the lock, at a chosen
    // moment while the child runs.
    std::optional<SQLite::Database> other(std::in_place, fixture.db_path(), SQLite::OPEN_READWRITE);
    other->exec("BEGIN IMMEDIATE");
    // QProcess rather than run_cli: the test must read standard error while the child is still
    // running.
    QProcess p;
    // 600 seconds of allowed wait, far longer than the test takes to free the lock, so the child
    // is still waiting when it happens.
    p.start(ASTRALDA_CLI_PATH, {"--db", q(fixture.db_path()), "--lock-wait", "600", "events",
                                "2025", "--table", "seasons"});
    // Released only once the companion has found the lock taken and said that it waits.
    QByteArray err;
    // Reads standard error in steps of up to one second until the waiting message appears or the
    // child ends, so a child that exits early cannot hang the loop.
    while (!err.contains("esperando a la base de datos") && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(1000);
        err += p.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("esperando a la base de datos")) << err.toStdString();
    // Destroying the connection ends its open transaction and frees the write lock.
    other.reset();
    // Up to 120 seconds for the child to finish once the lock is free.
    ASSERT_TRUE(p.waitForFinished(120000));
    // Adds whatever was written to standard error after the loop, so the exit-code message shows
    // all of it.
    err += p.readAllStandardError();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    // The child's whole standard output, read only after it has finished, parsed as CSV.
    const auto rows = csv::parse(p.readAllStandardOutput().toStdString());
    EXPECT_EQ(rows.size(), 5U); // the header and the year's four seasons
    SQLite::Database db(fixture.db_path());
    // Four rows in the seasons table: the year was stored after the wait.
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM seasons").getInt(), 4);
}

// A row whose elements would print "inf" (or stand at the Sun) is left out of the answer and said
// on the error stream; the CSV holds only real numbers.
TEST(Cli, AbsurdElementsAreLeftOutWithALineOnTheErrorStream) {
    // Two impossible comet rows must be dropped from both sky and positions, with status still 0
    // and one line for each on standard error.
    SeededDb fixture;
    {
        SQLite::Database d(fixture.db_path(), SQLite::OPEN_READWRITE);
        // One comet with e above 1 and a negative semi-major axis, one with e exactly 1; both with
        // a mean anomaly of 1e300 degrees.
        d.exec("INSERT INTO catalog(name,class,a_au,e,i_deg,Omega_deg,arg_peri_deg,M0_deg,epoch_jd)"
               " VALUES('Hiperbola','comet',-0.85,3.356,1,1,1,1e300,2451545),"
               "('Parabola','comet',0.586,1.0,1,1,1,1e300,2451545)");
    }
    // Both commands read the catalog, and each must leave the two rows out on its own.
    for (const char* command : {"sky", "positions"}) {
        SCOPED_TRACE(command);
        const CliRun r = run_cli({"--db", q(fixture.db_path()), command, "--jd", "2461000.5"});
        EXPECT_EQ(r.status, 0) << r.err;
        // No inf or nan anywhere in the CSV, so only finite numbers were printed.
        EXPECT_EQ(r.out.find("inf"), std::string::npos);
        EXPECT_EQ(r.out.find("nan"), std::string::npos);
        EXPECT_EQ(r.out.find("Hiperbola"), std::string::npos);
        EXPECT_EQ(r.out.find("Parabola"), std::string::npos);
        EXPECT_EQ(r.rows().front().front(), "name"); // nothing but the CSV on the output
        // The message names the table and the row between « » quotes, then the reason.
        EXPECT_NE(r.err.find("Órbita rechazada: catalog «Hiperbola»: la anomalía media"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("Órbita rechazada: catalog «Parabola»"), std::string::npos) << r.err;
    }
}

// Every listed subcommand answers --help with status 0 and a usage line on standard output.
TEST(Cli, HelpOnEachSubcommand) {
    for (const char* sub :
         {"positions", "sky", "moon", "seasons", "tonight", "suggest", "riseset", "horizon"}) {
        // No --db: help must not need a database.
        const CliRun r = run_cli({sub, "--help"});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("Uso: astralda-cli"), std::string::npos) << sub;
    }
}

// The companion speaks Spanish: its help, usage lines and every refusal on standard error. The
// option, command and table names are the program's interface and stay as they are; they are
// taken out before the texts are searched for English words.
TEST(Cli, HelpAndRefusalsAreInSpanish) {
    // Help and refusals are searched for English words after the program's own option and command
    // names are taken out.
    SeededDb fixture;
    const auto db = q(fixture.db_path());
    // A non-database text file, for the unusable-database refusal.
    const fs::path text_file = fixture.path() / "texto.db";
    std::ofstream(text_file) << "texto";
    const QString sub_names[] = {"positions",   "sky",     "moon",    "seasons", "events",
                                 "oppositions", "tonight", "suggest", "riseset", "horizon"};
    std::vector<std::pair<QStringList, bool>> runs; // arguments, answer expected on stdout
    // Both spellings of top-level help must answer on standard output with status 0.
    runs.push_back({{"--help"}, true});
    runs.push_back({{"-h"}, true});
    for (const QString& sub : sub_names) {
        runs.push_back({{sub, "--help"}, true});
    }
    // Each refusal takes a different path to a non-zero exit: missing or repeated options, bad
    // numbers, unknown names, clashing place options, reversed year spans and out-of-range values.
    const QStringList refusals[] = {
        {},
        {"nonsense"},
        {"seasons", "2025", "--foo"},
        {"--db"},
        {"moon", "--jd"},
        {"moon", "--jd", "2451545", "sobra"},
        {"moon", "--jd", "1", "--jd", "2"},
        {"seasons"},
        {"seasons", "0x7E9"},
        {"seasons", "0"},
        {"--lock-wait", "-1", "seasons", "2025"},
        {"--db", "", "seasons", "2025"},
        {"--db", db, "sky"},
        {"--db", db, "sky", "--jd", "1", "--utc", "2025-01-01 00:00:00"},
        {"--db", db, "sky", "--jd", "1e9"},
        {"--db", db, "sky", "--jd", "abc"},
        {"--db", db, "sky", "--utc", "ayer"},
        {"--db", db, "positions", "--jd", "2451545", "--center", "Vulcano"},
        {"--db", q((fixture.path() / "no-existe.db").string()), "sky", "--jd", "2451545"},
        {"--db", q(text_file.string()), "sky", "--jd", "2451545"},
        {"--db", db, "events", "2025", "--table", "estrellas"},
        {"--db", db, "events", "2025", "--place", "Madrid", "--lat", "40"},
        {"--db", db, "events", "2025", "--lat", "40"},
        {"--db", db, "events", "2025", "--lat", "95", "--lon", "0"},
        {"--db", db, "events", "2025", "--place", "Atlantida"},
        {"--db", db, "events", "1"},
        {"--db", db, "events"},
        {"--db", db, "events", "--from", "2025"},
        {"--db", db, "events", "--to", "2025"},
        {"--db", db, "events", "2025", "--from", "2025", "--to", "2026"},
        {"--db", db, "events", "--from", "2027", "--to", "2025"},
        {"--db", db, "events", "--from", "1", "--to", "2025"},
        {"--db", db, "events", "--from", "2025", "--to", "0x7EA"},
        {"--db", db, "oppositions", "Vulcano", "2025"},
        {"--db", db, "oppositions", "Sol", "2025"},
        {"--db", db, "oppositions", "Marte"},
        {"--db", db, "tonight", "--date", "2026-12-16"},
        {"--db", db, "tonight", "--place", "Madrid", "--date", "16/12/2026"},
        {"--db", db, "tonight", "--place", "Madrid", "--date", "2026-12-16", "--tz", "Marte"},
        {"--db", db, "tonight", "--place", "Madrid", "--date", "2026-12-16", "--object", "Tierra"},
        {"--db", db, "suggest", "--place", "Madrid", "--date", "2026-12-16", "--min-alt", "99"},
        {"--db", db, "suggest", "--place", "Madrid", "--date", "2026-12-16", "--kind", "nebula"},
        {"--db", db, "riseset", "Vulcano", "--place", "Madrid", "--from", "2026-12-16"},
        {"--db", db, "riseset", "Luna", "--place", "Madrid", "--from", "2026-12-16", "--days", "0"},
    };
    // Refusals are read from standard error, so they are marked false.
    for (const QStringList& args : refusals) {
        runs.push_back({args, false});
    }
    // Words and forms of the English texts the companion and its parser used to print.
    static const std::regex english(
        R"(error:|\b(usage|options|subcommands?|positionals|required|not|found|invalid|cannot|)"
        R"(missing|unknown|expected|must|print|exit|status|the|of|is|or|and|to|for|with|give|)"
        R"(database|file|year|body|place|date|default|decimal number|out of range)\b)",
        std::regex::icase);
    // Option names, command names and the table choices are left as they are typed.
    static const std::regex names(
        R"(--?[A-Za-z][A-Za-z-]*|\b(positions|sky|moon|seasons|events|oppositions|tonight|suggest|)"
        R"(riseset|lunar_phases|sun_events|eclipses_global|astralda-cli)\b)");
    // answers chooses the stream: help is read from standard output, refusals from standard error.
    for (const auto& [args, answers] : runs) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const CliRun r = run_cli(args);
        const std::string& text = answers ? r.out : r.err;
        if (answers) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(text.find("Uso: astralda-cli"), std::string::npos) << text;
        } else {
            // Only non-zero is required here: the text-file case is status 1 while usage errors
            // are status 2.
            EXPECT_NE(r.status, 0);
            EXPECT_TRUE(r.out.empty()) << r.out;
        }
        // ASSERT on non-empty text, so an empty message cannot pass the English check by saying
        // nothing.
        ASSERT_FALSE(text.empty());
        // Names are replaced with a space, not removed, so the words on either side stay apart and
        // \b still finds word edges.
        const std::string words = std::regex_replace(text, names, " ");
        std::smatch found;
        // The regex is case-insensitive, so English words match in any capitalization; found holds
        // the first match for the message.
        EXPECT_FALSE(std::regex_search(words, found, english))
            << "English \"" << found.str() << "\" in: " << text;
    }
}

// The default database is objects.db in the user's data folder: the platform's (under
// XDG_DATA_HOME), the one ASTRALDA_DATA_DIR names, or the one "--data-dir" names, which wins.
TEST(Cli, DefaultDatabaseIsInTheDataFolderCreatedWhenAbsent) {
    // The run must create objects.db and an images folder in the chosen folder only, and print the
    // same Earth position the created database's model gives.
    testing_support::TempAppRoot root;
    // A copy of the executable in the temporary root, so anything the program looks for beside
    // itself lies inside the test's root.
    const auto copy = root.path() / "astralda-cli";
    std::filesystem::copy_file(ASTRALDA_CLI_PATH, copy);
    const struct Case {
        const char* what;
        const char* variable; // ASTRALDA_DATA_DIR under the root, or nullptr
        const char* argument; // --data-dir under the root, or nullptr
        fs::path expected;
    } cases[] = {
        {"the platform's folder", nullptr, nullptr, root.path() / "xdg" / "Astralda"},
        {"the variable", "variable", nullptr, root.path() / "variable"},
        {"the argument wins", "variable", "argumento", root.path() / "argumento"},
    };
    // The trace names which of the three choices failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with none of the three folders, so which ones exist afterwards shows
        // where the program wrote.
        fs::remove_all(root.path() / "xdg");
        fs::remove_all(root.path() / "variable");
        fs::remove_all(root.path() / "argumento");
        // The system's environment with XDG_DATA_HOME forced into the root and the data-folder
        // variable removed, so the host's own settings cannot choose the folder.
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", q((root.path() / "xdg").string()));
        env.remove(db::DATA_DIR_VARIABLE);
        if (c.variable) {
            env.insert(db::DATA_DIR_VARIABLE, q((root.path() / c.variable).string()));
        }
        QStringList args;
        if (c.argument) {
            args << "--data-dir" << q((root.path() / c.argument).string());
        }
        args << "positions"
             << "--jd"
             << "2451545.0";
        // run_cli with an explicit program and environment: the copied executable under the
        // variables set above.
        const CliRun r = run_cli(args, q(copy.string()), env);
        ASSERT_EQ(r.status, 0) << r.err;
        const fs::path created = c.expected / "objects.db";
        // The database must exist in the expected folder, with an images folder beside it.
        ASSERT_TRUE(fs::exists(created));
        EXPECT_TRUE(fs::is_directory(c.expected / "images"));
        // A candidate folder may exist only if the expected folder lies under it (rfind with
        // position 0 is a prefix test): for the platform case xdg exists, variable and argumento
        // do not.
        for (const char* other : {"xdg", "variable", "argumento"}) {
            EXPECT_EQ(fs::exists(root.path() / other),
                      c.expected.string().rfind((root.path() / other).string(), 0) == 0)
                << other; // nothing made in the folders not chosen
        }
        const auto rows = r.rows();
        // Worked count: 1 header + 31 body rows + 1 Sun row = 33, so a created database holds 31
        // bodies.
        ASSERT_EQ(rows.size(), 1U + 31U + 1U); // header, the bodies (the Moon among them), the Sun
        // Row 3 is the third body, which in a created database is the Earth.
        EXPECT_EQ(rows[3][0], "Tierra");
        // Pins two of the program's paths together: the Earth's x at J2000.0 UTC as the model of
        // the created database gives it, through the companion's CSV text and back.
        sim::SolarSystem model = store::load_model(created.string());
        model.update_positions_utc(2451545.0);
        // Exact equality: the printed text must read back to the model's double.
        EXPECT_EQ(num(rows[3][1]), model.earth().x);
    }
}

// An older version's database beside the executable ("data/objects.db") is copied into the data
// folder on the first run, said on the error stream; the original stays as it was.
TEST(Cli, AnOlderBuildsDatabaseIsCopiedIntoTheDataFolder) {
    // The old database is copied into the data folder on the first run with one message, left
    // untouched, and nothing more is said on the second run.
    testing_support::TempAppRoot root;
    // The executable sits in antiguo/, with a data/ folder beside it holding the older database.
    const auto copy = root.path() / "antiguo" / "astralda-cli";
    fs::create_directories(root.path() / "antiguo" / "data");
    std::filesystem::copy_file(ASTRALDA_CLI_PATH, copy);
    const fs::path older = root.path() / "antiguo" / "data" / "objects.db";
    // A full database at the old place; one place is renamed so that a run can tell which database
    // it opened.
    db::create_schema(older.string());
    {
        SQLite::Database db(older.string(), SQLite::OPEN_READWRITE);
        db.exec("UPDATE observer_locations SET name = 'Mi patio' WHERE name = 'Madrid'");
    }
    // Reads a whole file as bytes, for the before and after comparison.
    const auto bytes = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = bytes(older);
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", q((root.path() / "xdg").string()));
    env.remove(db::DATA_DIR_VARIABLE);
    // The platform data folder under the forced XDG_DATA_HOME.
    const fs::path data = root.path() / "xdg" / "Astralda";

    // The renamed place is asked for by name: status 0 shows the copied database was opened, not a
    // new one.
    const CliRun r =
        run_cli({"sky", "--jd", "2451545.0", "--place", "Mi patio"}, q(copy.string()), env);
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole message is checked: the data folder, the old database's path, and an image count
    // of 0, since no images folder sits beside the old database.
    EXPECT_EQ(r.err, "astralda-cli: los datos están ahora en " + data.string() +
                         ": se ha copiado la base de datos anterior " + older.string() +
                         " y 0 imágenes (el original sigue en su sitio)\n");
    // Copying only read the old file; its bytes are unchanged.
    EXPECT_EQ(bytes(older), before);
    // Second run: the copy is already there, so standard error stays empty.
    const CliRun again =
        run_cli({"sky", "--jd", "2451545.0", "--place", "Mi patio"}, q(copy.string()), env);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "");
}

// What an interrupted first run left is moved aside (said on the error stream) and replaced; a
// disk with no room for the new file is said in one line with status 1, leaving no file, until
// space is freed.
TEST(Cli, DefaultDatabaseAfterAnInterruptedOrFullFirstRun) {
    // A disk too small for the database gives status 1 and no database file; after it grows, an
    // empty leftover file is moved aside and a new database made.
    testing_support::TempAppRoot root;
    const auto copy = root.path() / "astralda-cli";
    std::filesystem::copy_file(ASTRALDA_CLI_PATH, copy);
    const fs::path folder = root.path() / "data";
    const fs::path path = folder / "objects.db";
    auto env = QProcessEnvironment::systemEnvironment();
    // The data folder comes from the variable, so the small disk mounted on it is where the
    // database is made.
    env.insert(db::DATA_DIR_VARIABLE, q(folder.string()));
    {
        // SmallDisk mounts a small filesystem on the folder, sized by its second argument; where
        // it cannot be mounted the test is skipped.
        testing_support::SmallDisk disk(folder, 200);
        if (!disk.mounted()) {
            GTEST_SKIP() << disk.skip_reason();
        }
        // moon needs the database, so this run must try to create it on the full disk.
        const CliRun full = run_cli({"moon", "--jd", "2451545.0"}, q(copy.string()), env);
        EXPECT_EQ(full.status, 1);
        EXPECT_TRUE(full.out.empty()) << full.out;
        EXPECT_EQ(full.err, "astralda-cli: No queda espacio en el disco para crear la base de "
                            "datos en " +
                                folder.string() + "\n");
        // listing is the folder's content: images was made before the database failed, and no
        // partial objects.db is left behind.
        EXPECT_EQ(disk.listing(), "images"); // the picture folder, made first; no database file

        // An empty objects.db where the database should be.
        std::ofstream(path).flush(); // as an older version cut short left it
        // Grows the disk so that a database fits.
        ASSERT_TRUE(disk.resize(2048));
        // Same command after the space is freed: it must now succeed.
        const CliRun freed = run_cli({"moon", "--jd", "2451545.0"}, q(copy.string()), env);
        EXPECT_EQ(freed.status, 0) << freed.err;
        EXPECT_EQ(freed.rows().size(), 2U);
        // The run reports the empty file as incomplete.
        EXPECT_NE(freed.err.find("incompleta"), std::string::npos) << freed.err;
        const std::string listing = disk.listing();
        // The listing must begin with images, the new objects.db and the moved-aside file, whose
        // name starts with objects.db.incomplete- and goes on with a suffix.
        EXPECT_EQ(listing.rfind("images objects.db objects.db.incomplete-", 0), 0U) << listing;
        // The last name in the listing is the moved file; standard error must name it.
        EXPECT_NE(freed.err.find(listing.substr(listing.rfind(' ') + 1)), std::string::npos)
            << freed.err;
    }
}

namespace {

// Total rows in the four event tables; tests use it to see whether a run added rows, replaced
// them, or wrote nothing.
long long event_rows(const std::string& db_path) {
    SQLite::Database db(db_path, SQLite::OPEN_READONLY);
    return db
        .execAndGet("SELECT (SELECT COUNT(*) FROM lunar_phases) + (SELECT COUNT(*) FROM "
                    "sun_events) + (SELECT COUNT(*) FROM seasons) + (SELECT COUNT(*) FROM "
                    "eclipses_global)")
        .getInt64();
}

} // namespace

// events computes the year into the database and prints the table chosen with --table; the seasons
// must match the core's own rows.
TEST(CliEvents, ComputesTheYearIntoTheDatabaseAndPrintsTheChosenTable) {
    SeededDb fixture;
    const auto db = q(fixture.db_path());
    const CliRun r =
        run_cli({"--db", db, "events", "2025", "--place", "Madrid", "--table", "seasons"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = r.rows();
    // Header plus four seasons.
    ASSERT_EQ(rows.size(), 5U);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"id", "name", "jd", "utc"}));

    // The core's own rows for the same year and place.
    const sim::SolarSystem model = store::load_model(fixture.db_path());
    // Madrid's coordinates as numbers, matching the stored place, with ExactAndDaily phase rows,
    // so ev.lunar_phases counts both kinds.
    const auto ev = events::compute_year_events(2025, 40.4168, -3.7038, model,
                                                events::PhaseRows::ExactAndDaily);
    for (std::size_t k = 0; k < 4; ++k) {
        // ids run from 1 to 4: the fixture's seasons table was empty before this run.
        EXPECT_EQ(rows[k + 1][0], std::to_string(k + 1));
        EXPECT_EQ(rows[k + 1][1], ev.seasons[k].name);
        EXPECT_EQ(num(rows[k + 1][2]), ev.seasons[k].jd);
        EXPECT_EQ(rows[k + 1][3], ev.seasons[k].utc);
    }

    // Every table was written; the sun rows carry the place.
    const CliRun sun = run_cli({"--db", db, "events", "2025", "--lat", "40.4168", "--lon",
                                "-3.7038", "--table", "sun_events"});
    ASSERT_EQ(sun.status, 0) << sun.err;
    const auto sun_rows = sun.rows();
    // Worked count: 365 days of a year that is not a leap year, plus the header, gives 366.
    ASSERT_EQ(sun_rows.size(), 366U);
    EXPECT_EQ(sun_rows[0][0], "id");
    // Columns 8 and 9 carry the place's latitude and longitude as given.
    EXPECT_EQ(sun_rows[1][8], "40.4168");
    EXPECT_EQ(sun_rows[1][9], "-3.7038");
    // Recomputing replaced the year's rows instead of adding to them.
    const long long once = event_rows(fixture.db_path());
    // No --table: the printed table is the lunar phases, as the row count against ev.lunar_phases
    // shows.
    const CliRun again = run_cli({"--db", db, "events", "2025", "--place", "Madrid"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(event_rows(fixture.db_path()), once);
    EXPECT_EQ(again.rows().size(), ev.lunar_phases.size() + 1);
    // The first printed phase row is an exact one, whose name starts with "Exacta: ".
    EXPECT_EQ(again.rows()[1][1].rfind("Exacta: ", 0), 0U);
}

// Several years in one run give the rows that one run per year gives, in calendar order, and a
// second run over part of the span replaces those years' rows instead of adding to them.
TEST(CliEvents, ASpanOfYearsIsTheYearsOneAfterTheOther) {
    // A span run must print the same rows as one run per year, and recomputing one year of the
    // span must leave the stored row count as it was.
    SeededDb fixture;
    const auto db = q(fixture.db_path());
    // Everything but the id, which depends on what was stored before.
    auto without_ids = [](const CliRun& r) {
        std::vector<std::vector<std::string>> rows = r.rows();
        for (auto& row : rows) {
            // Removes the first cell of every row, header included.
            row.erase(row.begin());
        }
        return rows;
    };
    {
        const char* table = "lunar_phases"; // the most rows: the exact phases and the daily ones
        const CliRun span = run_cli({"--db", db, "events", "--from", "2025", "--to", "2027",
                                     "--place", "Madrid", "--table", table});
        ASSERT_EQ(span.status, 0) << span.err;
        std::vector<std::vector<std::string>> one_by_one;
        // Each single-year run also replaces that year's stored rows.
        for (const char* year : {"2025", "2026", "2027"}) {
            const CliRun r =
                run_cli({"--db", db, "events", year, "--place", "Madrid", "--table", table});
            ASSERT_EQ(r.status, 0) << r.err;
            auto rows = without_ids(r);
            // Worked: the first year keeps its header and the second and third skip row 0, so
            // one_by_one holds one header and the three years, as the span prints them.
            one_by_one.insert(one_by_one.end(), rows.begin() + (one_by_one.empty() ? 0 : 1),
                              rows.end());
        }
        EXPECT_EQ(without_ids(span), one_by_one);
    }
    // Three years of seasons: 1 header + 3 × 4 = 13 rows.
    const CliRun seasons =
        run_cli({"--db", db, "events", "--from", "2025", "--to", "2027", "--table", "seasons"});
    ASSERT_EQ(seasons.status, 0) << seasons.err;
    ASSERT_EQ(seasons.rows().size(), 13U);
    // Stored count after the span; recomputing 2026 alone must leave the total unchanged, because
    // that year's rows are replaced.
    const long long stored = event_rows(fixture.db_path());
    ASSERT_EQ(run_cli({"--db", db, "events", "--from", "2026", "--to", "2026"}).status, 0);
    EXPECT_EQ(event_rows(fixture.db_path()), stored);
}

// One sunrise and one sunset: the events table ("Eventos Solares"), the night of "tonight" and
// riseset give the same instant to the second, far from the meridian of Greenwich too.
TEST(CliEvents, TheSunRisesAndSetsAtTheSameSecondInEveryCommand) {
    // Rises and sets from events, riseset and tonight must be the same text, at three places
    // including one far south and one far north.
    SeededDb fixture;
    {
        SQLite::Database d(fixture.db_path(), SQLite::OPEN_READWRITE);
        // Two places far from Greenwich, one south and one far north, with stored offsets in
        // hours.
        d.exec("INSERT INTO observer_locations(name, country, lat, lon, tz) VALUES "
               "('Sidney', 'AU', -33.8688, 151.2093, 10), ('Tromso', 'NO', 69.6492, 18.9553, 1)");
    }
    const auto db = q(fixture.db_path());
    for (const char* place : {"Madrid", "Sidney", "Tromso"}) {
        SCOPED_TRACE(place);
        // 38 days from the start date in UTC covers every day of March with a margin on both
        // sides.
        const CliRun riseset = run_cli({"--db", db, "riseset", "Sol", "--place", place, "--from",
                                        "2026-02-26", "--days", "38", "--tz", "UTC"});
        ASSERT_EQ(riseset.status, 0) << riseset.err;
        std::set<std::string> rises;
        std::set<std::string> sets;
        // Collects every rise (column 1) and set (column 7) text, header cells included; header
        // text never equals a timestamp.
        for (const auto& row : riseset.rows()) {
            rises.insert(row[1]);
            sets.insert(row[7]);
        }
        const CliRun year =
            run_cli({"--db", db, "events", "2026", "--place", place, "--table", "sun_events"});
        ASSERT_EQ(year.status, 0) << year.err;
        const auto rows = year.rows();
        // Looks a column up by its header name, so the test does not depend on the sun table's
        // column order.
        const auto column = [&](const char* name) {
            const auto it = std::find(rows[0].begin(), rows[0].end(), name);
            EXPECT_NE(it, rows[0].end()) << name;
            return static_cast<std::size_t>(it - rows[0].begin());
        };
        const std::size_t rise_col = column("sunrise_utc");
        const std::size_t set_col = column("sunset_utc");
        int compared = 0;
        // The rows of March 2026 (the 60th to the 90th day of the year).
        for (std::size_t i = 60; i <= 90; ++i) {
            EXPECT_TRUE(rises.count(rows[i][rise_col])) << rows[i][rise_col];
            EXPECT_TRUE(sets.count(rows[i][set_col])) << rows[i][set_col];
            // Counts the non-empty sunrises; 31 means every March day had one, so no day passed
            // the membership check by matching an empty cell.
            compared += !rows[i][rise_col].empty();
        }
        EXPECT_EQ(compared, 31);
        for (const char* date : {"2026-03-01", "2026-03-20", "2026-03-31"}) {
            // The night from noon to noon on the place's own clock: a sunset, then a sunrise.
            const CliRun night = run_cli({"--db", db, "tonight", "--place", place, "--date", date});
            ASSERT_EQ(night.status, 0) << night.err;
            int found = 0;
            // rows() gives both tables and the empty line between them; the empty check skips that
            // line, and the rows are found by their first cell.
            for (const auto& row : night.rows()) {
                if (!row.empty() && row[0] == "sunrise") {
                    EXPECT_TRUE(rises.count(row[1])) << date << " " << row[1];
                    found += !row[1].empty();
                }
                if (!row.empty() && row[0] == "sunset") {
                    EXPECT_TRUE(sets.count(row[1])) << date << " " << row[1];
                    found += !row[1].empty();
                }
            }
            // One sunset and one sunrise in every night.
            EXPECT_EQ(found, 2) << date;
        }
    }
}

// Refused events and oppositions runs must fail with status 2 and one line before anything is
// stored.
TEST(CliEvents, RefusedCommandsWriteNothing) {
    SeededDb fixture;
    const auto db = q(fixture.db_path());
    // Bad years, unknown or out-of-range places, an incomplete or conflicting place, an unknown
    // table, and oppositions for an unknown body, the Earth and a year out of range.
    const QStringList refused[] = {
        {"--db", db, "events", "1"},
        {"--db", db, "events", "9999"},
        {"--db", db, "events", "2025", "--place", "Atlantida"},
        {"--db", db, "events", "2025", "--lat", "95", "--lon", "0"},
        {"--db", db, "events", "2025", "--lat", "40"},
        {"--db", db, "events", "2025", "--place", "Madrid", "--lat", "40", "--lon", "1"},
        {"--db", db, "events", "2025", "--table", "stars"},
        {"--db", db, "oppositions", "Vulcano", "2025"},
        {"--db", db, "oppositions", "Tierra", "2025"},
        {"--db", db, "oppositions", "Marte", "9999"},
    };
    for (const auto& args : refused) {
        const CliRun r = run_cli(args);
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // Zero rows in all four tables: none of the refused runs wrote anything.
    EXPECT_EQ(event_rows(fixture.db_path()), 0);
}

// oppositions prints one row per line-up the core finds for the body and year, with the core's
// time text and type.
TEST(CliOppositions, ListsTheWindowsRows) {
    SeededDb fixture;
    const CliRun r = run_cli({"--db", q(fixture.db_path()), "oppositions", "Marte", "2025"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = r.rows();
    const sim::SolarSystem model = store::load_model(fixture.db_path());
    // The core's line-ups for the same body and year, in the order the CLI prints them.
    const auto found = events::find_line_ups(model, "Marte", 2025);
    ASSERT_EQ(rows.size(), found.size() + 1);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"utc", "type", "distance_au"}));
    // Mars's opposition of 2025-01-16 (published 02:32 UTC) at 0.644 AU.
    bool opposition = false;
    for (std::size_t k = 0; k < found.size(); ++k) {
        // line_up_time_text is the core's text for a JD, so the time column is compared as text.
        EXPECT_EQ(rows[k + 1][0], events::line_up_time_text(found[k].jd));
        EXPECT_EQ(rows[k + 1][1], found[k].type);
        // The type text is Spanish, as the core gives it.
        if (found[k].type == "Oposición") {
            opposition = true;
            EXPECT_EQ(rows[k + 1][0].substr(0, 10), "2025-01-16");
            // Distance printed with four decimals.
            EXPECT_EQ(rows[k + 1][2], "0.6437");
        }
    }
    EXPECT_TRUE(opposition);
    const CliRun help = run_cli({"oppositions", "--help"});
    EXPECT_EQ(help.status, 0);
    // The events help must document --table.
    EXPECT_NE(run_cli({"events", "--help"}).out.find("--table"), std::string::npos);
}

namespace {

// The UTC text expected for a JD, through the core's own conversion.
std::string utc_of(double jd) {
    return astro::format_utc(astro::jd_to_utc(jd));
}

// Local-clock text: the JD moved by a fixed number of hours; hours / 24 turns them into days, so
// 2.0 hours adds about 0.0833 day.
std::string shifted(double jd, double hours) {
    return astro::format_utc(astro::jd_to_utc(jd + hours / 24.0));
}

// The CSV of "tonight" is two tables, the summary and the objects, split by one empty line.
std::pair<std::vector<std::vector<std::string>>, std::vector<std::vector<std::string>>>
two_tables(const std::string& out) {
    // Lines end in CRLF, so the empty line between the tables shows as two CRLFs in a row.
    const auto gap = out.find("\r\n\r\n");
    EXPECT_NE(gap, std::string::npos) << out;
    // The EXPECT above has already failed; two empty tables make the caller's size checks fail
    // without indexing out of range.
    if (gap == std::string::npos) {
        return {};
    }
    // The summary keeps its own final CRLF (gap + 2); the objects table starts after both (gap +
    // 4).
    return {csv::parse(out.substr(0, gap + 2)), csv::parse(out.substr(gap + 4))};
}

} // namespace

// The night summary and every object's times must be the core's own, printed in UTC and shifted by
// the case's offset.
TEST(CliTonight, PrintsTheCoresNightInUtcAndTheChosenZone) {
    SeededDb fixture;
    const sim::SolarSystem model = store::load_model(fixture.db_path());
    const events::SkyEphemeris eph(model);
    // Madrid at sea level, with the stored place's coordinates.
    const astro::ObserverSite madrid{.lat_deg = 40.4168, .lon_deg = -3.7038, .height_m = 0.0};
    // Winter (UTC+1) and summer (UTC+2, daylight saving) in the zone; the place's stored offset
    // (+1, fixed) when no zone is given.
    const struct {
        const char* date;
        const char* tz;
        int y, m, d;
        double offset_h;
        const char* zone_name;
    } cases[] = {{"2026-12-16", "Europe/Madrid", 2026, 12, 16, 1.0, "Europe/Madrid"},
                 {"2027-07-10", "Europe/Madrid", 2027, 7, 10, 2.0, "Europe/Madrid"},
                 {"2027-07-10", nullptr, 2027, 7, 10, 1.0, "UTC+01:00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.date << " " << (c.tz ? c.tz : "stored offset"));
        // Sirius is asked for by name; the zone is added only where the case gives one.
        QStringList args{"--db", q(fixture.db_path()), "tonight", "--place", "Madrid", "--date",
                         c.date, "--object",           "Sirius"};
        if (c.tz) {
            args << "--tz" << c.tz;
        }
        const CliRun r = run_cli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // The output split into the summary table and the objects table.
        const auto [summary, table] = two_tables(r.out);
        // Resolves the same name the CLI got, against the same database.
        const auto sirius = planner::TargetNames(eph, fixture.db_path()).resolve("Sirius");
        ASSERT_TRUE(sirius.has_value());
        // The night from local noon: local_noon_jd takes the date and the case's offset in hours.
        const auto night = events::plan_night(
            eph, madrid, events::local_noon_jd(c.y, c.m, c.d, c.offset_h), {*sirius});

        // At least 17 summary rows, header included; the zone row is at index 3.
        ASSERT_GE(summary.size(), 17u);
        EXPECT_EQ(summary[0], (std::vector<std::string>{"item", "value", "local"}));
        EXPECT_EQ(summary[3], (std::vector<std::string>{"zone", c.zone_name, ""}));
        const std::pair<std::string, std::optional<double>> times[] = {
            {"sunset", night.summary.sunset_jd},
            {"astronomical_dusk", night.summary.astronomical_dusk_jd},
            {"astronomical_dawn", night.summary.astronomical_dawn_jd},
            {"sunrise", night.summary.sunrise_jd},
            {"moonrise", night.summary.moonrise_jd},
            {"moonset", night.summary.moonset_jd}};
        for (const auto& [item, jd] : times) {
            const auto row = std::find_if(summary.begin(), summary.end(),
                                          [&](const auto& f) { return f[0] == item; });
            ASSERT_NE(row, summary.end()) << item;
            // Each of these events must exist on these dates at Madrid.
            ASSERT_TRUE(jd.has_value()) << item;
            EXPECT_EQ((*row)[1], utc_of(*jd)) << item;
            // The local column is the UTC time moved by the case's offset.
            EXPECT_EQ((*row)[2], shifted(*jd, c.offset_h)) << item;
        }

        // Sol, Luna, the planets and the star, with the core's times.
        ASSERT_EQ(table.size(), night.rows.size() + 1);
        EXPECT_EQ(table[0][0], "object");
        for (std::size_t i = 0; i < night.rows.size(); ++i) {
            const auto& row = table[i + 1];
            const auto& ev = night.rows[i].events;
            // 11 cells per object row: the name, three for each of rise, transit and set, and a
            // note.
            ASSERT_EQ(row.size(), 11u);
            SCOPED_TRACE(row[0]);
            EXPECT_EQ(row[0], night.rows[i].target.name);
            // A missing event is an empty cell, never a made-up time.
            EXPECT_EQ(row[1], ev.rise ? utc_of(ev.rise->jd) : "");
            EXPECT_EQ(row[4], ev.transit ? utc_of(ev.transit->jd) : "");
            EXPECT_EQ(row[7], ev.set ? utc_of(ev.set->jd) : "");
            EXPECT_EQ(row[8], ev.set ? shifted(ev.set->jd, c.offset_h) : "");
            // One decimal with a point, whatever the locale.
            if (ev.transit) {
                // 0.051 degree: one decimal is printed, so up to 0.05 of rounding plus a small
                // margin.
                EXPECT_NEAR(num(row[6]), ev.transit->alt_deg, 0.051);
                EXPECT_NE(row[6].find('.'), std::string::npos);
            }
        }
        // Order: the Sun, the Moon, then the planets from Mercury, then the requested objects.
        EXPECT_EQ(table[1][0], "Sol");
        EXPECT_EQ(table[2][0], "Luna");
        EXPECT_EQ(table[3][0], "Mercurio");
        EXPECT_EQ(table.back()[0].rfind("Sirius (", 0), 0u); // the catalogue's full name
    }
}

// riseset prints one row per local day with the core's times, empty cells for a missing event, and
// a note for stars that never rise or never set.
TEST(CliRiseSet, OneRowPerLocalDay) {
    SeededDb fixture;
    // 30 days from the first of the month, on the UTC clock.
    const CliRun r = run_cli({"--db", q(fixture.db_path()), "riseset", "Luna", "--place", "Madrid",
                              "--from", "2025-01-01", "--days", "30", "--tz", "UTC"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = r.rows();
    // Header plus 30 days.
    ASSERT_EQ(rows.size(), 31u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"date", "rise_utc", "rise_local", "rise_az_deg",
                                                 "transit_utc", "transit_local", "transit_alt_deg",
                                                 "set_utc", "set_local", "set_az_deg", "note"}));
    EXPECT_EQ(rows[1][0], "2025-01-01");
    EXPECT_EQ(rows[30][0], "2025-01-30");
    // Published for Madrid, 2025-01-01: moonrise 09:11, moonset 18:33 UTC.
    EXPECT_EQ(rows[1][1].substr(0, 16), "2025-01-01 09:11");
    // Compared only to the tens of minutes.
    EXPECT_EQ(rows[1][7].substr(0, 15), "2025-01-01 18:3");
    // In a month the Moon skips one rise and one set: an empty cell, never a made-up time.
    int without_rise = 0;
    int without_set = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        without_rise += rows[i][1].empty();
        without_set += rows[i][7].empty();
        if (!rows[i][1].empty()) {
            // A rise on a row falls on that row's own date.
            EXPECT_EQ(rows[i][1].substr(0, 10), rows[i][0]);
        }
        EXPECT_EQ(rows[i][1], rows[i][2]); // the zone is UTC
    }
    // Exactly one day of the month without a rise, and one without a set.
    EXPECT_EQ(without_rise, 1);
    EXPECT_EQ(without_set, 1);

    // A star that never rises at Madrid, and one that never sets.
    const CliRun south = run_cli({"--db", q(fixture.db_path()), "riseset", "Achernar", "--place",
                                  "Madrid", "--from", "2025-01-01"});
    ASSERT_EQ(south.status, 0) << south.err;
    // The note column, the last one, says the star never rises.
    EXPECT_EQ(south.rows().at(1).back(), "never rises");
    // A lowercase star name is resolved too.
    const CliRun north = run_cli({"--db", q(fixture.db_path()), "riseset", "dubhe", "--place",
                                  "Madrid", "--from", "2025-01-01"});
    ASSERT_EQ(north.status, 0) << north.err;
    EXPECT_EQ(north.rows().at(1).back(), "circumpolar");
}

TEST(CliRiseSet, ADayWithTwoEventsOfOneKindGetsASecondRow) {
    // Far north the Moon some days sets twice (or rises twice): each further event has a row of
    // its own with the same date, and every event of the core's search is printed once.
    SeededDb fixture;
    {
        // A place at 80 degrees north, where the Moon can rise or set twice in one day.
        SQLite::Database d(fixture.db_path(), SQLite::OPEN_READWRITE);
        d.exec("INSERT INTO observer_locations(name, country, lat, lon, tz) VALUES "
               "('Norte', 'X', 80, 15, 0)");
    }
    // A whole year at that place, in UTC, compared with the core's daily search.
    const CliRun r = run_cli({"--db", q(fixture.db_path()), "riseset", "Luna", "--place", "Norte",
                              "--from", "2026-01-01", "--days", "365", "--tz", "UTC"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = r.rows();
    const sim::SolarSystem model = store::load_model(fixture.db_path());
    const events::SkyEphemeris eph(model);
    const astro::ObserverSite north{.lat_deg = 80, .lon_deg = 15, .height_m = 0};
    // Only year, month and day are set; the other fields keep their defaults.
    astro::CalendarTime first;
    first.year = 2026;
    first.month = 1;
    first.day = 1;
    // The core's daily search for the same 365 days from the same start.
    const auto days = events::daily_rise_transit_set(eph, events::moon_target(), north,
                                                     astro::utc_to_jd(first), 365);
    std::vector<std::string> want_rises;
    std::vector<std::string> want_sets;
    std::size_t extra_rows = 0;
    for (const auto& d : days) {
        // Formats a JD as the UTC text the CLI prints.
        auto text = [](double jd) { return astro::format_utc(astro::jd_to_utc(jd)); };
        if (d.rise) {
            want_rises.push_back(text(d.rise->jd));
        }
        if (d.set) {
            want_sets.push_back(text(d.set->jd));
        }
        for (const auto& e : d.later_rises) {
            want_rises.push_back(text(e.jd));
        }
        for (const auto& e : d.later_sets) {
            want_sets.push_back(text(e.jd));
        }
        // A day needs as many extra rows as its longer list of later events: two later sets and no
        // later rise give two extra rows.
        extra_rows += std::max(d.later_rises.size(), d.later_sets.size());
    }
    // ASSERT_GT: without such a day the test would prove nothing about second rows.
    ASSERT_GT(extra_rows, 0u) << "no day with two events of one kind in the year";
    // Worked: 1 header + 365 days + the extra rows.
    ASSERT_EQ(rows.size(), 1 + 365 + extra_rows);
    std::vector<std::string> rises;
    std::vector<std::string> sets;
    std::size_t repeated = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (!rows[i][1].empty()) {
            rises.push_back(rows[i][1]);
            EXPECT_EQ(rows[i][1].substr(0, 10), rows[i][0]);
        }
        if (!rows[i][7].empty()) {
            sets.push_back(rows[i][7]);
            EXPECT_EQ(rows[i][7].substr(0, 10), rows[i][0]);
        }
        // A row with the same date as the one above is an extra row, and it has no transit.
        if (i > 1 && rows[i][0] == rows[i - 1][0]) {
            ++repeated;
            EXPECT_EQ(rows[i][4], "") << "a second row has no transit";
        }
    }
    EXPECT_EQ(repeated, extra_rows);
    // Sorting both sides compares them as lists of events in any row order, still counting
    // repeats.
    std::sort(want_rises.begin(), want_rises.end());
    std::sort(want_sets.begin(), want_sets.end());
    std::sort(rises.begin(), rises.end());
    std::sort(sets.begin(), sets.end());
    EXPECT_EQ(rises, want_rises);
    EXPECT_EQ(sets, want_sets);
    // The riseset help mentions the second row.
    EXPECT_NE(run_cli({"riseset", "--help"}).out.find("segunda fila"), std::string::npos);
}

// The night runs from noon to noon on the zone's clock also when the clocks change in it: at
// Sydney the night of 2026-10-03 is 23 hours long (summer time from 02:00 on the 4th), and
// nothing after the next local noon is listed.
TEST(CliTonight, TheNightAcrossAClockChangeEndsAtTheNextLocalNoon) {
    // At Sydney, across the clock change to summer time, every local time printed must fall
    // between the two local noons, and the window itself must be 23 hours.
    SeededDb fixture;
    {
        // Sidney with a stored offset of +10; --tz gives the named zone with its summer time.
        SQLite::Database d(fixture.db_path(), SQLite::OPEN_READWRITE);
        d.exec("INSERT INTO observer_locations(name, country, lat, lon, tz) VALUES "
               "('Sidney', 'AU', -33.8688, 151.2093, 10)");
    }
    const CliRun r =
        run_cli({"--db", q(fixture.db_path()), "tonight", "--place", "Sidney", "--date",
                 "2026-10-03", "--tz", "Australia/Sydney", "--object", "Sirius"});
    ASSERT_EQ(r.status, 0) << r.err;
    int times = 0;
    bool dark_hours_seen = false;
    // Looks at every cell of both tables for local timestamps.
    for (const auto& row : r.rows()) {
        // dark_hours is a summary row, which has 3 cells.
        if (row.size() == 3 && row[0] == "dark_hours") {
            dark_hours_seen = true;
        }
        for (std::size_t c = 1; c < row.size(); ++c) {
            // The local columns: "YYYY-MM-DD HH:MM:SS" on Sydney's clock, within the night.
            if (row[c].size() == 19 && row[c][4] == '-' && row[c][13] == ':' &&
                (row.size() == 3 ? c == 2 : c % 3 == 2)) {
                // Compared as strings: this fixed-width format sorts in time order.
                EXPECT_GE(row[c], "2026-10-03 12:00:00") << row[0];
                EXPECT_LT(row[c], "2026-10-04 12:00:00") << row[0];
                ++times;
            }
        }
    }
    EXPECT_TRUE(dark_hours_seen);
    // More than 10 local times found, so the range checks did test something.
    EXPECT_GT(times, 10);
    // The window itself: 23 hours.
    const auto zone = planner::Zone::named("Australia/Sydney");
    ASSERT_TRUE(zone);
    astro::CalendarTime date;
    date.year = 2026;
    date.month = 10;
    date.day = 3;
    // Worked: 24 hours less the hour the clocks move forward gives 23.
    EXPECT_NEAR(planner::night_window(date, *zone).hours(), 23.0, 1e-6);
}

// Each bad tonight or riseset argument gives status 2, one line with the expected fragment, and no
// output.
TEST(CliTonight, BadInputIsStatusTwoAndPrintsNothing) {
    SeededDb fixture;
    const auto db = q(fixture.db_path());
    struct Case {
        QStringList args;
        const char* fragment;
    } cases[] = {
        {{"--db", db, "tonight", "--place", "Atlantida", "--date", "2026-12-16"},
         "lugar desconocido: \"Atlantida\""},
        {{"--db", db, "tonight", "--place", "Madrid", "--date", "2026-02-30"}, "fecha ilegible"},
        {{"--db", db, "tonight", "--place", "Madrid", "--date", "16/12/2026"}, "fecha ilegible"},
        {{"--db", db, "tonight", "--place", "Madrid", "--date", "2026-12-16", "--tz",
          "Marte/Olimpo"},
         "zona horaria desconocida"},
        {{"--db", db, "tonight", "--place", "Madrid", "--date", "2026-12-16", "--object",
          "Vulcano"},
         "objeto desconocido: \"Vulcano\""},
        {{"--db", db, "tonight", "--date", "2026-12-16"}, "falta --place, que es obligatorio"},
        {{"--db", db, "riseset", "Vulcano", "--place", "Madrid", "--from", "2026-12-16"},
         "objeto desconocido: \"Vulcano\""},
        {{"--db", db, "riseset", "Luna", "--place", "Nowhere\x1b[2J", "--from", "2026-12-16"},
         "lugar desconocido: \"Nowhere\\x1b[2J\""},
        {{"--db", db, "riseset", "Luna", "--place", "Madrid", "--from", "2026-12-16", "--days",
          "0"},
         "--days debe estar en"},
        {{"--db", db, "riseset", "Luna", "--place", "Madrid", "--from", "2026-12-16", "--days",
          "0x10"},
         "número entero decimal"},
    };
    // Each case: status 2, no output, the fragment, and one newline.
    for (const auto& c : cases) {
        const CliRun r = run_cli(c.args);
        EXPECT_EQ(r.status, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(r.err.find(c.fragment), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // The top-level help lists both commands.
    const CliRun help = run_cli({"--help"});
    EXPECT_NE(help.out.find("tonight"), std::string::npos);
    EXPECT_NE(help.out.find("riseset"), std::string::npos);
}

// The Earth is where the observer stands, never a target: it used to print rise, transit and set
// for RA 0, Dec 0.
TEST(CliTonight, TheEarthIsRefusedAsATarget) {
    // Each name of the Earth, in any case and among other objects, is refused with status 2 and a
    // message echoing the name as typed.
    SeededDb fixture;
    const auto db = q(fixture.db_path());
    const struct {
        QStringList args;
        const char* named;
    } cases[] = {
        {{"--db", db, "riseset", "Tierra", "--place", "Madrid", "--from", "2026-12-16"}, "Tierra"},
        {{"--db", db, "riseset", "earth", "--place", "Madrid", "--from", "2026-12-16"}, "earth"},
        {{"--db", db, "tonight", "--place", "Madrid", "--date", "2026-12-16", "--object", "Tierra"},
         "Tierra"},
        {{"--db", db, "tonight", "--place", "Madrid", "--date", "2026-12-16", "--object", "Vega",
          "--object", "EARTH"},
         "EARTH"},
    };
    // Every case, riseset or tonight, gets the same refusal text.
    for (const auto& c : cases) {
        const CliRun r = run_cli(c.args);
        EXPECT_EQ(r.status, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.out.empty()) << r.out;
        // The name is quoted exactly as typed: Tierra, earth and EARTH all count as the Earth.
        EXPECT_NE(
            r.err.find(std::string("la Tierra es el lugar del observador, no un objetivo: \"") +
                       c.named + "\""),
            std::string::npos)
            << r.err;
    }
}

// --tz takes the system's IANA names and UTC+hh:mm only; any other word used to run as UTC with
// status 0 (and "XYZ+5" as UTC-5). The refusal offers the nearest names.
TEST(CliTonight, OnlyRealTimeZonesAreTakenAndTheNearestAreSuggested) {
    // Each bad zone is refused on both tonight and riseset with status 2, one line, the name
    // quoted and the accepted offset form named.
    SeededDb fixture;
    const auto db = q(fixture.db_path());
    const struct {
        std::string tz;
        std::string fragment;
    } cases[] = {
        {"Madrid", "zona horaria desconocida: \"Madrid\" (los más parecidos: Europe/Madrid"},
        {"europe/madrid",
         "zona horaria desconocida: \"europe/madrid\" (los más parecidos: Europe/Madrid"},
        {"PST", "zona horaria desconocida: \"PST\""},
        {"CEST", "zona horaria desconocida: \"CEST\""},
        {"abc", "zona horaria desconocida: \"abc\""},
        {"local", "zona horaria desconocida: \"local\""},
        {"XYZ+5", "zona horaria desconocida: \"XYZ+5\""},
        {"UTC+15:00", "zona horaria desconocida: \"UTC+15:00\""},
        {std::string(10000, 'Z'), "zona horaria desconocida: \"" + std::string(40, 'Z') + "\"...;"},
    };
    // Each zone is tried on both commands that take --tz.
    for (const auto& c : cases) {
        // Only the first 20 characters go into the trace, so the 10000-character case stays
        // readable.
        SCOPED_TRACE(c.tz.substr(0, 20));
        for (const QStringList& args :
             {QStringList{"--db", db, "tonight", "--place", "Madrid", "--date", "2026-12-16"},
              QStringList{"--db", db, "riseset", "Luna", "--place", "Madrid", "--from",
                          "2026-12-16"}}) {
            // --tz is added after each command's other arguments.
            const CliRun r = run_cli(args + QStringList{"--tz", QString::fromStdString(c.tz)});
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_TRUE(r.out.empty()) << r.out.substr(0, 200);
            // For the 10000-character name the message quotes only the first 40 characters,
            // followed by ...; the substr limits keep failure text short.
            EXPECT_NE(r.err.find(c.fragment), std::string::npos) << r.err.substr(0, 300);
            // Every refusal names the fixed-offset form the option takes.
            EXPECT_NE(r.err.find("UTC+hh:mm"), std::string::npos) << r.err.substr(0, 300);
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
        }
    }
    // A fixed offset is taken as written.
    const CliRun fixed = run_cli(
        {"--db", db, "tonight", "--place", "Madrid", "--date", "2026-12-16", "--tz", "UTC-03:30"});
    // A fixed negative offset with minutes is taken.
    ASSERT_EQ(fixed.status, 0) << fixed.err;
    // The zone row repeats the offset as written.
    EXPECT_NE(fixed.out.find("zone,UTC-03:30,"), std::string::npos);
}

// Stored places outside the bounds every place must meet: each command that computes with a
// place refuses it by name with status 2 and prints nothing. Several of them used to run for
// minutes or overflow (an offset of 1e15 hours, a longitude of 1e300), or compute at 0 N 0 E.
TEST(CliTonight, HostileStoredPlacesAreRefusedByNameNotComputed) {
    // Each stored place outside a bound must be refused by name on every command that uses a
    // place, with nothing printed and nothing stored.
    SeededDb fixture;
    {
        SQLite::Database d(fixture.db_path(), SQLite::OPEN_READWRITE);
        // Each row breaks one bound: offsets far beyond ±14 hours, a longitude and a latitude out
        // of range, NULL or text where numbers go.
        d.exec("INSERT INTO observer_locations(name, country, lat, lon, tz) VALUES "
               "('T15', 'X', 40, -3, 1e15), ('T12', 'X', 40, -3, 1e12), "
               "('Tm15', 'X', 40, -3, -1e15), ('T20', 'X', 40, -3, 1e20), "
               "('T300', 'X', 40, -3, 1e300), ('L300', 'X', 40, 1e300, 1), "
               "('Lat1000', 'X', 1000, -3, 1), ('LatNull', 'X', NULL, -3, 1), "
               "('LonText', 'X', 40, 'oeste', 1), ('TzText', 'X', 40, -3, 'CET')");
        // A name of 300 characters, beyond the 200 the program takes.
        d.exec("INSERT INTO observer_locations(name, country, lat, lon, tz) VALUES ('" +
               std::string(300, 'N') + "', 'X', 40, -3, 1)");
    }
    const auto db = q(fixture.db_path());
    // Counts the sun_events rows, to see whether any refused run stored the year.
    auto sun_rows = [&] {
        SQLite::Database d(fixture.db_path(), SQLite::OPEN_READONLY);
        return d.execAndGet("SELECT count(*) FROM sun_events").getInt();
    };
    const int sun_rows_before = sun_rows();
    const struct {
        std::string place;
        std::string why;
    } places[] = {
        {"T15", "tz 1e+15 fuera de -14..14"},
        {"T12", "tz 1e+12 fuera de -14..14"},
        {"Tm15", "tz -1e+15 fuera de -14..14"},
        {"T20", "tz 1e+20 fuera de -14..14"},
        {"T300", "tz 1e+300 fuera de -14..14"},
        {"L300", "lon 1e+300 fuera de -180..180"},
        {"Lat1000", "lat 1000 fuera de -90..90"},
        {"LatNull", "sin latitud y longitud numéricas"},
        {"LonText", "sin latitud y longitud numéricas"},
        {"TzText", "tz no es un número"},
        {std::string(300, 'N'), "nombre de más de 200 caracteres"},
    };
    for (const auto& p : places) {
        const QString name = QString::fromStdString(p.place);
        // Names longer than 40 characters are quoted cut to 40 and followed by ...; for the
        // 300-character name that is 40 N's.
        const std::string quoted =
            p.place.size() > 40 ? "\"" + p.place.substr(0, 40) + "\"..." : "\"" + p.place + "\"";
        // Four commands that use a place: tonight with and without --tz, riseset and events.
        const QStringList commands[] = {
            {"--db", db, "tonight", "--place", name, "--date", "2026-12-16"},
            {"--db", db, "tonight", "--place", name, "--date", "2026-12-16", "--tz", "UTC"},
            {"--db", db, "riseset", "Luna", "--place", name, "--from", "2026-12-16"},
            {"--db", db, "events", "2026", "--place", name},
        };
        for (const auto& args : commands) {
            // args.mid(2, 2) is the subcommand and its first argument, after --db and its path.
            SCOPED_TRACE(args.mid(2, 2).join(' ').toStdString() + " " + p.place.substr(0, 10));
            const CliRun r = run_cli(args);
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_TRUE(r.out.empty()) << r.out;
            // The message gives the place's quoted name and the bound it breaks.
            EXPECT_NE(r.err.find("el lugar " + quoted + " no se puede usar: " + p.why),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
    }
    // Nothing of the refused places reached the events tables.
    EXPECT_EQ(sun_rows(), sun_rows_before);
}

namespace {

// oal-export writes the log (one session, or all); oal-import reads it into another database
// with a summary of what it added, adds nothing the second time, and refuses a broken file with
// status 2 and nothing stored.
TEST(Cli, OalExportAndImportCarryTheDiaryBetweenDatabases) {
    // One session or all are exported, imported into a second database, imported again with
    // nothing added, and a broken file is refused.
    SeededDb source;
    {
        SQLite::Database db(source.db_path(), SQLite::OPEN_READWRITE);
        // Two sessions at location ids 1 and 2, each with one object and one observation.
        db.exec("INSERT INTO obs_sessions(id, name, location_id, date_utc) VALUES "
                "(1, 'Una', 1, '2025-03-07 21:30:00'), (2, 'Otra', 2, '2025-03-08 21:30:00');"
                "INSERT INTO obs_objects(id, session_id, object_name, description) VALUES "
                "(1, 1, 'Marte', 'Planeta'), (2, 2, 'M42', 'Cielo Profundo (DSO)');"
                "INSERT INTO obs_observations(session_id, object_id, description, utc) VALUES "
                "(1, 1, 'rojo', '2025-03-07 21:40:00'), (2, 2, 'nebulosa', "
                "'2025-03-08 21:40:00');");
    }
    const QString file = q((source.path() / "diario.xml").string());
    // --session 2 exports only the second session.
    const CliRun one =
        run_cli({"--db", q(source.db_path()), "oal-export", "--out", file, "--session", "2"});
    ASSERT_EQ(one.status, 0) << one.err;
    // The export writes the file and nothing on standard output; its summary goes to standard
    // error.
    EXPECT_EQ(one.out, "");
    EXPECT_EQ(one.err, "astralda-cli: 1 sesiones y 1 observaciones escritas en " +
                           file.toStdString() + "\n");
    // A full export writes both sessions over the same file; this is the file imported below.
    const CliRun all = run_cli({"--db", q(source.db_path()), "oal-export", "--out", file});
    ASSERT_EQ(all.status, 0) << all.err;
    const CliRun unknown =
        run_cli({"--db", q(source.db_path()), "oal-export", "--out", file, "--session", "7"});
    // An unknown session number is a usage error with one line.
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err, "astralda-cli: no hay ninguna sesión con el número 7\n");

    // A second seeded database to import into.
    SeededDb target;
    const CliRun added = run_cli({"--db", q(target.db_path()), "oal-import", file});
    ASSERT_EQ(added.status, 0) << added.err;
    const auto rows = added.rows();
    // Header plus nine kinds of record.
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"kind", "added", "existing"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"sites", "0", "2"})); // Madrid, Barcelona
    EXPECT_EQ(rows[2], (std::vector<std::string>{"sessions", "2", "0"}));
    EXPECT_EQ(rows[4], (std::vector<std::string>{"observations", "2", "0"}));
    // Importing the same file again: both observations now count as existing, none added.
    const CliRun again = run_cli({"--db", q(target.db_path()), "oal-import", file});
    ASSERT_EQ(again.status, 0);
    EXPECT_EQ(again.rows()[4], (std::vector<std::string>{"observations", "0", "2"}));

    // A file cut off after its opening tags, whose root element carries no namespace.
    std::ofstream(source.path() / "roto.xml") << "<observations><sites>";
    const CliRun broken = run_cli(
        {"--db", q(target.db_path()), "oal-import", q((source.path() / "roto.xml").string())});
    // The broken file is refused as a usage error.
    EXPECT_EQ(broken.status, 2);
    EXPECT_NE(broken.err.find("roto.xml: <observations> en la línea 1: espacio de nombres "
                              "desconocido"),
              std::string::npos)
        << broken.err;
    // Nothing is printed on standard output for a refused import.
    EXPECT_EQ(broken.out, "");
}

} // namespace
