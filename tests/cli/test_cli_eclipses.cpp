// The companion's `eclipses` run as a subprocess: one row per eclipse with what is seen from a
// place, the same circumstances as the core's, and its refusals.
#include "events/annual_events.hpp"
#include "events/local_eclipses.hpp"
#include "io/csv.hpp"
#include "planner/night.hpp"
#include "store/model_store.hpp"
#include "support/cli_run.hpp"
#include "support/jd.hpp"
#include "support/temp_root.hpp"

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using testing_support::jd_of;
using testing_support::CliRun;
using testing_support::run_cli;
using testing_support::SeededDb;

std::size_t column(const std::vector<std::string>& header, const std::string& name) {
    const auto it = std::find(header.begin(), header.end(), name);
    EXPECT_NE(it, header.end()) << name;
    return static_cast<std::size_t>(it - header.begin());
}

TEST(CliEclipses, OneRowPerEclipseWithWhatIsSeenFromThePlace) {
    const SeededDb fx;
    const CliRun r = run_cli({"--db", QString::fromStdString(fx.db_path()), "eclipses", "--place",
                              "Malaga", "--from", "2027", "--tz", "Europe/Madrid"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = csv::parse(r.out);
    ASSERT_FALSE(rows.empty());
    const std::vector<std::string>& header = rows.front();
    // 2027: the annular eclipse of February 6, the total one of August 2 and three penumbral
    // eclipses of the Moon (NASA's canon).
    ASSERT_EQ(rows.size(), 6u) << r.out;

    // The core's own circumstances for the total eclipse, on the clock of Madrid.
    const sim::SolarSystem model = store::load_model(fx.db_path());
    const events::SkyEphemeris eph(model);
    const auto eclipses = events::eclipses_between(model, jd_of(2027, 8, 1), jd_of(2027, 8, 3));
    ASSERT_EQ(eclipses.size(), 1u);
    planner::ObserverSite malaga;
    malaga.lat_deg = 36.7213;
    malaga.lon_deg = -4.4213;
    const events::LocalSolarEclipse local =
        events::local_solar_eclipse(eph, eclipses.front(), malaga);
    const auto zone = *planner::Zone::named("Europe/Madrid");

    int seen_total = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto& row = rows[i];
        ASSERT_EQ(row.size(), header.size());
        EXPECT_EQ(row[column(header, "zone")], "Europe/Madrid");
        const std::string& seen = row[column(header, "seen")];
        if (seen == "Total") {
            ++seen_total;
            EXPECT_EQ(row[column(header, "type")], "Eclipse Solar");
            EXPECT_EQ(row[column(header, "start")], zone.local_text(local.c1->jd));
            EXPECT_EQ(row[column(header, "central_start")], zone.local_text(local.c2->jd));
            EXPECT_EQ(row[column(header, "central_end")], zone.local_text(local.c3->jd));
            EXPECT_EQ(row[column(header, "end")], zone.local_text(local.c4->jd));
            EXPECT_EQ(row[column(header, "central_start")].substr(0, 16), "2027-08-02 10:48");
            EXPECT_EQ(row[column(header, "summary")],
                      events::local_solar_sentence(local, "Málaga"));
        }
        if (seen == "No visible") {
            // Nothing seen: every contact empty.
            for (const char* c : {"start", "central_start", "max", "central_end", "end",
                                  "umbra_start", "umbra_end", "duration_s"}) {
                EXPECT_TRUE(row[column(header, c)].empty()) << c << " in row " << i;
            }
            EXPECT_EQ(row[column(header, "summary")].rfind("No visible en Málaga", 0), 0u);
        }
    }
    EXPECT_EQ(seen_total, 1);
}

TEST(CliEclipses, RefusesBadYearsAndPlacesAndExplainsItsColumnsInSpanish) {
    const SeededDb fx;
    const QString db = QString::fromStdString(fx.db_path());
    const QStringList bad[] = {
        {"--db", db, "eclipses", "--place", "Malaga", "--from", "2030", "--to", "2029"},
        {"--db", db, "eclipses", "--place", "Malaga", "--from", "2000", "--to", "2300"},
        {"--db", db, "eclipses", "--place", "Atlantida", "--from", "2027"},
        {"--db", db, "eclipses", "--place", "Malaga", "--from", "dos mil"},
        {"--db", db, "eclipses", "--place", "Malaga", "--from", "2027", "--tz", "Marte/Olimpo"},
        {"--db", db, "eclipses", "--from", "2027"},
    };
    for (const QStringList& args : bad) {
        const CliRun r = run_cli(args);
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    const CliRun help = run_cli({"eclipses", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Columnas:"), std::string::npos);
    EXPECT_NE(help.out.find("bajo el horizonte queda vacío"), std::string::npos);
    EXPECT_NE(help.out.find("Estado de salida"), std::string::npos);
}

} // namespace
