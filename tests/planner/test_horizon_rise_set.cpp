// Rise and set over a place's skyline. On the equator a star of declination 0 climbs straight up
// in the east and sinks straight down in the west, its altitude changing exactly as the Earth
// turns; so a skyline raised there delays its rise (or hastens its set) by the skyline's airless
// height over the horizon's divided by the Earth's rate of turning. A tree by the meridian hides
// a star around its culmination, symmetrically, and a skyline above a star's culmination keeps
// it from rising at all.
#include "astro/apparent.hpp"
#include "planner/horizon_profile.hpp"
#include "support/jd.hpp"
#include "support/seeded_ephemeris.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using planner::HorizonProfile;
using testing_support::jd_of;

// The Earth's rotation angle advances 1.00273781191135448 turns per day of UT1 (IERS
// Conventions 2010, eq. 5.15): degrees per day.
constexpr double EARTH_TURN_DEG_PER_DAY = 360.0 * 1.00273781191135448;

// The airless altitude of a body seen at observed_deg, by fixed-point iteration on the program's
// refraction rule (a + R(a) = observed).
double airless_of(double observed_deg) {
    double a = observed_deg;
    for (int k = 0; k < 50; ++k) {
        a = observed_deg - astro::refraction_deg(a);
    }
    return a;
}

// Minutes the Earth takes to lift a body on the equator from 0 degrees seen to observed_deg seen.
double minutes_to_climb(double observed_deg) {
    return (airless_of(observed_deg) - airless_of(0.0)) / EARTH_TURN_DEG_PER_DAY * 1440.0;
}

class HorizonRiseSet : public testing_support::SeededEphemerisTest {
protected:
    // The first rise and set in the day from 2026-12-17 12:00 UTC, with and without the skyline.
    static std::pair<events::RiseTransitSet, events::RiseTransitSet>
    events_of(const events::SkyTarget& star, const astro::ObserverSite& place,
              const HorizonProfile& skyline) {
        const std::vector<double> window{jd_of(2026, 12, 17, 12, 0), jd_of(2026, 12, 18, 12, 0)};
        const auto flat = events::rise_transit_set_windows(eph(), star, place, window);
        const auto over = events::rise_transit_set_windows(eph(), star, place, window,
                                                           planner::local_horizon(skyline));
        return {flat.front(), over.front()};
    }
};

TEST_F(HorizonRiseSet, ASkylineOnTheEquatorShiftsRiseAndSetByTheTimeToClimbIt) {
    // Right ascension 6 h: precession leaves its declination at 0 within arcseconds in 2026.
    const events::SkyTarget star = events::star_target("Ecuatorial", 6.0, 0.0);
    const astro::ObserverSite equator{.lat_deg = 0.0, .lon_deg = 0.0, .height_m = 0.0};
    const struct {
        const char* label;
        HorizonProfile skyline;
        double rise_later_min;
        double set_later_min;
    } cases[] = {
        {"the east raised to 20 degrees",
         HorizonProfile({{0, 0}, {80, 0}, {85, 20}, {95, 20}, {100, 0}}), minutes_to_climb(20),
         0.0},
        {"a roof of 10 degrees in the west",
         HorizonProfile({{250, 0}, {260, 10}, {280, 10}, {290, 0}}), 0.0, -minutes_to_climb(10)},
        {"a sea horizon 1 degree down all round", HorizonProfile({{0, -1}}), minutes_to_climb(-1),
         -minutes_to_climb(-1)},
        {"a skyline at 0 degrees", HorizonProfile({{0, 0}, {180, 0}}), 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto [flat, over] = events_of(star, equator, c.skyline);
        ASSERT_TRUE(flat.rise && flat.set && over.rise && over.set);
        // Two seconds: the declination's few arcseconds and the searches' tolerances.
        EXPECT_NEAR((over.rise->jd - flat.rise->jd) * 1440.0, c.rise_later_min, 2.0 / 60);
        EXPECT_NEAR((over.set->jd - flat.set->jd) * 1440.0, c.set_later_min, 2.0 / 60);
        EXPECT_NEAR(over.rise->az_deg, 90.0, 0.01);
        EXPECT_NEAR(over.set->az_deg, 270.0, 0.01);
        EXPECT_TRUE(over.later_rises.empty() && over.later_sets.empty());
        EXPECT_FALSE(over.circumpolar || over.never_rises);
    }
    // The east at 20 degrees: about 82 minutes, the 20.5 degrees from -34' to 20 degrees seen.
    EXPECT_NEAR(minutes_to_climb(20), 82.0, 0.5);
}

TEST_F(HorizonRiseSet, ATreeByTheMeridianHidesAStarAroundItsCulmination) {
    // At Madrid a star of declination -20 degrees culminates about 29.6 degrees up in the south;
    // a tree 40 degrees high from azimuth 175 to 185 hides it then.
    const events::SkyTarget star = events::star_target("Austral", 6.0, -20.0);
    const astro::ObserverSite madrid{.lat_deg = 40.4168, .lon_deg = -3.7038, .height_m = 0.0};
    const HorizonProfile tree({{0, 0}, {172, 0}, {175, 40}, {185, 40}, {188, 0}});
    const auto [flat, over] = events_of(star, madrid, tree);
    ASSERT_TRUE(flat.rise && flat.set && flat.transit);
    ASSERT_TRUE(over.rise && over.set && over.transit);
    // Rises as without the tree, goes behind it before culminating, comes out after and sets as
    // without it.
    EXPECT_NEAR((over.rise->jd - flat.rise->jd) * 86400.0, 0.0, 1.0);
    ASSERT_EQ(over.later_rises.size(), 1u);
    ASSERT_EQ(over.later_sets.size(), 1u);
    const double behind = over.set->jd;
    const double out = over.later_rises.front().jd;
    EXPECT_LT(over.rise->jd, behind);
    EXPECT_LT(behind, over.transit->jd);
    EXPECT_LT(over.transit->jd, out);
    EXPECT_NEAR((over.later_sets.front().jd - flat.set->jd) * 86400.0, 0.0, 1.0);
    // The path is symmetric about the meridian: behind the tree as long before as after.
    EXPECT_NEAR((over.transit->jd - behind) * 86400.0, (out - over.transit->jd) * 86400.0, 2.0);
    EXPECT_GT(over.set->az_deg, 172.0);
    EXPECT_LT(over.set->az_deg, 175.0);
    EXPECT_NEAR(over.later_rises.front().az_deg, 360.0 - over.set->az_deg, 0.05);
    EXPECT_DOUBLE_EQ(over.transit->jd, flat.transit->jd);
}

TEST_F(HorizonRiseSet, ASkylineAboveTheCulminationKeepsAStarFromRising) {
    // Declination -40 degrees at Madrid culminates about 9.6 degrees up.
    const events::SkyTarget star = events::star_target("Baja", 6.0, -40.0);
    const astro::ObserverSite madrid{.lat_deg = 40.4168, .lon_deg = -3.7038, .height_m = 0.0};
    const struct {
        double skyline_deg;
        bool never_rises;
    } cases[] = {{9.0, false}, {10.5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.skyline_deg);
        const auto [flat, over] = events_of(star, madrid, HorizonProfile({{180, c.skyline_deg}}));
        ASSERT_TRUE(flat.rise && flat.set);
        EXPECT_EQ(over.never_rises, c.never_rises);
        EXPECT_EQ(over.rise.has_value(), !c.never_rises);
        EXPECT_EQ(over.set.has_value(), !c.never_rises);
        EXPECT_FALSE(over.circumpolar);
    }
}

} // namespace
