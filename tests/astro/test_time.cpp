#include "astro/time.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using astro::CalendarTime;
using astro::jd_to_utc;
using astro::utc_to_jd;

namespace {

CalendarTime utc(int y, int mo, int d, int h, int mi, int s, int us = 0) {
    CalendarTime t;
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    t.microsecond = us;
    return t;
}

struct JdCase {
    double jd;
    CalendarTime expected;
};

} // namespace

// Independent reference: the instants are exact binary fractions of a day or were worked out by
// exact rational arithmetic, so the expected microseconds owe nothing to the code under test.
TEST(JdToUtc, RoundsExactlyToTheMicrosecond) {
    const JdCase cases[] = {
        {2451545.0, utc(2000, 1, 1, 12, 0, 0)},
        {2451545.5, utc(2000, 1, 2, 0, 0, 0)},
        // A rounded floating-point product would miss these microseconds.
        {2457912.787837138, utc(2017, 6, 8, 6, 54, 29, 128717)},
        {2438768.214756781, utc(1965, 1, 7, 17, 9, 14, 985859)},
        // Exactly halfway between two microseconds: to the even one.
        {2451545.0 + 1.0 / 16384, utc(2000, 1, 1, 12, 0, 5, 273438)},
        {astro::MIN_JD, utc(1, 1, 1, 0, 0, 0)},
        {2460310.5, utc(2024, 1, 1, 0, 0, 0)},
        {2451544.5, utc(2000, 1, 1, 0, 0, 0)},
        {2299160.5, utc(1582, 10, 15, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        CalendarTime got = jd_to_utc(c.jd);
        EXPECT_EQ(got.utc_offset_seconds, 0);
        got.utc_offset_seconds.reset();
        EXPECT_EQ(astro::format_utc(got), astro::format_utc(c.expected)) << c.jd;
        EXPECT_EQ(got.microsecond, c.expected.microsecond) << c.jd;
    }
}

TEST(JdToUtc, TiesGoToTheEvenMicrosecond) {
    // k + 1/2 microseconds expressed in days, exactly representable: 2^-n days.
    // 1/65536 day = 1318359.375 us, 1/131072 day = 659179.6875 us; 3/32768 = 7910156.25.
    const double base = 2451545.0;
    EXPECT_EQ(jd_to_utc(base + 1.0 / 16384).microsecond, 273438); // 5273437.5 -> even 5273438
    EXPECT_EQ(jd_to_utc(base - 1.0 / 16384).microsecond, 726562); // -5273437.5 -> -5273438
    EXPECT_EQ(jd_to_utc(base + 3.0 / 16384).microsecond, 820312); // 15820312.5 -> 15820312
}

TEST(JdToUtc, RefusesInstantsOutsideYearsOneTo9999) {
    for (double jd : {astro::MIN_JD - 1e-6, astro::END_JD, 1e12, -1e12, 0.0, std::nan(""),
                      double(INFINITY), -double(INFINITY)}) {
        EXPECT_THROW(jd_to_utc(jd), astro::TimeRangeError) << jd;
    }
    // The last microsecond of year 9999 is still representable.
    const CalendarTime last = jd_to_utc(astro::END_JD - 2e-7);
    EXPECT_EQ(last.year, 9999);
}

TEST(UtcToJd, ConvertsWithAndWithoutOffset) {
    EXPECT_EQ(utc_to_jd(utc(2000, 1, 1, 12, 0, 0)), 2451545.0);
    CalendarTime plus_one = utc(2000, 1, 1, 13, 0, 0);
    plus_one.utc_offset_seconds = 3600;
    EXPECT_EQ(utc_to_jd(plus_one), 2451545.0);
    CalendarTime minus = utc(2000, 1, 1, 6, 30, 0);
    minus.utc_offset_seconds = -5 * 3600 - 1800;
    EXPECT_EQ(utc_to_jd(minus), 2451545.0);
    EXPECT_EQ(utc_to_jd(utc(2000, 1, 2, 0, 0, 0)), 2451545.5);
    EXPECT_EQ(utc_to_jd(utc(1, 1, 1, 0, 0, 0)), astro::MIN_JD);
    EXPECT_NEAR(utc_to_jd(utc(2025, 3, 7, 21, 30, 0)), 2460742.3958333, 1e-7);
}

// Two code paths that must agree: the same instants as JdToUtc above, read the other way, must
// give back the very same doubles.
TEST(UtcToJd, ReturnsThePinnedInstantsExactly) {
    const JdCase cases[] = {
        {2457912.787837138, utc(2017, 6, 8, 6, 54, 29, 128717)},
        {2438768.214756781, utc(1965, 1, 7, 17, 9, 14, 985859)},
        {2451545.0 + 5.273438 / 86400.0, utc(2000, 1, 1, 12, 0, 5, 273438)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utc_to_jd(c.expected), c.jd) << astro::format_utc(c.expected);
    }
}

TEST(UtcToJd, RefusesImpossibleAndOutOfRangeDates) {
    EXPECT_THROW(utc_to_jd(utc(2025, 2, 29, 0, 0, 0)), astro::TimeRangeError);
    EXPECT_THROW(utc_to_jd(utc(0, 12, 31, 0, 0, 0)), astro::TimeRangeError);
    EXPECT_THROW(utc_to_jd(utc(10000, 1, 1, 0, 0, 0)), astro::TimeRangeError);
    CalendarTime early = utc(1, 1, 1, 0, 30, 0);
    early.utc_offset_seconds = 3600; // before year 1 once placed on UTC
    EXPECT_THROW(utc_to_jd(early), astro::TimeRangeError);
}

TEST(UtcToJd, RoundTripsWithinTheResolutionOfADouble) {
    for (int y : {1, 1000, 1900, 2000, 2024, 5000, 9999}) {
        for (int us : {0, 123456, 999999}) {
            const CalendarTime t = utc(y, 7, 15, 3, 4, 5, us);
            CalendarTime back = jd_to_utc(utc_to_jd(t));
            const double jd_a = utc_to_jd(t);
            back.utc_offset_seconds.reset();
            const double jd_b = utc_to_jd(back);
            EXPECT_LE(std::fabs(jd_a - jd_b) * 86400e6, 1000.0) << y << " " << us;
        }
    }
}

// Unix time counts 86400 seconds a day from 1970-01-01 00:00:00 UTC (POSIX); the counts below
// are those of the calendar dates beside them.
TEST(UnixTime, CountsMillisecondsFromTheEpochBothWays) {
    struct Case {
        CalendarTime t;
        std::int64_t ms;
    } cases[] = {
        {utc(1970, 1, 1, 0, 0, 0), 0},
        {utc(1969, 12, 31, 23, 59, 59), -1000},
        {utc(2000, 1, 1, 12, 0, 0), 946728000000},
        {utc(2025, 3, 7, 21, 30, 0, 250000), 1741383000250},
        {utc(2026, 12, 16, 20, 0, 0), 1797451200000},
    };
    for (const auto& c : cases) {
        const double jd = utc_to_jd(c.t);
        EXPECT_EQ(astro::unix_ms_of_jd(jd), c.ms) << astro::format_utc(c.t);
        EXPECT_NEAR(astro::unix_seconds_of_jd(jd), static_cast<double>(c.ms) / 1000.0, 1e-4);
        // Back to the same instant, within the resolution of a double near JD 2.4e6 (40 us).
        EXPECT_NEAR(astro::jd_of_unix_ms(c.ms), jd, 1e-9) << astro::format_utc(c.t);
        EXPECT_EQ(astro::unix_ms_of_jd(astro::jd_of_unix_ms(c.ms)), c.ms);
    }
}

TEST(ParseUtc, AcceptsTheStoredFormatOnly) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"2025-03-07 21:30:00", true},  {"2025-3-7 1:2:3", true},        {"7/3/2025", false},
        {"2025-02-30 00:00:00", false}, {" 2025-03-07 21:30:00", false}, {"2025-03-07", false},
        {"25-03-07 21:30:00", false},   {"2025-03-07 24:00:00", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(astro::parse_utc(c.text).has_value(), c.ok) << c.text;
    }
    const auto t = astro::parse_utc("2025-3-7 1:2:3");
    ASSERT_TRUE(t);
    EXPECT_EQ(astro::format_utc(*t), "2025-03-07 01:02:03");
}
