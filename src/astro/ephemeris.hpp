#pragma once
// The precise theories of the Sun's family, evaluated from the compiled-in tables of
// astro/tables (sources and truncation in astro/tables/README.md):
//  - the Earth and Mercury–Neptune: VSOP87B (Bretagnon & Francou 1988), heliocentric;
//  - the Moon: ELP/MPP02 fitted to DE405/406 (Chapront & Francou 2003), geocentric;
//  - Pluto: Meeus' series (Astronomical Algorithms, ch. 37), heliocentric, 1885–2099.
// Every result is on the ecliptic and equinox of J2000.0, x toward the equinox, z toward the
// ecliptic's north pole (the axes of the body model), at a TT Julian Date. The theories' own
// J2000 ecliptics differ from the one the model derives from the equator (obliquity 84381.448″)
// by under 0.1″. Pure functions: no state, safe from any thread.

#include "astro/vec3.hpp"

namespace astro {

enum class Planet { Mercury, Venus, Earth, Mars, Jupiter, Saturn, Uranus, Neptune };

/// Longitude and latitude in radians, distance in the result's unit.
struct EclipticSpherical {
    double lon_rad = 0.0; ///< [0, 2 pi)
    double lat_rad = 0.0;
    double r = 0.0;
};

/// A position and its rate of change.
struct StateVector {
    Vec3 pos_au;
    Vec3 vel_au_per_day;
};

/// VSOP87B: the planet's heliocentric longitude, latitude and distance (AU) at tt_jd.
EclipticSpherical vsop87b_spherical(Planet planet, double tt_jd);
/// The planet's heliocentric position (AU) at tt_jd.
Vec3 planet_position_au(Planet planet, double tt_jd);
/// The planet's heliocentric position (AU) and velocity (AU/day) at tt_jd.
StateVector planet_state(Planet planet, double tt_jd);
/// The same from the first `terms` terms of each of the theory's series (its largest): for a
/// quantity that needs the state to a part in a thousand (the Sun's pull by the giant planets) at
/// a fraction of the cost.
StateVector planet_state_leading_terms(Planet planet, double tt_jd, int terms);

/// ELP/MPP02: the Moon's geocentric longitude, latitude and distance (km) on the inertial
/// ecliptic and equinox of J2000.0 at tt_jd.
EclipticSpherical elp_mpp02_spherical(double tt_jd);
/// The Moon's geocentric position (AU) at tt_jd.
Vec3 moon_position_au(double tt_jd);
/// The Moon's geocentric position (AU) and velocity (AU/day) at tt_jd.
StateVector moon_state(double tt_jd);

/// First and last TT JD of Pluto's series (1885-01-01 and 2099-12-31, Meeus ch. 37).
inline constexpr double PLUTO_SERIES_FIRST_JD = 2409542.5;
inline constexpr double PLUTO_SERIES_LAST_JD = 2488068.5;
/// Whether tt_jd lies within the years Pluto's series holds for.
bool pluto_series_covers(double tt_jd);
/// Pluto's heliocentric longitude, latitude and distance (AU) at tt_jd; outside the series'
/// years the result drifts (callers fall back to elements there).
EclipticSpherical pluto_spherical(double tt_jd);
/// Pluto's heliocentric position (AU) and velocity (AU/day) at tt_jd.
StateVector pluto_state(double tt_jd);

} // namespace astro
