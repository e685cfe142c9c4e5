#pragma once
// ΔT = TT − UT, the difference between the uniform time scale of the ephemerides and the Earth's
// rotation, from the polynomial expressions of F. Espenak and J. Meeus, "Five Millennium Canon of
// Solar Eclipses: -1999 to +3000" (NASA/TP-2006-214141, 2006), section 2.6, with the long-term
// parabola -20 + 32 u^2 outside -500..2150. Uncertain by seconds today, by minutes in antiquity
// and by tens of minutes far outside the historical record; UT1 is taken as UTC throughout (the
// two never differ by more than 0.9 s).

namespace astro {

/// ΔT in seconds for a decimal year y (2025.5 is the middle of 2025). Defined for every finite y;
/// the polynomials join continuously to within a second at their boundaries.
double delta_t_seconds(double decimal_year);

/// The decimal year of a JD: 2000.0 + (jd - 2451545.0) / 365.25.
double decimal_year_of_jd(double jd);

/// The TT Julian Date of a UTC one: utc_jd + ΔT(decimal_year_of_jd(utc_jd)) / 86400.
double tt_jd_from_utc(double utc_jd);

} // namespace astro
