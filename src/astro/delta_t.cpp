#include "astro/delta_t.hpp"

#include "astro/tables/ephemeris_tables.hpp"
#include "astro/time.hpp"

#include <erfa.h>

#include <cmath>

namespace astro {
namespace {

double polynomial_delta_t(double y) {
    // Espenak & Meeus (2006), one polynomial per span of years, in their order.
    if (y < -500.0 || y >= 2150.0) {
        const double u = (y - 1820.0) / 100.0;
        return -20.0 + 32.0 * u * u;
    }
    if (y < 500.0) {
        const double u = y / 100.0;
        return 10583.6 +
               u * (-1014.41 +
                    u * (33.78311 + u * (-5.952053 +
                                         u * (-0.1798452 + u * (0.022174192 + u * 0.0090316521)))));
    }
    if (y < 1600.0) {
        const double u = (y - 1000.0) / 100.0;
        return 1574.2 +
               u * (-556.01 +
                    u * (71.23472 + u * (0.319781 + u * (-0.8503463 +
                                                         u * (-0.005050998 + u * 0.0083572073)))));
    }
    if (y < 1700.0) {
        const double t = y - 1600.0;
        return 120.0 + t * (-0.9808 + t * (-0.01532 + t / 7129.0));
    }
    if (y < 1800.0) {
        const double t = y - 1700.0;
        return 8.83 + t * (0.1603 + t * (-0.0059285 + t * (0.00013336 - t / 1174000.0)));
    }
    if (y < 1860.0) {
        const double t = y - 1800.0;
        return 13.72 +
               t * (-0.332447 +
                    t * (0.0068612 +
                         t * (0.0041116 +
                              t * (-0.00037436 + t * (0.0000121272 +
                                                      t * (-0.0000001699 + t * 0.000000000875))))));
    }
    if (y < 1900.0) {
        const double t = y - 1860.0;
        return 7.62 + t * (0.5737 +
                           t * (-0.251754 + t * (0.01680668 + t * (-0.0004473624 + t / 233174.0))));
    }
    if (y < 1920.0) {
        const double t = y - 1900.0;
        return -2.79 + t * (1.494119 + t * (-0.0598939 + t * (0.0061966 - t * 0.000197)));
    }
    if (y < 1941.0) {
        const double t = y - 1920.0;
        return 21.20 + t * (0.84493 + t * (-0.076100 + t * 0.0020936));
    }
    if (y < 1961.0) {
        const double t = y - 1950.0;
        return 29.07 + t * (0.407 + t * (-1.0 / 233.0 + t / 2547.0));
    }
    if (y < 1986.0) {
        const double t = y - 1975.0;
        return 45.45 + t * (1.067 + t * (-1.0 / 260.0 - t / 718.0));
    }
    if (y < 2005.0) {
        const double t = y - 2000.0;
        return 63.86 + t * (0.3345 + t * (-0.060374 +
                                          t * (0.0017275 + t * (0.000651814 + t * 0.00002373599))));
    }
    if (y < 2050.0) {
        const double t = y - 2000.0;
        return 62.92 + t * (0.32217 + t * 0.005589);
    }
    const double u = (y - 1820.0) / 100.0;
    return -20.0 + 32.0 * u * u - 0.5628 * (2150.0 - y);
}

// Days from 2000-03-01 to a Gregorian date (H. Hinnant's days_from_civil, shifted from 1970).
int days_from_civil(int y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 730485;
}

// The decimal year of the first day of month `index` of the table (0: its first month).
double month_start_year(int index) {
    const tables::DeltaTTable& t = tables::DELTA_T_MONTHLY;
    const int months = t.first_month - 1 + index;
    const int year = t.first_year + months / 12;
    const int month = months % 12 + 1;
    // 2000-03-01 0h is JD 2451604.5.
    return decimal_year_of_jd(2451604.5 + days_from_civil(year, month, 1));
}

// The polynomial's span that fades into the table: from 1961 up to its first month, from its last
// month to 2050.
constexpr double FADE_BEFORE_YEAR = 1961.0;
constexpr double FADE_AFTER_YEAR = 2050.0;

} // namespace

double delta_t_seconds(double y) {
    const tables::DeltaTTable& t = tables::DELTA_T_MONTHLY;
    const double first = month_start_year(0);
    const double last = month_start_year(t.count - 1);
    if (y < first) {
        if (y <= FADE_BEFORE_YEAR) {
            return polynomial_delta_t(y);
        }
        const double shift = t.values[0] - polynomial_delta_t(first);
        return polynomial_delta_t(y) + shift * (y - FADE_BEFORE_YEAR) / (first - FADE_BEFORE_YEAR);
    }
    if (y >= last) {
        if (y >= FADE_AFTER_YEAR) {
            return polynomial_delta_t(y);
        }
        const double shift = t.values[t.count - 1] - polynomial_delta_t(last);
        return polynomial_delta_t(y) + shift * (FADE_AFTER_YEAR - y) / (FADE_AFTER_YEAR - last);
    }
    // The month that holds y: start from the mean month length and step to the right one.
    int k = static_cast<int>((y - first) * 12.0);
    while (k > 0 && month_start_year(k) > y) {
        --k;
    }
    while (k + 1 < t.count - 1 && month_start_year(k + 1) <= y) {
        ++k;
    }
    const double y0 = month_start_year(k);
    const double y1 = month_start_year(k + 1);
    return t.values[k] + (t.values[k + 1] - t.values[k]) * (y - y0) / (y1 - y0);
}

double decimal_year_of_jd(double jd) {
    return 2000.0 + (jd - J2000_JD) / DAYS_PER_JULIAN_YEAR;
}

double tt_minus_utc_seconds(double utc_jd) {
    if (!(utc_jd >= UTC_START_JD)) {
        return delta_t_seconds(decimal_year_of_jd(utc_jd));
    }
    // From 1972 the offset holds for whole UTC days: the last day asked for is remembered (per
    // thread), as searches ask thousands of times within a day or two.
    constexpr double LEAP_SECONDS_START_JD = 2441317.5; // 1972-01-01 0h UTC
    thread_local double cached_day_jd = 0.0;
    thread_local double cached_offset_s = 0.0;
    const double day_jd = std::floor(utc_jd - 0.5) + 0.5;
    if (day_jd >= LEAP_SECONDS_START_JD && day_jd == cached_day_jd) {
        return cached_offset_s;
    }
    int y = 0;
    int m = 0;
    int d = 0;
    double fd = 0.0;
    if (eraJd2cal(utc_jd, 0.0, &y, &m, &d, &fd) != 0) {
        return delta_t_seconds(decimal_year_of_jd(utc_jd));
    }
    // TT − TAI, exact by definition (IAU 1991 Resolution A4).
    constexpr double TT_MINUS_TAI_S = 32.184;
    double tai_minus_utc = 0.0;
    // Status 1 ("dubious year": past the table's last leap second) keeps its last offset.
    if (eraDat(y, m, d, fd, &tai_minus_utc) < 0) {
        return delta_t_seconds(decimal_year_of_jd(utc_jd));
    }
    if (day_jd >= LEAP_SECONDS_START_JD) {
        cached_day_jd = day_jd;
        cached_offset_s = tai_minus_utc + TT_MINUS_TAI_S;
    }
    return tai_minus_utc + TT_MINUS_TAI_S;
}

double tt_jd_from_utc(double utc_jd) {
    return utc_jd + tt_minus_utc_seconds(utc_jd) / 86400.0;
}

double utc_jd_from_tt(double tt_jd) {
    // TT − UTC changes by a second at most at a leap second and by well under a second a day
    // elsewhere: a few fixed-point steps reach the last microsecond.
    double utc = tt_jd - tt_minus_utc_seconds(tt_jd) / 86400.0;
    for (int step = 0; step < 3; ++step) {
        utc = tt_jd - tt_minus_utc_seconds(utc) / 86400.0;
    }
    const double before = tt_jd - tt_minus_utc_seconds(utc) / 86400.0;
    if (std::fabs(tt_jd_from_utc(before) - tt_jd) * 86400.0 < 1e-6) {
        return before;
    }
    // Inside an inserted second the steps alternate between 23:59:59.x and 0:00:00.x: the
    // instant names 0h of the new day.
    const double later = std::fmax(utc, before);
    return std::floor(later - 0.5) + 0.5;
}

double ut1_jd_from_tt(double tt_jd) {
    return tt_jd - delta_t_seconds(decimal_year_of_jd(tt_jd)) / 86400.0;
}

double ut1_minus_utc_days(double utc_jd) {
    const double tt = tt_jd_from_utc(utc_jd);
    return ut1_jd_from_tt(tt) - utc_jd;
}

} // namespace astro
