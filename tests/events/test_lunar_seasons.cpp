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

#include <algorithm>
#include <cmath>
#include <cstdio>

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

// Every equinox and solstice of 2002-2040 against the US Naval Observatory's table (UTC, to the
// minute; its seasons service for each year, as quoted in the test data of Astronomy Engine,
// github.com/cosinekitty/astronomy at b3ff85d, generate/seasons/seasons.txt, MIT licence).
TEST(Seasons, EquinoxesAndSolsticesOf2002To2040MatchTheNavalObservatory) {
    struct Minute {
        int month, day, hour, minute;
    };
    // clang-format off
    const struct {
        int year;
        Minute instants[4];
    } published[] = {
    {2002, {{3, 20, 19, 16}, {6, 21, 13, 24}, {9, 23, 4, 55}, {12, 22, 1, 14}}},
    {2003, {{3, 21, 1, 0}, {6, 21, 19, 10}, {9, 23, 10, 47}, {12, 22, 7, 4}}},
    {2004, {{3, 20, 6, 49}, {6, 21, 0, 57}, {9, 22, 16, 30}, {12, 21, 12, 42}}},
    {2005, {{3, 20, 12, 33}, {6, 21, 6, 46}, {9, 22, 22, 23}, {12, 21, 18, 35}}},
    {2006, {{3, 20, 18, 26}, {6, 21, 12, 26}, {9, 23, 4, 3}, {12, 22, 0, 22}}},
    {2007, {{3, 21, 0, 7}, {6, 21, 18, 6}, {9, 23, 9, 51}, {12, 22, 6, 8}}},
    {2008, {{3, 20, 5, 48}, {6, 20, 23, 59}, {9, 22, 15, 44}, {12, 21, 12, 4}}},
    {2009, {{3, 20, 11, 44}, {6, 21, 5, 45}, {9, 22, 21, 19}, {12, 21, 17, 47}}},
    {2010, {{3, 20, 17, 32}, {6, 21, 11, 28}, {9, 23, 3, 9}, {12, 21, 23, 38}}},
    {2011, {{3, 20, 23, 21}, {6, 21, 17, 16}, {9, 23, 9, 5}, {12, 22, 5, 30}}},
    {2012, {{3, 20, 5, 14}, {6, 20, 23, 9}, {9, 22, 14, 49}, {12, 21, 11, 12}}},
    {2013, {{3, 20, 11, 2}, {6, 21, 5, 4}, {9, 22, 20, 44}, {12, 21, 17, 11}}},
    {2014, {{3, 20, 16, 57}, {6, 21, 10, 51}, {9, 23, 2, 29}, {12, 21, 23, 3}}},
    {2015, {{3, 20, 22, 45}, {6, 21, 16, 38}, {9, 23, 8, 20}, {12, 22, 4, 48}}},
    {2016, {{3, 20, 4, 30}, {6, 20, 22, 34}, {9, 22, 14, 21}, {12, 21, 10, 44}}},
    {2017, {{3, 20, 10, 29}, {6, 21, 4, 24}, {9, 22, 20, 2}, {12, 21, 16, 28}}},
    {2018, {{3, 20, 16, 15}, {6, 21, 10, 7}, {9, 23, 1, 54}, {12, 21, 22, 23}}},
    {2019, {{3, 20, 21, 58}, {6, 21, 15, 54}, {9, 23, 7, 50}, {12, 22, 4, 19}}},
    {2020, {{3, 20, 3, 50}, {6, 20, 21, 44}, {9, 22, 13, 31}, {12, 21, 10, 2}}},
    {2021, {{3, 20, 9, 37}, {6, 21, 3, 32}, {9, 22, 19, 21}, {12, 21, 15, 59}}},
    {2022, {{3, 20, 15, 33}, {6, 21, 9, 14}, {9, 23, 1, 4}, {12, 21, 21, 48}}},
    {2023, {{3, 20, 21, 24}, {6, 21, 14, 58}, {9, 23, 6, 50}, {12, 22, 3, 27}}},
    {2024, {{3, 20, 3, 6}, {6, 20, 20, 51}, {9, 22, 12, 44}, {12, 21, 9, 20}}},
    {2025, {{3, 20, 9, 1}, {6, 21, 2, 42}, {9, 22, 18, 19}, {12, 21, 15, 3}}},
    {2026, {{3, 20, 14, 46}, {6, 21, 8, 24}, {9, 23, 0, 5}, {12, 21, 20, 50}}},
    {2027, {{3, 20, 20, 25}, {6, 21, 14, 11}, {9, 23, 6, 2}, {12, 22, 2, 42}}},
    {2028, {{3, 20, 2, 17}, {6, 20, 20, 2}, {9, 22, 11, 45}, {12, 21, 8, 19}}},
    {2029, {{3, 20, 8, 2}, {6, 21, 1, 48}, {9, 22, 17, 38}, {12, 21, 14, 14}}},
    {2030, {{3, 20, 13, 52}, {6, 21, 7, 31}, {9, 22, 23, 27}, {12, 21, 20, 9}}},
    {2031, {{3, 20, 19, 41}, {6, 21, 13, 17}, {9, 23, 5, 15}, {12, 22, 1, 55}}},
    {2032, {{3, 20, 1, 22}, {6, 20, 19, 9}, {9, 22, 11, 11}, {12, 21, 7, 56}}},
    {2033, {{3, 20, 7, 22}, {6, 21, 1, 1}, {9, 22, 16, 51}, {12, 21, 13, 46}}},
    {2034, {{3, 20, 13, 17}, {6, 21, 6, 44}, {9, 22, 22, 39}, {12, 21, 19, 34}}},
    {2035, {{3, 20, 19, 2}, {6, 21, 12, 33}, {9, 23, 4, 39}, {12, 22, 1, 31}}},
    {2036, {{3, 20, 1, 3}, {6, 20, 18, 32}, {9, 22, 10, 23}, {12, 21, 7, 13}}},
    {2037, {{3, 20, 6, 50}, {6, 21, 0, 22}, {9, 22, 16, 13}, {12, 21, 13, 7}}},
    {2038, {{3, 20, 12, 40}, {6, 21, 6, 9}, {9, 22, 22, 2}, {12, 21, 19, 2}}},
    {2039, {{3, 20, 18, 32}, {6, 21, 11, 57}, {9, 23, 3, 49}, {12, 22, 0, 40}}},
    {2040, {{3, 20, 0, 11}, {6, 20, 17, 46}, {9, 22, 9, 45}, {12, 21, 6, 33}}},
    };
    // clang-format on
    double worst_min = 0.0;
    for (const auto& y : published) {
        const auto s = compute_season_events(y.year);
        ASSERT_EQ(s.size(), 4U);
        for (int k = 0; k < 4; ++k) {
            const Minute& m = y.instants[k];
            const double minutes =
                (s[k].second - jd_of(y.year, m.month, m.day, m.hour, m.minute)) * 1440.0;
            // Half a minute of rounding and half a minute of the model's own error.
            EXPECT_LT(std::fabs(minutes), 1.0) << s[k].first << " " << y.year;
            worst_min = std::max(worst_min, std::fabs(minutes));
        }
    }
    std::printf("equinoxes and solstices 2002-2040: largest difference %.2f min\n", worst_min);
}

TEST(Seasons, RefusesYearsOutsideTheCalendar) {
    EXPECT_THROW(compute_season_events(0), astro::TimeRangeError);
    EXPECT_THROW(compute_season_events(10000), astro::TimeRangeError);
}
