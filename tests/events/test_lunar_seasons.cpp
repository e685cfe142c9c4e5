#include "astro/angles.hpp"
#include "astro/time.hpp"
#include "events/lunar_seasons.hpp"

#include <gtest/gtest.h>

#include <cmath>

using events::compute_season_events;
using events::get_moon_details;

TEST(MoonDetails, ReferenceNewMoonAndHalfAMonthLater) {
    const auto nueva = get_moon_details(2451550.1);
    EXPECT_EQ(nueva.phase_name, "Nueva");
    EXPECT_EQ(nueva.illumination_pct, 0.0);
    EXPECT_EQ(nueva.age_days, 0.0);

    const auto llena = get_moon_details(2451550.1 + 14.765294);
    EXPECT_EQ(llena.phase_name, "Llena");
    EXPECT_NEAR(llena.illumination_pct, 100.0, 1e-9);
    EXPECT_NEAR(llena.age_days, 14.765294, 1e-8);
}

TEST(MoonDetails, AgeIsNeverNegative) {
    for (double jd : {2451550.0, 2400000.5, 1721425.5, 2451550.1 - 29.530588, 2451550.1 - 1e-9}) {
        const auto d = get_moon_details(jd);
        EXPECT_GE(d.age_days, 0.0) << jd;
        EXPECT_LT(d.age_days, events::SYNODIC_MONTH) << jd;
    }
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
            const double L = astro::solar_apparent_longitude_deg(s[k].second);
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
