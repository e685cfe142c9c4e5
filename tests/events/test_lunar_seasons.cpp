#include "astro/angles.hpp"
#include "astro/apparent.hpp"
#include "astro/delta_t.hpp"
#include "astro/time.hpp"
#include "events/annual_events.hpp"
#include "events/lunar_seasons.hpp"
#include "simulation/solar_system.hpp"
#include "store/model_store.hpp"
#include "support/jd.hpp"
#include "support/temp_root.hpp"

#include <gtest/gtest.h>

#include <cmath>

using events::compute_season_events;
using testing_support::jd_of;

// The phase name follows the elongation over a full turn; the lit fraction follows the phase
// angle, which with the Sun 390 times farther than the Moon comes 0.15 degrees short of
// 180 - elongation at the quarters, so a quarter Moon is a little more than half lit (Meeus,
// Astronomical Algorithms, ch. 48).
TEST(MoonDetails, ThePhaseIsTheElongationOverAFullTurn) {
    struct Case {
        double elongation_deg;
        const char* name;
        double illumination_pct;
        double tolerance_pct;
    } cases[] = {
        {0.0, "Nueva", 0.0, 1e-12},
        {90.0, "Cuarto Creciente", 50.0 + 50.0 * std::sin(0.147 * astro::PI / 180), 2e-3},
        {180.0, "Llena", 100.0, 1e-12},
        {270.0, "Cuarto Menguante", 50.0 + 50.0 * std::sin(0.147 * astro::PI / 180), 2e-3},
        {359.9, "Nueva", (1 - std::cos(0.1 * astro::PI / 180)) / 2 * 100, 1e-6},
    };
    const astro::Vec3 earth{0.3, -0.2, 0.1}; // any origin
    const astro::Vec3 sun{earth.x - 1.0, earth.y, earth.z};
    for (const auto& c : cases) {
        // The Moon 0.00257 AU from the Earth, its longitude `elongation` east of the Sun's.
        const double lon = astro::PI + c.elongation_deg * astro::PI / 180;
        const astro::Vec3 moon{earth.x + 0.00257 * std::cos(lon), earth.y + 0.00257 * std::sin(lon),
                               earth.z};
        const auto d = events::moon_details(earth, moon, sun, 3.5);
        EXPECT_EQ(d.phase_name, c.name) << c.elongation_deg;
        EXPECT_NEAR(d.illumination_pct, c.illumination_pct, c.tolerance_pct) << c.elongation_deg;
        EXPECT_EQ(d.age_days, 3.5);
    }
}

// The Moon's age is the time since the last new moon, whatever the Moon's speed in its orbit:
// new moons published by the US Naval Observatory (UT, to the minute). The mean month would be
// off by up to most of a day (the true lunation runs from 29.27 to 29.83 days).
TEST(MoonDetails, TheAgeIsTheTimeSinceTheLastNewMoon) {
    testing_support::SeededDb fx;
    const sim::SolarSystem model = store::load_model(fx.db_path());
    struct Case {
        double new_moon_jd;
        double days_after;
    } cases[] = {
        {jd_of(2024, 12, 30, 22, 27), 1.56}, {jd_of(2025, 1, 29, 12, 36), 0.01},
        {jd_of(2025, 1, 29, 12, 36), 14.0},  {jd_of(2025, 1, 29, 12, 36), 29.2},
        {jd_of(2025, 6, 25, 10, 31), 7.25},  {jd_of(2025, 12, 20, 1, 43), 20.0},
    };
    for (const auto& c : cases) {
        const double jd = c.new_moon_jd + c.days_after;
        SCOPED_TRACE(astro::format_utc(astro::jd_to_utc(jd)));
        EXPECT_NEAR(events::moon_age_days(model, jd), c.days_after, 2.0 / 1440.0);
    }
    // The details of the model as it stands carry the same age, and the model is not moved.
    sim::SolarSystem at = model;
    at.update_positions(cases[0].new_moon_jd + 1.56);
    const astro::Vec3 moon_before = at.moon_pos();
    EXPECT_NEAR(events::get_moon_details(at).age_days, 1.56, 2.0 / 1440.0);
    EXPECT_EQ(at.moon_pos().x, moon_before.x);
    EXPECT_EQ(at.positions_jd(), cases[0].new_moon_jd + 1.56);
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
// At new and full moon the Moon stands its ecliptic latitude b off the line of the Sun, so the
// lit fraction is (1 - cos b) / 2 and (1 + cos b) / 2, not exactly 0 and 1.
TEST(MoonDetails, TheModelsMoonShowsThePublishedPhases) {
    testing_support::SeededDb fx;
    sim::SolarSystem model = store::load_model();
    struct Case {
        double jd;
        const char* name;
        double cos_sign; // of the latitude term: -1 at new, +1 at full, 0 at the quarters
        double tolerance_pct;
    } cases[] = {
        {jd_of(2025, 1, 29, 12, 36), "Nueva", -1.0, 0.01},
        {jd_of(2020, 1, 3, 4, 45), "Cuarto Creciente", 0.0, 0.2},
        {jd_of(2025, 2, 12, 13, 53), "Llena", 1.0, 0.01},
        {jd_of(2020, 1, 17, 12, 58), "Cuarto Menguante", 0.0, 0.2},
        {jd_of(2040, 12, 18, 12, 15), "Llena", 1.0, 0.01},
    };
    for (const auto& c : cases) {
        model.update_positions(c.jd);
        const astro::Vec3 m = model.moon_pos() - model.earth();
        const double cos_b = std::sqrt(m.x * m.x + m.y * m.y) / astro::norm(m);
        const auto d = events::get_moon_details(model);
        EXPECT_EQ(d.phase_name, c.name) << c.jd;
        EXPECT_NEAR(d.illumination_pct, (1 + c.cos_sign * cos_b) / 2 * 100, c.tolerance_pct)
            << c.jd;
    }
    // The same from another centre.
    model.set_central("Jupiter");
    model.update_positions(cases[2].jd);
    const astro::Vec3 m = model.moon_pos() - model.earth();
    EXPECT_NEAR(events::get_moon_details(model).illumination_pct,
                (1 + std::sqrt(m.x * m.x + m.y * m.y) / astro::norm(m)) / 2 * 100, 0.01);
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
