#pragma once
// Astronomical and physical constants, each defined once with its source. Where ERFA (the IAU SOFA
// lineage) has a constant, it is taken from ERFA's header, so that the program and the ERFA
// routines it calls agree on it.

#include <erfam.h>

namespace astro {

/// The double nearest to pi (ERFA_DPI).
inline constexpr double PI = ERFA_DPI;

/// JD of the epoch J2000.0, 2000-01-01 12:00:00 (ERFA_DJ00).
inline constexpr double J2000_JD = ERFA_DJ00;
/// JD of MJD 0, the first part of ERFA's two-part dates (ERFA_DJM0).
inline constexpr double MJD0_JD = ERFA_DJM0;
/// Seconds per day (ERFA_DAYSEC).
inline constexpr double SECONDS_PER_DAY = ERFA_DAYSEC;
/// Days per Julian year (ERFA_DJY).
inline constexpr double DAYS_PER_JULIAN_YEAR = ERFA_DJY;
/// Days per Julian century (ERFA_DJC).
inline constexpr double DAYS_PER_JULIAN_CENTURY = ERFA_DJC;

/// The astronomical unit in metres, exact by definition (IAU 2012 Resolution B2; ERFA_DAU).
inline constexpr double METRES_PER_AU = ERFA_DAU;
/// Kilometres per astronomical unit: 149597870.7.
inline constexpr double KM_PER_AU = ERFA_DAU / 1000.0;
/// The speed of light in AU per day: the SI metre per second over the IAU 2012 au (ERFA_DC).
inline constexpr double C_AU_PER_DAY = ERFA_DC;

/// Gaussian gravitational constant k, rad/day: the mean motion of an orbit with a = 1 AU about one
/// solar mass (Gauss, Theoria motus, 1809; IAU 1976 System of Astronomical Constants). ERFA uses
/// the same value inside eraPlan94 but has no name for it.
inline constexpr double GAUSS_K = 0.01720209895;

/// Obliquity of the ecliptic at J2000.0, degrees: 84381.448 arcseconds (IAU 1976, Lieske et al.
/// 1977), what ERFA's eraObl80 gives at J2000.0, rounded to 1e-7 degrees.
inline constexpr double OBLIQUITY_J2000_DEG = 23.4392911;

/// Mass of the Sun over that of the giant planets with their satellites (IAU 2009 system of
/// astronomical constants).
inline constexpr double SUN_OVER_JUPITER = 1.047348644e3;
inline constexpr double SUN_OVER_SATURN = 3.4979018e3;
inline constexpr double SUN_OVER_URANUS = 2.290298e4;
inline constexpr double SUN_OVER_NEPTUNE = 1.941226e4;

/// Nominal solar radius, km (IAU 2015 Resolution B3).
inline constexpr double SUN_RADIUS_KM = 695700.0;
/// Equatorial radius of the Moon, km (IAU Working Group on Cartographic Coordinates and
/// Rotational Elements): its semidiameter from its distance.
inline constexpr double MOON_RADIUS_KM = 1737.4;

/// A reference ellipsoid of the Earth.
struct Ellipsoid {
    double equatorial_radius_km = 0.0;
    double flattening = 0.0;
};
/// The WGS 84 ellipsoid as ERFA gives it (eraEform): 6378.137 km, flattening 1 / 298.257223563.
Ellipsoid wgs84();

} // namespace astro
