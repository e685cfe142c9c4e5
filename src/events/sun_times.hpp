#pragma once
// Sunrise, sunset and solar transit from the standard sunrise equation, built on the Sun's
// apparent longitude of astro::solar_apparent_longitude_deg. Accuracy: a minute or two against
// published tables on ordinary days; no rise or set on days of midnight sun or polar night, and
// near the polar circles only the crossings of the horizon the day really has.

#include <optional>

namespace events {

/// Altitude of the Sun's centre at rise and set, degrees: upper limb (-16') with refraction (-34').
inline constexpr double SUNRISE_ALTITUDE_DEG = -0.833;

/// The Sun's declination at jd (UT, used as given), degrees, with the J2000.0 obliquity.
double sun_declination_deg(double jd);

/// Equation of time at jd: apparent minus mean solar time, in degrees of hour angle (4 minutes of
/// time per degree), in (-180, 180]. Meeus, Astronomical Algorithms, eq. 28.3, on the apparent
/// longitude above and the same mean longitude and nutation terms.
double equation_of_time_deg(double jd);

struct SolarDay {
    double transit_jd = 0.0;          ///< solar noon (upper transit), JD UT
    std::optional<double> sunrise_jd; ///< none on a day of midnight sun or polar night
    std::optional<double> sunset_jd;  ///< none on a day of midnight sun or polar night
};

/// Solar noon, sunrise and sunset of the date whose 12:00 UT is noon_ut_jd, for latitude lat_deg
/// (north positive, [-90, 90]) and longitude lon_deg (east positive). The transit is iterated
/// twice from 12:00 UT - lon/360; rise and set are the transit -/+ the hour angle of the
/// altitude above, iterated once with the declination and equation of time at the event. Where
/// that finds no rise or no set (the declination at the transit never reaches the altitude),
/// the local day from mean midnight to mean midnight is searched for the Sun crossing the
/// altitude: the first upward crossing is the rise, the last downward one the set.
SolarDay solar_day(double noon_ut_jd, double lat_deg, double lon_deg);

} // namespace events
