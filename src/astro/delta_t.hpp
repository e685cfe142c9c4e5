#pragma once
// ΔT = TT − UT, the difference between the uniform time scale of the ephemerides and the Earth's
// rotation; the one place where the program turns UTC into TT and back (UT1 is taken as UTC: the
// two never differ by more than 0.9 s).
//  - From 1973-02 to 2023-05: the measured monthly values of the US Naval Observatory and the
//    IERS (astro/tables/delta_t_monthly.cpp), interpolated linearly between months.
//  - Before and after: the polynomial expressions of F. Espenak and J. Meeus, "Five Millennium
//    Canon of Solar Eclipses: -1999 to +3000" (NASA/TP-2006-214141, 2006), section 2.6, with the
//    long-term parabola -20 + 32 u^2 outside -500..2150. Where they meet the table they are
//    shifted to its value there, the shift fading linearly to nothing over the polynomial's own
//    span (from 1961 up to the table; from the table's end to 2050), so that ΔT runs on without a
//    jump. Uncertain by a second or two in the coming decades, by minutes in antiquity and by
//    tens of minutes far outside the historical record.

namespace astro {

/// ΔT in seconds for a decimal year y (2025.5 is the middle of 2025), as decimal_year_of_jd
/// counts them. Defined and continuous for every finite y.
double delta_t_seconds(double decimal_year);

/// The decimal year of a JD: 2000.0 + (jd - 2451545.0) / 365.25.
double decimal_year_of_jd(double jd);

/// The TT Julian Date of a UTC one: utc_jd + ΔT(decimal_year_of_jd(utc_jd)) / 86400.
double tt_jd_from_utc(double utc_jd);

/// The UTC Julian Date of a TT one: the inverse of tt_jd_from_utc (to well under a microsecond).
double utc_jd_from_tt(double tt_jd);

} // namespace astro
