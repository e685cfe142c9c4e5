#pragma once
// The Moon's phase from the mean synodic month, and the instants of the equinoxes and solstices.

#include <string>
#include <utility>
#include <vector>

namespace events {

/// Mean synodic month, days, and a mean new moon near J2000.0 (Meeus, Astronomical Algorithms,
/// ch. 49: 29.530588861 days, first new moon of 2000 at JDE 2451550.09766, both rounded).
inline constexpr double SYNODIC_MONTH = 29.530588;
/// JD of a mean new moon (2000-01-06 14:24 UT).
inline constexpr double REFERENCE_NEW_MOON = 2451550.1;

struct MoonDetails {
    std::string phase_name;
    double illumination_pct = 0.0; ///< 0 to 100
    double age_days = 0.0;         ///< days since the last mean new moon, [0, 29.530588)
};

/// Phase name for the age fraction f in [0, 1): each bound belongs to the row below it.
const char* phase_name_for_fraction(double f);

/// Phase name, illuminated percentage and age of the Moon at jd, from the mean month only.
MoonDetails get_moon_details(double jd);

/// The four season instants of a year, in the order spring equinox, summer solstice, autumn
/// equinox, winter solstice (northern names), each found by Newton steps on the Sun's apparent
/// longitude from a starting guess in the year. Throws astro::TimeRangeError outside years
/// 1 to 9999.
std::vector<std::pair<std::string, double>> compute_season_events(int year);

} // namespace events
