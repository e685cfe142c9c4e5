// The companion's `horizon` run as a subprocess: a skyline file stored for a place, shown and
// cleared, and `riseset` and `tonight` with --horizon giving the rises and sets over it, the same
// instants as the core's; bad files, unknown places and missing choices refused with nothing
// stored.
#include "io/csv.hpp"
#include "support/cli_run.hpp"
#include "support/temp_root.hpp"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::CliRun;
using testing_support::run_cli;
using testing_support::SeededDb;

class CliHorizon : public testing::Test {
protected:
    SeededDb fx;

    CliRun cli(QStringList args) {
        args.prepend(QString::fromStdString(fx.db_path()));
        args.prepend("--db");
        return run_cli(args);
    }
    QString file(const std::string& name, const std::string& text) {
        const fs::path path = fx.path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return QString::fromStdString(path.string());
    }
    // The points a run printed, as text, without the header.
    static std::vector<std::vector<std::string>> points(const CliRun& r) {
        auto rows = r.rows();
        EXPECT_FALSE(rows.empty());
        if (!rows.empty()) {
            EXPECT_EQ(rows.front(), (std::vector<std::string>{"azimuth_deg", "altitude_deg"}));
            rows.erase(rows.begin());
        }
        return rows;
    }
    // The row of one object of a `tonight` run (the table after the summary).
    static std::vector<std::string> tonight_row(const CliRun& r, const std::string& object) {
        for (const auto& row : r.rows()) {
            if (!row.empty() && row.front() == object) {
                return row;
            }
        }
        ADD_FAILURE() << "no row for " << object;
        return {};
    }
};

// The east-south-east raised to 10 degrees: the Sun of December rises there at Madrid.
const char* const SKYLINE = "# Patio de Madrid\n"
                            "0 0 ; norte despejado\n"
                            "95\t0\n"
                            "100, 10\n"
                            "140 10  # la casa de enfrente\n"
                            "145 0\n";
const std::vector<std::vector<std::string>> SKYLINE_POINTS = {
    {"0", "0"}, {"95", "0"}, {"100", "10"}, {"140", "10"}, {"145", "0"}};

TEST_F(CliHorizon, StoresShowsAndClearsAPlacesSkyline) {
    const CliRun stored =
        cli({"horizon", "--place", "Madrid", "--import", file("patio.txt", SKYLINE)});
    ASSERT_EQ(stored.status, 0) << stored.err;
    EXPECT_EQ(points(stored), SKYLINE_POINTS);
    EXPECT_NE(stored.err.find("5 puntos del horizonte guardados para \"Madrid\""),
              std::string::npos)
        << stored.err;

    const CliRun shown = cli({"horizon", "--place", "Madrid", "--show"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(points(shown), SKYLINE_POINTS);
    // Another place keeps none.
    EXPECT_TRUE(points(cli({"horizon", "--place", "Barcelona", "--show"})).empty());

    const CliRun cleared = cli({"horizon", "--place", "Madrid", "--clear"});
    ASSERT_EQ(cleared.status, 0) << cleared.err;
    EXPECT_TRUE(points(cleared).empty());
    EXPECT_TRUE(points(cli({"horizon", "--place", "Madrid", "--show"})).empty());
}

TEST_F(CliHorizon, RiseAndSetWithHorizonAreThoseOverTheSkyline) {
    const QStringList riseset{"riseset",    "Sol",    "--place", "Madrid", "--from",
                              "2026-12-17", "--days", "2",       "--tz",   "Europe/Madrid"};
    const CliRun flat = cli(riseset);
    ASSERT_EQ(flat.status, 0) << flat.err;
    // Without a stored skyline --horizon says so and gives the astronomical horizon's times.
    const CliRun none = cli(QStringList(riseset) << "--horizon");
    ASSERT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.out, flat.out);
    EXPECT_NE(none.err.find("no tiene perfil del horizonte"), std::string::npos) << none.err;

    ASSERT_EQ(cli({"horizon", "--place", "Madrid", "--import", file("patio.txt", SKYLINE)}).status,
              0);
    const CliRun over = cli(QStringList(riseset) << "--horizon");
    ASSERT_EQ(over.status, 0) << over.err;
    const auto flat_rows = flat.rows();
    const auto over_rows = over.rows();
    ASSERT_EQ(flat_rows.size(), 3u);
    ASSERT_EQ(over_rows.size(), 3u);
    // Columns: date, rise_utc, rise_local, rise_az_deg, transit..., set_utc, set_local, set_az_deg.
    for (std::size_t day = 1; day < 3; ++day) {
        const auto& f = flat_rows[day];
        const auto& o = over_rows[day];
        SCOPED_TRACE(f[0]);
        // The Sun comes out over the roof later and farther south, about an hour after sunrise
        // (it climbs some 8 degrees an hour there in December); noon and sunset do not change.
        EXPECT_GT(o[2], f[2]);
        EXPECT_GT(std::stod(o[3]), std::stod(f[3]));
        EXPECT_LT(std::stod(o[3]), 145.0);
        EXPECT_EQ(o[4], f[4]);
        EXPECT_EQ(o[7], f[7]);
        EXPECT_EQ(o[8], f[8]);
        EXPECT_EQ(o[9], f[9]);
    }

    // The night of the 17th: its sunrise (the morning of the 18th) is riseset's, to the second;
    // the summary keeps the astronomical sunrise and says the skyline was used.
    const CliRun night = cli({"tonight", "--place", "Madrid", "--date", "2026-12-17", "--tz",
                              "Europe/Madrid", "--horizon"});
    ASSERT_EQ(night.status, 0) << night.err;
    const auto sun = tonight_row(night, "Sol");
    ASSERT_GE(sun.size(), 3u);
    EXPECT_EQ(sun[1], over_rows[2][1]);
    EXPECT_EQ(sun[2], over_rows[2][2]);
    const auto rows = night.rows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), std::vector<std::string>{"horizon", "local", ""}),
              rows.end());
    bool sunrise_row = false;
    for (const auto& row : rows) {
        if (!row.empty() && row.front() == "sunrise") {
            sunrise_row = true;
            EXPECT_EQ(row[2], flat_rows[2][2]);
        }
    }
    EXPECT_TRUE(sunrise_row);
}

TEST_F(CliHorizon, RefusesBadFilesAndChoicesStoringNothing) {
    ASSERT_EQ(cli({"horizon", "--place", "Madrid", "--import", file("patio.txt", SKYLINE)}).status,
              0);
    const struct {
        QStringList args;
        int status;
        const char* said;
    } cases[] = {
        {{"horizon", "--place", "Madrid", "--import",
          file("malo.txt", "0 0\n45 abc\n90\n135 7\n200 95\n")},
         2,
         "línea 2: «abc» no es un número; línea 3: se esperan dos números, azimut y altura, y se "
         "leyó «90»; línea 5: la altura 95 está fuera de -5…90; no se ha guardado nada"},
        {{"horizon", "--place", "Madrid", "--import", file("vacio.txt", "# nada\n")},
         2,
         "El archivo no contiene ningún punto del horizonte."},
        {{"horizon", "--place", "Madrid", "--import",
          QString::fromStdString((fx.path() / "no-existe.txt").string())},
         1,
         "no se pudo leer"},
        {{"horizon", "--place", "Atlantida", "--show"}, 2, "lugar desconocido: \"Atlantida\""},
        {{"horizon", "--place", "Madrid"}, 2, "indique --import ARCHIVO, --show o --clear"},
        {{"horizon", "--place", "Madrid", "--show", "--clear"}, 2, "no puede ir junto con"},
        {{"horizon", "--show"}, 2, "falta --place, que es obligatorio"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err; // one line
    }
    EXPECT_EQ(points(cli({"horizon", "--place", "Madrid", "--show"})), SKYLINE_POINTS);
}

} // namespace
