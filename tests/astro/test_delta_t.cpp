#include "astro/delta_t.hpp"

#include "astro/time.hpp"

#include "support/jd.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>

namespace {

double year_of(int y, int m, int d) {
    astro::CalendarTime t;
    t.year = y;
    t.month = m;
    t.day = d;
    return astro::decimal_year_of_jd(astro::utc_to_jd(t));
}

} // namespace

// The measured values (US Naval Observatory / IERS, as the astronomia package's data/deltat.txt
// gives them) on the first of a month, and between months, where the package's own test
// (test/deltat.test.js) quotes its interpolation; the polynomials' values beyond the table as
// that test quotes them (Espenak and Meeus 2006).
TEST(DeltaT, FollowsTheMeasuredTableAndThePolynomialsBeyondIt) {
    const struct {
        int y, m, d;
        double expected_s;
        double tolerance_s;
    } cases[] = {
        {1973, 2, 1, 43.4724372, 1e-6},  {2000, 1, 1, 63.8285221, 1e-6},
        {2010, 1, 1, 66.0699217, 1e-6},  {2020, 1, 1, 69.3611554, 1e-6},
        {2023, 5, 1, 69.1771384, 1e-6},  {1977, 2, 18, 47.6484055, 0.01},
        {2017, 7, 1, 68.8244936, 0.001}, {1900, 1, 1, -2.7, 0.2},
        {2050, 1, 1, 93.004, 0.01},      {2100, 1, 2, 202.75, 0.01},
        {2200, 1, 1, 442.08, 0.01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
        EXPECT_NEAR(astro::delta_t_seconds(year_of(c.y, c.m, c.d)), c.expected_s, c.tolerance_s);
    }
}

// No jump where the table meets the polynomials, nor where the polynomials meet each other.
TEST(DeltaT, RunsOnWithoutJumps) {
    for (double y : {year_of(1973, 2, 1), year_of(2023, 5, 1)}) {
        SCOPED_TRACE(y);
        EXPECT_NEAR(astro::delta_t_seconds(y - 1e-7), astro::delta_t_seconds(y), 1e-4);
    }
    for (double y :
         {-500.0, 500.0, 1600.0, 1700.0, 1800.0, 1860.0, 1900.0, 1920.0, 1941.0, 2150.0}) {
        SCOPED_TRACE(y);
        EXPECT_NEAR(astro::delta_t_seconds(y - 1e-9), astro::delta_t_seconds(y), 5.0);
    }
    // Month to month the table never moves by more than a tenth of a second.
    for (double y = 1973.1; y < 2023.3; y += 0.01) {
        ASSERT_NEAR(astro::delta_t_seconds(y + 0.01), astro::delta_t_seconds(y), 0.02) << y;
    }
}

using testing_support::jd_of;

// TT − UTC is TAI − UTC + 32.184 s where UTC is defined. TAI − UTC as published by the IERS
// (Bulletin C; the US Naval Observatory's tai-utc.dat for the 1960s' offset and rate, here
// 1.4178180 s + (MJD − 37300) × 0.001296 s from 1960-01-01 and 4.2131700 s + (MJD − 39126) ×
// 0.002592 s from 1968-02-01), on both sides of leap seconds; before 1960, ΔT.
TEST(TimeScales, TtMinusUtcFollowsThePublishedLeapSeconds) {
    const struct {
        double utc_jd;
        double expected_s;
    } cases[] = {
        {jd_of(1959, 12, 31, 12),
         astro::delta_t_seconds(astro::decimal_year_of_jd(jd_of(1959, 12, 31, 12)))},
        {jd_of(1960, 1, 1), 1.4178180 - 366 * 0.001296 + 32.184},
        {jd_of(1971, 12, 31, 23, 59, 59),
         4.2131700 + (41316.0 + 86399.0 / 86400.0 - 39126.0) * 0.002592 + 32.184},
        {jd_of(1972, 1, 1), 10.0 + 32.184},
        {jd_of(2012, 6, 30, 23, 59, 59), 34.0 + 32.184},
        {jd_of(2012, 7, 1), 35.0 + 32.184},
        {jd_of(2016, 12, 31, 23, 59, 59), 36.0 + 32.184},
        {jd_of(2017, 1, 1), 37.0 + 32.184},
        {jd_of(2025, 1, 1), 37.0 + 32.184},
        {jd_of(2040, 6, 1), 37.0 + 32.184},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::setprecision(12) << c.utc_jd);
        EXPECT_NEAR(astro::tt_minus_utc_seconds(c.utc_jd), c.expected_s, 1e-6);
        EXPECT_NEAR((astro::tt_jd_from_utc(c.utc_jd) - c.utc_jd) * 86400.0, c.expected_s, 1e-4);
    }
}

TEST(TimeScales, UtcAndTtConvertBothWaysAcrossLeapSeconds) {
    for (double utc :
         {1721425.5, 2415020.5, jd_of(1960, 1, 1), jd_of(1965, 3, 1, 6),
          jd_of(1971, 12, 31, 23, 59, 59.5), jd_of(1972, 1, 1), jd_of(2016, 12, 31, 23, 59, 59.5),
          jd_of(2017, 1, 1), 2451545.0, 2460676.5, 2469807.5, 5373484.0}) {
        SCOPED_TRACE(testing::Message() << std::setprecision(12) << utc);
        EXPECT_NEAR((astro::utc_jd_from_tt(astro::tt_jd_from_utc(utc)) - utc) * 86400.0, 0.0, 1e-5);
    }
    // The inserted second 2016-12-31 23:59:60 lies between the last second of the year and the
    // first of 2017: two TT seconds for one second of Julian Date; a TT instant inside it has no
    // UTC Julian Date and gives 0h of 2017-01-01.
    const double last = jd_of(2016, 12, 31, 23, 59, 59);
    const double first = jd_of(2017, 1, 1);
    EXPECT_NEAR((astro::tt_jd_from_utc(first) - astro::tt_jd_from_utc(last)) * 86400.0, 2.0, 1e-4);
    const double inside_tt = astro::tt_jd_from_utc(last) + 1.5 / 86400.0;
    EXPECT_NEAR((astro::utc_jd_from_tt(inside_tt) - first) * 86400.0, 0.0, 1e-4);
}

// UT1 is TT − ΔT; the leap seconds kept UTC within 0.9 s of it (the IERS's rule), so the measured
// ΔT and the leap seconds must agree to that every month of the table.
TEST(TimeScales, Ut1StaysWithinTheLeapSecondRuleOfUtc) {
    double worst_s = 0.0;
    for (int y = 1973; y <= 2023; ++y) {
        for (int m = 1; m <= 12; ++m) {
            if ((y == 1973 && m < 3) || (y == 2023 && m > 4)) {
                continue;
            }
            const double utc = jd_of(y, m, 1, 12);
            const double diff_s = astro::ut1_minus_utc_days(utc) * 86400.0;
            worst_s = std::max(worst_s, std::fabs(diff_s));
            EXPECT_LT(std::fabs(diff_s), 0.9) << y << "-" << m;
        }
    }
    std::printf("UT1 - UTC over the measured table, largest: %.3f s\n", worst_s);
    // Before UTC the instants are taken as UT1.
    EXPECT_NEAR(astro::ut1_minus_utc_days(jd_of(1900, 1, 1)) * 86400.0, 0.0, 1e-4);
}
