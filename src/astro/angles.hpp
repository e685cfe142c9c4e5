#pragma once
// Angle maths shared by the model, the events and the displays. The order of operations in each
// formula is fixed: the model's pinned positions depend on it to the last bit.

#include "astro/constants.hpp"
#include "astro/vec3.hpp"

namespace astro {

/// Degrees to radians: (deg * pi) / 180.0, multiplication first.
double deg2rad(double deg);
/// Radians to degrees: (rad * 180.0) / pi, multiplication first.
double rad2deg(double rad);

/// Reduces an angle in degrees to one turn: fmod(x, 360.0), plus 360.0 when negative.
/// Result in [0, 360]: exactly 360.0 for tiny negative x, -0.0 for -0.0 and negative multiples
/// of 360.
double normalize_deg(double x);

/// An angle in degrees as one turn, strictly [0, 360) (rounding up to 360 gives 0).
double wrap_deg_360(double deg);
/// An angle in degrees as a signed half turn, (-180, 180].
double wrap_deg_180(double deg);

/// Eccentric anomaly E (radians) for mean anomaly M (radians, not reduced) and eccentricity
/// 0 <= e < 1: Newton's method from E = M, the value of exactly 15 steps, no tolerance (the steps
/// end early only at a step that returns its input bit for bit, which every later step would too).
double solve_kepler(double M, double e);

/// Rotates (x, y, 0) of the orbital plane (x towards perihelion) into the reference frame:
/// Rz(Omega) * Rx(i) * Rz(omega). Angles in degrees; note the order i, Omega, omega.
Vec3 rotate_orbit(double x, double y, double i_deg, double Omega_deg, double omega_deg);

/// The Sun's apparent ecliptic longitude in degrees, [0, 360], from the low-accuracy solar
/// coordinates of Meeus (Astronomical Algorithms, ch. 25) as used by the NOAA solar calculator.
/// jd is used as given, with no UTC to dynamical-time correction.
double solar_apparent_longitude_deg(double jd);

struct Equatorial {
    double ra_hours = 0.0; ///< right ascension, hours, [0, 24]
    double dec_deg = 0.0;  ///< declination, degrees, [-90, 90]
};

/// Ecliptic rectangular coordinates (any length unit) to right ascension and declination,
/// turning by the J2000.0 obliquity. The zero vector gives (0, 0).
Equatorial cartesian_to_equatorial(double x, double y, double z);

} // namespace astro
