#pragma once
// The physical bounds that orbital elements must meet before they are stored or propagated. One
// check for every way elements come in (the small-body import, the editor's grids, the model
// loader), so that no NaN or infinity ever reaches a position the program prints or draws.

#include "simulation/solar_system.hpp"

#include <string>

namespace sim {

/// Bounds of the semi-major axis, in AU, of an orbit about the Sun. For e = 1 the `a` column holds
/// the perihelion distance q, for e > 1 the semi-major axis of either sign.
inline constexpr double MIN_A_AU = 1e-4;
inline constexpr double MAX_A_AU = 1e6;
/// Satellites circle their parent far closer than any body circles the Sun (Phobos at 6.3e-5 AU,
/// the moonlets of asteroids at a few kilometres): their lower bound is about 150 m.
inline constexpr double MIN_SATELLITE_A_AU = 1e-9;

/// Bound of the mean anomaly at the epoch, in degrees either way: beyond it a double no longer
/// tells one turn from the next, and no source gives such a value.
inline constexpr double MAX_ABS_M0_DEG = 1e6;

enum class OrbitCentre { sun, planet };

/// Why these elements cannot describe a physical orbit, in Spanish for the user ("la
/// excentricidad «-0.1» es negativa"), or an empty text when they can: every element finite,
/// e >= 0, |a| within [MIN_A_AU, MAX_A_AU] (MIN_SATELLITE_A_AU about a planet) and a perihelion
/// distance q > 0 (q = a (1 - e) for e < 1, |a| for e = 1, |a| (e - 1) for e > 1), |M0| at most
/// MAX_ABS_M0_DEG. A custom
/// period, when set, must be finite and not negative.
std::string orbit_problem(const OrbitalEl& el, OrbitCentre centre = OrbitCentre::sun);

} // namespace sim
