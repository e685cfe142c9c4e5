// Sunrise, solar noon and sunset against published times, and the days without a rise or set.
#include "astro/time.hpp"
#include "events/sun_times.hpp"
#include "simulation/solar_system.hpp"
#include "store/model_store.hpp"
#include "support/jd.hpp"
#include "support/seeded_ephemeris.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

namespace {

double noon_of(int y, int m, int d) {
    return testing_support::jd_of(y, m, d, 12);
}

double at(int y, int m, int d, int hh, int mm, int ss) {
    return testing_support::jd_of(y, m, d, hh, mm, ss);
}

// Published tables give the minute.
constexpr double TOLERANCE_S = 60.0;

double seconds_between(double a_jd, double b_jd) {
    return std::fabs(a_jd - b_jd) * 86400.0;
}

class SunTimes : public testing_support::SeededEphemerisTest {
protected:
    /// The solar day of the date whose 12:00 UTC is noon_jd.
    static events::SolarDay solar_day(double noon_jd, double lat, double lon) {
        return events::solar_days(eph(), {.lat_deg = lat, .lon_deg = lon}, noon_jd, 1).front();
    }
};

} // namespace

TEST_F(SunTimes, MatchPublishedTimesWithinTwoMinutes) {
    struct Case {
        const char* place;
        double lat, lon;
        int y, m, d;
        std::optional<double> rise, transit, set; // published UTC instants
    } cases[] = {
        {"Madrid", 40.4168, -3.7038, 2025, 6, 21, at(2025, 6, 21, 4, 44, 50),
         at(2025, 6, 21, 12, 16, 40), at(2025, 6, 21, 19, 48, 31)},
        {"Madrid", 40.4168, -3.7038, 2025, 12, 21, at(2025, 12, 21, 7, 34, 27),
         at(2025, 12, 21, 12, 13, 0), at(2025, 12, 21, 16, 51, 34)},
        {"Quito", -0.1807, -78.4678, 2025, 3, 20, at(2025, 3, 20, 11, 17, 55), std::nullopt,
         at(2025, 3, 20, 23, 24, 25)},
        {"Tromsø", 69.6492, 18.9553, 2025, 6, 21, std::nullopt, at(2025, 6, 21, 10, 46, 1),
         std::nullopt},
        {"Tromsø", 69.6492, 18.9553, 2025, 12, 21, std::nullopt, at(2025, 12, 21, 10, 42, 20),
         std::nullopt},
    };
    double worst_s = 0.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.place << " " << c.y << "-" << c.m << "-" << c.d);
        const auto day = solar_day(noon_of(c.y, c.m, c.d), c.lat, c.lon);
        if (c.transit) {
            worst_s = std::max(worst_s, seconds_between(day.transit_jd, *c.transit));
            EXPECT_LT(seconds_between(day.transit_jd, *c.transit), TOLERANCE_S);
        }
        const bool polar = std::string(c.place) == "Tromsø";
        if (polar) {
            EXPECT_FALSE(day.sunrise_jd.has_value());
            EXPECT_FALSE(day.sunset_jd.has_value());
            continue;
        }
        ASSERT_TRUE(day.sunrise_jd && day.sunset_jd);
        worst_s = std::max({worst_s, seconds_between(*day.sunrise_jd, *c.rise),
                            seconds_between(*day.sunset_jd, *c.set)});
        EXPECT_LT(seconds_between(*day.sunrise_jd, *c.rise), TOLERANCE_S);
        EXPECT_LT(seconds_between(*day.sunset_jd, *c.set), TOLERANCE_S);
    }
    std::printf("largest difference from the published times: %.1f s\n", worst_s);
}

TEST_F(SunTimes, EveryDayOfAYearIsOrderedAndNearMeanNoon) {
    for (double lat : {-60.0, -33.9, 0.0, 40.4168, 65.0}) {
        for (double lon : {-179.0, -3.7038, 0.0, 151.2}) {
            SCOPED_TRACE(testing::Message() << lat << " " << lon);
            for (int day = 0; day < 365; ++day) {
                const double noon = noon_of(2025, 1, 1) + day;
                const auto d = solar_day(noon, lat, lon);
                // The equation of time stays within 16.5 minutes.
                EXPECT_LT(std::fabs(d.transit_jd - (noon - lon / 360.0)) * 1440.0, 16.6) << day;
                ASSERT_TRUE(d.sunrise_jd && d.sunset_jd) << day;
                EXPECT_LT(*d.sunrise_jd, d.transit_jd);
                EXPECT_LT(d.transit_jd, *d.sunset_jd);
                // Rise and set nearly symmetric about the transit.
                EXPECT_LT(
                    std::fabs((d.transit_jd - *d.sunrise_jd) - (*d.sunset_jd - d.transit_jd)) *
                        1440.0,
                    6.0)
                    << day;
            }
            // Longer days in the northern summer than in the winter north of the equator.
            const auto june = solar_day(noon_of(2025, 6, 21), lat, lon);
            const auto december = solar_day(noon_of(2025, 12, 21), lat, lon);
            const double june_len = *june.sunset_jd - *june.sunrise_jd;
            const double december_len = *december.sunset_jd - *december.sunrise_jd;
            if (lat > 1) {
                EXPECT_GT(june_len, december_len);
            } else if (lat < -1) {
                EXPECT_LT(june_len, december_len);
            }
        }
    }
}

// Near the polar circles the first sunset after the midnight sun and the last sunrise before it
// come close to midnight, where the declination at noon says there is none: every crossing of
// the horizon altitude within the local day is found. Tromsø, days around the ends of the
// midnight sun of 2025 and 2026.
TEST_F(SunTimes, NearThePolarCirclesEveryCrossingOfTheDayIsFound) {
    struct Case {
        int y, m, d;
        bool rise, set;
        double from_jd, to_jd; // where the found crossing lies, UT
    } cases[] = {
        {2025, 7, 24, false, false, 0, 0},
        {2025, 7, 25, false, true, at(2025, 7, 25, 21, 30, 0), at(2025, 7, 25, 23, 30, 0)},
        {2025, 7, 26, true, true, at(2025, 7, 25, 22, 30, 0), at(2025, 7, 26, 23, 0, 0)},
        {2026, 5, 17, true, true, at(2026, 5, 16, 22, 30, 0), at(2026, 5, 17, 23, 0, 0)},
        {2026, 5, 18, true, false, at(2026, 5, 17, 22, 0, 0), at(2026, 5, 18, 0, 0, 0)},
        {2026, 5, 19, false, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
        const auto day = solar_day(noon_of(c.y, c.m, c.d), 69.6492, 18.9553);
        EXPECT_EQ(day.sunrise_jd.has_value(), c.rise);
        EXPECT_EQ(day.sunset_jd.has_value(), c.set);
        for (const auto& event : {day.sunrise_jd, day.sunset_jd}) {
            if (event) {
                EXPECT_GE(*event, c.from_jd);
                EXPECT_LE(*event, c.to_jd);
            }
        }
    }
    // The nights grow after the midnight sun: each sunset earlier than the one before.
    const auto first = solar_day(noon_of(2025, 7, 25), 69.6492, 18.9553);
    const auto second = solar_day(noon_of(2025, 7, 26), 69.6492, 18.9553);
    ASSERT_TRUE(first.sunset_jd && second.sunset_jd);
    EXPECT_LT(*second.sunset_jd - 1.0, *first.sunset_jd);
}
