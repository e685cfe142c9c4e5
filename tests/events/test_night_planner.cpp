// The night planner's rules: order of the twilights, the dark window and its moonless parts,
// flags of objects that never rise or never set, first events after an instant, the daily pass
// and the night table's rows.
#include "astro/apparent.hpp"
#include "astro/time.hpp"
#include "events/night_planner.hpp"
#include "simulation/solar_system.hpp"
#include "store/model_store.hpp"
#include "support/jd.hpp"
#include "support/seeded_ephemeris.hpp"
#include "support/temp_root.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

using testing_support::jd_of;

namespace {

const astro::ObserverSite MADRID{.lat_deg = 40.4168, .lon_deg = -3.7038, .height_m = 0.0};
const astro::ObserverSite QUITO{.lat_deg = -0.1807, .lon_deg = -78.4678, .height_m = 2850.0};
const astro::ObserverSite TROMSO{.lat_deg = 69.6492, .lon_deg = 18.9553, .height_m = 0.0};

class NightPlanner : public testing_support::SeededEphemerisTest {
protected:
    static double altitude(const events::SkyTarget& t, double jd, const astro::ObserverSite& p) {
        return eph().horizontal(t, astro::apparent_frame_at(jd), jd, p).alt_deg;
    }
    // Height of the Moon's upper limb above the 34' horizon, degrees.
    static double moon_limb(double jd, const astro::ObserverSite& p) {
        const auto frame = astro::apparent_frame_at(jd);
        const auto geo = eph().apparent_place(events::moon_target(), frame, jd);
        const auto topo = astro::topocentric_place(frame, geo, jd, p);
        return astro::horizontal_of(frame, geo, jd, p).alt_deg -
               events::horizon_altitude_deg(events::moon_target(), topo.distance_au);
    }
};

} // namespace

TEST_F(NightPlanner, TwilightsFollowInOrderAndTheMoonCutsTheDarkWindow) {
    const struct {
        const char* label;
        astro::ObserverSite place;
        int y, m, d;
        double utc_offset_h;
    } nights[] = {{"Madrid winter", MADRID, 2026, 12, 16, 1.0},
                  {"Madrid, Mars at opposition", MADRID, 2027, 2, 19, 1.0},
                  {"Madrid summer", MADRID, 2025, 6, 21, 2.0},
                  {"Madrid full moon", MADRID, 2025, 1, 13, 1.0},
                  {"Quito", QUITO, 2025, 3, 20, -5.0}};
    const events::SkyTarget sun = events::sun_target();
    for (const auto& n : nights) {
        SCOPED_TRACE(n.label);
        const double from = events::local_noon_jd(n.y, n.m, n.d, n.utc_offset_h);
        const events::NightSummary s = events::night_summary(eph(), n.place, from);
        ASSERT_TRUE(s.sunset_jd && s.civil_dusk_jd && s.nautical_dusk_jd &&
                    s.astronomical_dusk_jd && s.astronomical_dawn_jd && s.nautical_dawn_jd &&
                    s.civil_dawn_jd && s.sunrise_jd);
        const double order[] = {from,
                                *s.sunset_jd,
                                *s.civil_dusk_jd,
                                *s.nautical_dusk_jd,
                                *s.astronomical_dusk_jd,
                                *s.astronomical_dawn_jd,
                                *s.nautical_dawn_jd,
                                *s.civil_dawn_jd,
                                *s.sunrise_jd,
                                from + 1.0};
        EXPECT_TRUE(std::is_sorted(std::begin(order), std::end(order)));
        // Each twilight is where the Sun's centre stands at its altitude.
        for (const auto& [jd, alt] :
             {std::pair{*s.civil_dusk_jd, -6.0}, std::pair{*s.nautical_dawn_jd, -12.0},
              std::pair{*s.astronomical_dusk_jd, -18.0},
              std::pair{*s.astronomical_dawn_jd, -18.0}}) {
            EXPECT_NEAR(altitude(sun, jd, n.place), alt, 1e-3);
        }
        ASSERT_TRUE(s.dark.has_value());
        EXPECT_EQ(s.dark->start_jd, *s.astronomical_dusk_jd);
        EXPECT_EQ(s.dark->end_jd, *s.astronomical_dawn_jd);

        // The moonless parts lie in order inside the dark window; the Moon is down inside each
        // and up in the dark between them; their inner ends are moonrises and moonsets.
        double previous_end = s.dark->start_jd;
        double moonless_h = 0.0;
        for (const auto& part : s.moonless) {
            EXPECT_GE(part.start_jd, previous_end);
            EXPECT_LT(part.start_jd, part.end_jd);
            EXPECT_LE(part.end_jd, s.dark->end_jd);
            EXPECT_LT(moon_limb((part.start_jd + part.end_jd) / 2, n.place), 0.0);
            if (part.start_jd > previous_end) {
                EXPECT_GT(moon_limb((previous_end + part.start_jd) / 2, n.place), 0.0);
            }
            for (double edge : {part.start_jd, part.end_jd}) {
                if (edge != s.dark->start_jd && edge != s.dark->end_jd) {
                    EXPECT_NEAR(moon_limb(edge, n.place), 0.0, 1e-3);
                }
            }
            previous_end = part.end_jd;
            moonless_h += part.hours();
        }
        if (previous_end < s.dark->end_jd) {
            EXPECT_GT(moon_limb((previous_end + s.dark->end_jd) / 2, n.place), 0.0);
        }
        EXPECT_NEAR(s.moonless_hours(), moonless_h, 1e-9);
        EXPECT_NEAR(s.dark_hours(), s.dark->hours(), 1e-12);
        EXPECT_GE(s.moon_illumination, 0.0);
        EXPECT_LE(s.moon_illumination, 1.0);
    }
    // At full moon the Moon is up all the dark night; at new moon the whole dark night is
    // moonless.
    const auto full = events::night_summary(eph(), MADRID, events::local_noon_jd(2025, 1, 13, 1));
    EXPECT_LT(full.moonless_hours(), 0.5);
    EXPECT_GT(full.moon_illumination, 0.99);
    const auto new_moon =
        events::night_summary(eph(), MADRID, events::local_noon_jd(2025, 1, 29, 1));
    EXPECT_NEAR(new_moon.moonless_hours(), new_moon.dark_hours(), 1e-9);
    EXPECT_LT(new_moon.moon_illumination, 0.01);
}

TEST_F(NightPlanner, PolarDaysAndNightsHaveNoRiseOrSet) {
    // Tromsø: midnight Sun at the June solstice, polar night (but deep twilight around noon)
    // at the December one.
    const auto june = events::night_summary(eph(), TROMSO, events::local_noon_jd(2025, 6, 21, 2));
    EXPECT_FALSE(june.sunset_jd || june.sunrise_jd || june.civil_dusk_jd);
    EXPECT_FALSE(june.dark.has_value());
    EXPECT_TRUE(june.moonless.empty());
    const auto june_sun = events::rise_transit_set(eph(), events::sun_target(), TROMSO,
                                                   jd_of(2025, 6, 21), jd_of(2025, 6, 22));
    EXPECT_TRUE(june_sun.circumpolar);
    EXPECT_FALSE(june_sun.never_rises);
    ASSERT_TRUE(june_sun.transit.has_value());
    EXPECT_NEAR(june_sun.transit->alt_deg, 90.0 - 69.6492 + 23.44, 0.05);

    const auto dec = events::night_summary(eph(), TROMSO, events::local_noon_jd(2025, 12, 21, 1));
    EXPECT_FALSE(dec.sunset_jd || dec.sunrise_jd);
    ASSERT_TRUE(dec.dark.has_value());
    EXPECT_GT(dec.dark_hours(), 10.0);
    EXPECT_LT(dec.dark_hours(), 24.0);
    const auto dec_sun = events::rise_transit_set(eph(), events::sun_target(), TROMSO,
                                                  jd_of(2025, 12, 21), jd_of(2025, 12, 22));
    EXPECT_TRUE(dec_sun.never_rises);
    EXPECT_FALSE(dec_sun.circumpolar);
}

TEST_F(NightPlanner, StarsThatNeverRiseOrNeverSetAndTheSymmetryOfTheRest) {
    const struct {
        const char* name;
        double ra_hours, dec_deg;
        bool circumpolar, never_rises;
    } stars[] = {{"Dubhe", 11.06, 61.75, true, false},
                 {"Achernar", 1.62, -57.23, false, true},
                 {"Sirius", 6.75, -16.71, false, false},
                 {"Vega", 18.61, 38.78, false, false}};
    for (const auto& s : stars) {
        SCOPED_TRACE(s.name);
        const auto star = events::star_target(s.name, s.ra_hours, s.dec_deg);
        const auto r =
            events::rise_transit_set(eph(), star, MADRID, jd_of(2026, 3, 1), jd_of(2026, 3, 2));
        EXPECT_EQ(r.circumpolar, s.circumpolar);
        EXPECT_EQ(r.never_rises, s.never_rises);
        EXPECT_EQ(r.rise.has_value(), !s.circumpolar && !s.never_rises);
        EXPECT_EQ(r.set.has_value(), !s.circumpolar && !s.never_rises);
        ASSERT_TRUE(r.transit.has_value());
        // On the meridian a star stands 90 - |lat - dec| high (its place of date moves the
        // declination by some arcminutes since 2000).
        EXPECT_NEAR(r.transit->alt_deg, 90.0 - std::fabs(MADRID.lat_deg - s.dec_deg), 0.2);
        if (r.rise && r.set) {
            // Rise and set of the same arc mirror each other about the meridian.
            const auto rise = events::next_rise(eph(), star, MADRID, r.transit->jd - 0.5, 0.5);
            const auto set = events::next_set(eph(), star, MADRID, r.transit->jd, 0.5);
            ASSERT_TRUE(rise && set);
            EXPECT_NEAR(rise->az_deg + set->az_deg, 360.0, 0.05);
            EXPECT_NEAR(set->jd - r.transit->jd, r.transit->jd - rise->jd, 1.0 / 1440.0);
        }
    }
}

TEST_F(NightPlanner, NextEventsComeStrictlyAfterTheStart) {
    const events::SkyTarget moon = events::moon_target();
    const auto rise = events::next_rise(eph(), moon, MADRID, jd_of(2025, 1, 1));
    ASSERT_TRUE(rise.has_value());
    EXPECT_NEAR(moon_limb(rise->jd, MADRID), 0.0, 1e-3);
    // From the rise itself, the next one is a day later (the Moon rises ~50 min later a day).
    const auto again = events::next_rise(eph(), moon, MADRID, rise->jd);
    ASSERT_TRUE(again.has_value());
    EXPECT_GT(again->jd - rise->jd, 1.0);
    EXPECT_LT(again->jd - rise->jd, 1.1);
    const auto set = events::next_set(eph(), moon, MADRID, rise->jd);
    ASSERT_TRUE(set.has_value());
    EXPECT_GT(set->jd, rise->jd);
    // The transit is the highest point of the day's arc, between rise and set.
    const auto transit = events::next_transit(eph(), moon, MADRID, rise->jd);
    EXPECT_GT(transit.jd, rise->jd);
    EXPECT_LT(transit.jd, set->jd);
    for (double dt : {-10.0, 10.0}) {
        EXPECT_LT(altitude(moon, transit.jd + dt / 1440.0, MADRID), transit.alt_deg);
    }
    // Nothing within a window too short to hold it.
    EXPECT_FALSE(events::next_rise(eph(), moon, MADRID, rise->jd, 0.5).has_value());
    // The Sun at -18 degrees going down, then going up.
    const auto dusk =
        events::next_altitude_crossing(eph(), events::sun_target(), MADRID, jd_of(2025, 1, 1, 12),
                                       jd_of(2025, 1, 2, 12), -18.0, false);
    const auto dawn =
        events::next_altitude_crossing(eph(), events::sun_target(), MADRID, jd_of(2025, 1, 1, 12),
                                       jd_of(2025, 1, 2, 12), -18.0, true);
    ASSERT_TRUE(dusk && dawn);
    EXPECT_LT(*dusk, *dawn);
    EXPECT_NEAR(altitude(events::sun_target(), *dusk, MADRID), -18.0, 1e-3);
}

TEST_F(NightPlanner, TheDailyPassGivesWhatEachDayGivesAlone) {
    const double start = jd_of(2025, 2, 1);
    for (const auto& target :
         {events::moon_target(), events::sun_target(), events::body_target("Marte"),
          events::star_target("Dubhe", 11.06, 61.75)}) {
        SCOPED_TRACE(target.name);
        const auto days = events::daily_rise_transit_set(eph(), target, MADRID, start, 40);
        ASSERT_EQ(days.size(), 40u);
        for (int k = 0; k < 40; ++k) {
            SCOPED_TRACE(k);
            const auto one =
                events::rise_transit_set(eph(), target, MADRID, start + k, start + k + 1);
            const auto& d = days[static_cast<std::size_t>(k)];
            ASSERT_EQ(d.rise.has_value(), one.rise.has_value());
            ASSERT_EQ(d.set.has_value(), one.set.has_value());
            ASSERT_EQ(d.transit.has_value(), one.transit.has_value());
            if (d.rise) {
                EXPECT_NEAR(d.rise->jd, one.rise->jd, 2e-6);
            }
            if (d.set) {
                EXPECT_NEAR(d.set->jd, one.set->jd, 2e-6);
            }
            if (d.transit) {
                EXPECT_NEAR(d.transit->jd, one.transit->jd, 2e-6);
            }
            EXPECT_EQ(d.circumpolar, one.circumpolar);
            EXPECT_EQ(d.never_rises, one.never_rises);
        }
    }
}

TEST_F(NightPlanner, AltitudeTrackSamplesTheWindow) {
    const double from = jd_of(2027, 2, 19, 17);
    const double to = jd_of(2027, 2, 20, 7);
    const auto mars = events::body_target("Marte");
    const auto track = events::altitude_track(eph(), mars, MADRID, from, to, 10.0);
    ASSERT_EQ(track.size(), 14u * 6u + 1u);
    EXPECT_EQ(track.front().jd, from);
    EXPECT_NEAR(track.back().jd, to, 1e-9);
    const auto r = events::rise_transit_set(eph(), mars, MADRID, from, to);
    ASSERT_TRUE(r.rise && r.transit);
    double highest = -90.0;
    for (std::size_t i = 0; i + 1 < track.size(); ++i) {
        highest = std::max(highest, track[i].alt_deg);
        const double h0 = events::horizon_altitude_deg(mars, 1.0);
        if (track[i].alt_deg < h0 && track[i + 1].alt_deg >= h0) {
            EXPECT_LE(track[i].jd, r.rise->jd);
            EXPECT_GE(track[i + 1].jd, r.rise->jd);
        }
    }
    EXPECT_LE(highest, r.transit->alt_deg + 1e-9);
    EXPECT_GT(highest, r.transit->alt_deg - 0.1);
    EXPECT_TRUE(events::altitude_track(eph(), mars, MADRID, from, to, 0.0).empty());
    EXPECT_TRUE(events::altitude_track(eph(), mars, MADRID, to, from, 10.0).empty());
}

TEST_F(NightPlanner, TheNightTableListsTheSunTheMoonThePlanetsAndTheList) {
    const auto extra = std::vector<events::SkyTarget>{events::star_target("Vega", 18.61, 38.78),
                                                      events::body_target("Vulcano"),
                                                      events::body_target("Ceres")};
    const double from = events::local_noon_jd(2026, 12, 16, 1);
    const auto table = events::plan_night(eph(), MADRID, from, extra);
    std::vector<std::string> names;
    for (const auto& row : table.rows) {
        names.push_back(row.target.name);
    }
    std::vector<std::string> expected{"Sol",     "Luna",  "Mercurio", "Venus",  "Marte", "Jupiter",
                                      "Saturno", "Urano", "Neptuno",  "Pluton", "Vega"};
    if (eph().knows(events::body_target("Ceres"))) {
        expected.push_back("Ceres");
    }
    EXPECT_EQ(names, expected);
    // Each row is what rise_transit_set gives for the night.
    for (const auto& row : table.rows) {
        SCOPED_TRACE(row.target.name);
        const auto alone = events::rise_transit_set(eph(), row.target, MADRID, from, from + 1);
        ASSERT_EQ(row.events.rise.has_value(), alone.rise.has_value());
        if (alone.rise) {
            EXPECT_NEAR(row.events.rise->jd, alone.rise->jd, 2e-6);
        }
        ASSERT_EQ(row.events.set.has_value(), alone.set.has_value());
    }
    EXPECT_EQ(table.summary.from_jd, from);
}

// Every search ends: a place off the Earth's coordinates or an instant no step can move (from
// + 1e-5 == from beyond 2^39 days) is refused before the walk starts, where it used to recurse
// without end or run for minutes. The calls below would hang or overflow without the bounds.
TEST_F(NightPlanner, AbsurdPlacesAndInstantsAreRefusedNotSearched) {
    constexpr double NAN_DEG = std::numeric_limits<double>::quiet_NaN();
    constexpr double INF = std::numeric_limits<double>::infinity();
    const double jd = testing_support::jd_of(2026, 12, 16, 12);
    const struct {
        const char* what;
        astro::ObserverSite place;
        double from_jd;
    } cases[] = {
        {"longitude 1e300", {.lat_deg = 40.0, .lon_deg = 1e300}, jd},
        {"longitude 181", {.lat_deg = 40.0, .lon_deg = 181.0}, jd},
        {"latitude 1000", {.lat_deg = 1000.0, .lon_deg = -3.0}, jd},
        {"latitude NaN", {.lat_deg = NAN_DEG, .lon_deg = -3.0}, jd},
        {"longitude -inf", {.lat_deg = 40.0, .lon_deg = -INF}, jd},
        // What a stored offset of 1e15 hours made of local noon.
        {"instant 1e15 h away", MADRID, jd - 1e15 / 24.0},
        {"instant 1e12 h away", MADRID, jd + 1e12 / 24.0},
        {"instant NaN", MADRID, NAN_DEG},
    };
    const auto moon = events::moon_target();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(events::rise_transit_set(eph(), moon, c.place, c.from_jd, c.from_jd + 1.0),
                     std::invalid_argument);
        EXPECT_THROW(events::next_transit(eph(), moon, c.place, c.from_jd), std::invalid_argument);
        EXPECT_THROW(events::plan_night(eph(), c.place, c.from_jd, {}), std::invalid_argument);
        EXPECT_THROW(events::daily_rise_transit_set(eph(), moon, c.place, c.from_jd, 3),
                     std::invalid_argument);
        EXPECT_THROW(events::altitude_track(eph(), moon, c.place, c.from_jd, c.from_jd + 1.0, 10.0),
                     std::invalid_argument);
    }
    // The bounds themselves are computed with: the poles and the date line.
    for (const astro::ObserverSite& edge :
         {astro::ObserverSite{.lat_deg = 90.0, .lon_deg = 180.0},
          astro::ObserverSite{.lat_deg = -90.0, .lon_deg = -180.0}}) {
        const auto r = events::rise_transit_set(eph(), events::sun_target(), edge, jd, jd + 1.0);
        EXPECT_TRUE(r.transit.has_value());
    }
}
