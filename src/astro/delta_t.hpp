#pragma once
// The program's time scales: UTC (every instant shown or stored), TT (the ephemerides' uniform
// time) and UT1 (the Earth's rotation); the one place where the program turns one into another.
//
// TT − UTC. Where UTC is defined, from 1960-01-01, it is TAI − UTC as ERFA's eraDat gives it
// (the offsets and rates of the 1960s, the leap seconds from 1972; after its last leap second
// the offset holds, as no further one has been announced) plus TT − TAI = 32.184 s. Before 1960
// it is ΔT below (UTC is then taken as UT1).
//
// ΔT = TT − UT1, the Earth's rotation against the uniform scale; UT1 = TT − ΔT at every date:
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

/// Julian Date of 1960-01-01 0h UTC, where UTC begins.
inline constexpr double UTC_START_JD = 2436934.5;

/// TT − UTC in seconds at the UTC instant utc_jd (a Julian Date of days of 86,400 s: the
/// inserted second 23:59:60 has no JD of its own; the new offset starts at 0h of the next day).
/// From UTC_START_JD on, eraDat's TAI − UTC plus 32.184 s; before, ΔT.
double tt_minus_utc_seconds(double utc_jd);

/// The TT Julian Date of a UTC one: utc_jd + tt_minus_utc_seconds(utc_jd) / 86400.
double tt_jd_from_utc(double utc_jd);

/// The UTC Julian Date of a TT one: the inverse of tt_jd_from_utc (to well under a microsecond).
/// A TT instant within an inserted leap second, which no UTC Julian Date names, gives 0h of the
/// day after it.
double utc_jd_from_tt(double tt_jd);

/// The UT1 Julian Date (the Earth's rotation angle) of a TT one: tt_jd − ΔT / 86400.
double ut1_jd_from_tt(double tt_jd);

/// UT1 − UTC in days at the UTC instant utc_jd: under a second (0.9 s while leap seconds
/// are kept, 1972 to the measured table's end), more where ΔT runs away from UTC.
double ut1_minus_utc_days(double utc_jd);

} // namespace astro
