#pragma once
// The Moon's phase from the geometry of the Sun, the Earth and the Moon, and the instants of the
// equinoxes and solstices.

#include "astro/angles.hpp"

#include <string>
#include <utility>
#include <vector>

namespace sim {
class SolarSystem;
}

namespace events {

/// Mean synodic month at J2000.0, days (Chapront-Touzé and Chapront, 1988): the mean rate of the
/// elongation, from which the searches for a phase start.
inline constexpr double SYNODIC_MONTH = 29.530588853;
/// JD of a mean new moon (2000-01-06 14:24 UT; Meeus, Astronomical Algorithms, ch. 49: JDE
/// 2451550.09766, rounded), from which the searches start one lunation after another.
inline constexpr double REFERENCE_NEW_MOON = 2451550.1;

struct MoonDetails {
    std::string phase_name;
    double illumination_pct = 0.0; ///< 0 to 100
    double age_days = 0.0;         ///< days since the last new moon, [0, about 29.9)
};

/// Phase name for the phase fraction f in [0, 1): each bound belongs to the row below it.
const char* phase_name_for_fraction(double f);

/// The Moon's geocentric ecliptic elongation from the Sun, degrees in [0, 360): the Moon's
/// ecliptic longitude seen from the Earth minus the Sun's, 0 at new moon, 90 at first quarter,
/// 180 at full moon. Positions in any one frame of the model.
double moon_elongation_deg(const astro::Vec3& earth, const astro::Vec3& moon,
                           const astro::Vec3& sun);

/// Fraction of the Moon's disc lit by the Sun, [0, 1], from the Sun and the Moon seen from the
/// Earth (any one frame, any one length unit): the phase angle from their angular distance and
/// distances (Meeus, Astronomical Algorithms, eq. 48.2 and 48.3). The one illumination of the
/// program: the phase rows, the information panel, the night planner and the companion.
double illuminated_fraction(const astro::Vec3& sun_from_earth, const astro::Vec3& moon_from_earth);

/// Phase name (from the elongation over a full turn), illuminated percentage (above) and the
/// given age, for the Earth, the Moon and the Sun in one frame.
MoonDetails moon_details(const astro::Vec3& earth, const astro::Vec3& moon, const astro::Vec3& sun,
                         double age_days);

/// The Moon's phase in the model as it stands (after update_positions): name and illumination
/// from moon_pos and sun_pos seen from earth(), the age from the last new moon before the
/// instant of the positions (searched on a copy: the model is not changed).
MoonDetails get_moon_details(const sim::SolarSystem& model);

/// The four season instants of a year, in the order spring equinox, summer solstice, autumn
/// equinox, winter solstice (northern names), as UTC Julian Dates, each found by Newton steps on
/// the Sun's apparent longitude (astro::sun_apparent_longitude_deg, at the matching TT) from a
/// starting guess in the year. Throws astro::TimeRangeError outside years
/// 1 to 9999.
std::vector<std::pair<std::string, double>> compute_season_events(int year);

} // namespace events
