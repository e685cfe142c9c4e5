#include "astro/angles.hpp"
#include "astro/apparent.hpp"
#include "astro/delta_t.hpp"
#include "astro/time.hpp"
#include "events/lunar_seasons.hpp"
#include "simulation/solar_system.hpp"
#include "store/model_store.hpp"
#include "support/jd.hpp"
#include "support/temp_root.hpp"

#include <gtest/gtest.h>

#include <cmath>

using events::compute_season_events;
using testing_support::jd_of;

TEST(MoonDetails, ThePhaseIsTheElongationOverAFullTurn) {
    struct Case {
        double elongation_deg;
        const char* name;
        double illumination_pct;
        double age_days;
    } cases[] = {
        {0.0, "Nueva", 0.0, 0.0},
        {90.0, "Cuarto Creciente", 50.0, 29.530588853 / 4},
        {180.0, "Llena", 100.0, 29.530588853 / 2},
        {270.0, "Cuarto Menguante", 50.0, 29.530588853 * 3 / 4},
        {359.9, "Nueva", (1 - std::cos(359.9 / 180 * astro::PI)) / 2 * 100,
         29.530588853 * 359.9 / 360},
    };
    for (const auto& c : cases) {
        const auto d = events::moon_details_for_elongation(c.elongation_deg);
        EXPECT_EQ(d.phase_name, c.name) << c.elongation_deg;
        EXPECT_NEAR(d.illumination_pct, c.illumination_pct, 1e-12) << c.elongation_deg;
        EXPECT_NEAR(d.age_days, c.age_days, 1e-12) << c.elongation_deg;
        EXPECT_GE(d.age_days, 0.0);
        EXPECT_LT(d.age_days, events::SYNODIC_MONTH);
    }
}

// The Moon's longitude seen from the Earth less the Sun's, counted eastwards: the first quarter
// stands 90 degrees east of the Sun. Neither the frame's origin nor the Moon's latitude matters.
TEST(MoonDetails, ElongationIsCountedEastwardsFromTheSunSeenFromTheEarth) {
    const astro::Vec3 earth{1.0, 0.0, 0.0};
    const astro::Vec3 sun{0.0, 0.0, 0.0}; // seen from the Earth at longitude 180
    struct Case {
        astro::Vec3 moon_from_earth;
        double elongation_deg;
    } cases[] = {
        {{-0.00257, 0.0, 0.0}, 0.0},
        {{0.0, -0.00257, 0.0}, 90.0},
        {{0.00257, 0.0, 0.0}, 180.0},
        {{0.0, 0.00257, 0.0}, 270.0},
        {{-0.00257, 0.0, 0.0002}, 0.0},
        {{-0.00257, -1e-20, 0.0}, 0.0}, // a hair west of the Sun: still the new moon, not 360
    };
    for (const astro::Vec3 shift : {astro::Vec3{}, astro::Vec3{-3.0, 5.0, 0.25}}) {
        for (const auto& c : cases) {
            const astro::Vec3 e{earth.x + shift.x, earth.y + shift.y, earth.z + shift.z};
            const astro::Vec3 m{e.x + c.moon_from_earth.x, e.y + c.moon_from_earth.y,
                                e.z + c.moon_from_earth.z};
            const astro::Vec3 s{sun.x + shift.x, sun.y + shift.y, sun.z + shift.z};
            const double got = events::moon_elongation_deg(e, m, s);
            EXPECT_NEAR(got, c.elongation_deg, 1e-9) << c.moon_from_earth.y;
            EXPECT_LT(got, 360.0);
        }
    }
}

// The model's Moon at published instants of the principal phases (US Naval Observatory, UT to
// the minute): a minute is 0.01 degree of elongation, 0.003 points of illumination at a quarter.
TEST(MoonDetails, TheModelsMoonShowsThePublishedPhases) {
    testing_support::SeededDb fx;
    sim::SolarSystem model = store::load_model();
    struct Case {
        double jd;
        const char* name;
        double illumination_pct;
        double tolerance_pct;
    } cases[] = {
        {jd_of(2025, 1, 29, 12, 36), "Nueva", 0.0, 0.01},
        {jd_of(2020, 1, 3, 4, 45), "Cuarto Creciente", 50.0, 0.2},
        {jd_of(2025, 2, 12, 13, 53), "Llena", 100.0, 0.01},
        {jd_of(2020, 1, 17, 12, 58), "Cuarto Menguante", 50.0, 0.2},
        {jd_of(2040, 12, 18, 12, 15), "Llena", 100.0, 0.01},
    };
    for (const auto& c : cases) {
        model.update_positions(c.jd);
        const auto d = events::get_moon_details(model);
        EXPECT_EQ(d.phase_name, c.name) << c.jd;
        EXPECT_NEAR(d.illumination_pct, c.illumination_pct, c.tolerance_pct) << c.jd;
    }
    // The same from another centre.
    model.set_central("Jupiter");
    model.update_positions(cases[2].jd);
    EXPECT_NEAR(events::get_moon_details(model).illumination_pct, 100.0, 0.01);
}

TEST(MoonDetails, EachBoundBelongsToTheRowBelow) {
    struct Case {
        double f;
        const char* name;
    } cases[] = {
        {0.0, "Nueva"},
        {0.0299, "Nueva"},
        {0.03, "Creciente"},
        {0.22, "Cuarto Creciente"},
        {0.28, "Gibosa Creciente"},
        {0.47, "Llena"},
        {0.5, "Llena"},
        {0.53, "Gibosa Menguante"},
        {0.72, "Cuarto Menguante"},
        {0.78, "Menguante"},
        {0.97, "Menguante"},
        {0.9701, "Nueva"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(events::phase_name_for_fraction(c.f), c.name) << c.f;
    }
}

TEST(Seasons, FourInstantsInOrderNearTheirGuesses) {
    for (int year : {1, 1900, 2000, 2024, 2025, 2100, 9999}) {
        const auto s = compute_season_events(year);
        ASSERT_EQ(s.size(), 4U);
        EXPECT_EQ(s[0].first, "Equinoccio de Primavera");
        EXPECT_EQ(s[1].first, "Solsticio de Verano");
        EXPECT_EQ(s[2].first, "Equinoccio de Otoño");
        EXPECT_EQ(s[3].first, "Solsticio de Invierno");
        const int months[] = {3, 6, 9, 12};
        const int days[] = {20, 21, 22, 21};
        for (int k = 0; k < 4; ++k) {
            astro::CalendarTime guess;
            guess.year = year;
            guess.month = months[k];
            guess.day = days[k];
            // The Gregorian calendar drifts from the tropical year by days over millennia.
            const double allowed = (year >= 1600 && year <= 2400) ? 3.0 : 15.0;
            EXPECT_LT(std::fabs(s[k].second - astro::utc_to_jd(guess)), allowed)
                << year << " " << k;
            const double L = astro::sun_apparent_longitude_deg(astro::tt_jd_from_utc(s[k].second));
            const double target = 90.0 * k;
            double diff = astro::normalize_deg(L - target);
            if (diff > 180) {
                diff -= 360;
            }
            EXPECT_LT(std::fabs(diff), 1e-4) << year << " " << k;
        }
    }
}

TEST(Seasons, RefusesYearsOutsideTheCalendar) {
    EXPECT_THROW(compute_season_events(0), astro::TimeRangeError);
    EXPECT_THROW(compute_season_events(10000), astro::TimeRangeError);
}
