// Where a named object stands for an observer: the observed altitude is the airless one lifted
// by the refraction, the same at a transit as the night table's (two of the program's own paths
// pinned together), and the plotted curve has no step where the refraction formula stops.
#include "events/night_planner.hpp"
#include "planner/night.hpp"
#include "planner/sky.hpp"
#include "support/temp_root.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <memory>
#include <string>

namespace {

class SkyTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        db_ = std::make_unique<testing_support::SeededDb>();
        sky_ = std::make_unique<planner::Sky>(db_->db_path());
    }
    static void TearDownTestSuite() {
        sky_.reset();
        db_.reset();
    }
    static const planner::Sky& sky() { return *sky_; }

    static planner::ObserverSite madrid() {
        planner::ObserverSite site;
        site.name = "Madrid";
        site.lat_deg = 40.4168;
        site.lon_deg = -3.7038;
        return site;
    }

private:
    static inline std::unique_ptr<testing_support::SeededDb> db_;
    static inline std::unique_ptr<planner::Sky> sky_;
};

TEST_F(SkyTest, AtItsTransitAnObjectStandsWhereTheNightTableSays) {
    const auto night = planner::night_window(
        [] {
            astro::CalendarTime t;
            t.year = 2026;
            t.month = 12;
            t.day = 16;
            return t;
        }(),
        *planner::Zone::named("Europe/Madrid"));
    for (const char* name : {"Sirius", "Vega", "Marte", "Luna", "Sol"}) {
        SCOPED_TRACE(name);
        const auto target = sky().resolve(name);
        ASSERT_TRUE(target.has_value());
        const auto table = events::plan_night(sky().ephemeris(), madrid(), night, {*target});
        // The target's own row: a planet, the Moon or the Sun keeps the row it already has.
        const auto row =
            std::find_if(table.rows.begin(), table.rows.end(),
                         [&](const events::NightRow& r) { return r.target == *target; });
        ASSERT_NE(row, table.rows.end());
        EXPECT_EQ(std::count_if(table.rows.begin(), table.rows.end(),
                                [&](const events::NightRow& r) { return r.target == *target; }),
                  1);
        const auto& transit = row->events.transit;
        ASSERT_TRUE(transit.has_value());
        const auto seen = sky().position_of(std::string(" ") + name + " ", transit->jd, madrid());
        ASSERT_TRUE(seen.has_value());
        // The table keeps one frame for the night; the position takes the frame of its instant:
        // they part by well under a second of arc.
        EXPECT_NEAR(seen->alt_deg, planner::observed_alt_deg(transit->alt_deg), 1e-4);
        // At the meridian: due south from Madrid for all of these.
        EXPECT_NEAR(seen->az_deg, 180.0, 0.05);
        // Lifted by the refraction, never lowered.
        const astro::Horizontal airless = sky().ephemeris().horizontal(
            *target, astro::apparent_frame_at(transit->jd), transit->jd, madrid());
        EXPECT_GT(seen->alt_deg, airless.alt_deg);
        EXPECT_LT(seen->alt_deg - airless.alt_deg, 0.6);
    }
    EXPECT_FALSE(sky().position_of("Vulcano", night.start_jd, madrid()).has_value());
    EXPECT_FALSE(sky().position_of("  ", night.start_jd, madrid()).has_value());
}

TEST(ObservedAltitude, RefractionLiftsNearTheHorizonAndTheCurveHasNoStep) {
    // Saemundsson's refraction at 10 °C and 1010 hPa (Meeus, Astronomical Algorithms, eq. 16.4):
    // about 29' at the airless horizon, 5.4' at 10 degrees, under 0.6' at 60 degrees.
    const struct {
        double airless_deg, lift_arcmin, tolerance_arcmin;
    } cases[] = {{0.0, 29.0, 0.5}, {10.0, 5.4, 0.1}, {60.0, 0.58, 0.05}, {90.0, 0.0, 0.01}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.airless_deg);
        EXPECT_NEAR((planner::observed_alt_deg(c.airless_deg) - c.airless_deg) * 60.0,
                    c.lift_arcmin, c.tolerance_arcmin);
        EXPECT_EQ(planner::plotted_alt_deg(c.airless_deg),
                  planner::observed_alt_deg(c.airless_deg));
    }
    // At the apparent horizon the rule lifts a body by the 34' that rise and set tables assume:
    // the body whose airless altitude is -34' is seen on the horizon, within half an arcminute.
    EXPECT_NEAR(planner::observed_alt_deg(-astro::HORIZON_REFRACTION_DEG) * 60.0, 0.0, 0.5);
    // Below -2 degrees the plotted lift fades to nothing by -5, with no jump at -2.
    EXPECT_NEAR(planner::plotted_alt_deg(-2.0 - 1e-9), planner::plotted_alt_deg(-2.0), 1e-6);
    EXPECT_GT(planner::plotted_alt_deg(-3.5), -3.5);
    EXPECT_EQ(planner::plotted_alt_deg(-5.0), -5.0);
    EXPECT_EQ(planner::plotted_alt_deg(-30.0), -30.0);
    double previous = planner::plotted_alt_deg(-8.0);
    for (double h = -7.9; h < 2.0; h += 0.1) {
        const double now = planner::plotted_alt_deg(h);
        EXPECT_GT(now, previous) << h; // rising: the curve keeps its order
        previous = now;
    }
}

} // namespace
