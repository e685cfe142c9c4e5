#include "astro/delta_t.hpp"

#include "astro/time.hpp"

#include <gtest/gtest.h>

#include <cmath>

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

TEST(DeltaT, UtcAndTtConvertBothWays) {
    for (double utc : {1721425.5, 2415020.5, 2451545.0, 2460676.5, 2469807.5, 5373484.0}) {
        SCOPED_TRACE(utc);
        const double tt = astro::tt_jd_from_utc(utc);
        EXPECT_NEAR((tt - utc) * 86400.0, astro::delta_t_seconds(astro::decimal_year_of_jd(utc)),
                    1e-4);
        EXPECT_NEAR(astro::utc_jd_from_tt(tt), utc, 1e-6 / 86400.0);
    }
}
