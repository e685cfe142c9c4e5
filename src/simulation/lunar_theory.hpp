#pragma once
// The Moon about the Earth from a lunar theory: ERFA's eraMoon98, the truncated ELP-2000/82
// series of Meeus (Astronomical Algorithms, 2nd ed., ch. 47) with the fundamental arguments of
// Simon et al. (1994) and Chapront et al. (2002), turned onto the model's ecliptic axes.

#include "astro/angles.hpp"

namespace sim {

/// The Moon's geocentric position and velocity on the model's axes (ecliptic of J2000.0).
struct MoonState {
    astro::Vec3 pos_au;
    astro::Vec3 vel_au_per_day;
};

/// The Moon at jd, the date taken as TT as the model treats every date (date1 = jd, date2 = 0).
/// Accurate to about 10" in longitude and 4" in latitude over a few centuries around J2000.0;
/// smooth and finite, if less accurate, over the years 1 to 9999.
MoonState lunar_theory_state(double jd);

/// A vector on the axes of the mean equator and equinox of J2000.0 turned onto the model's
/// ecliptic axes: x' = x; y' = y cos e + z sin e; z' = -y sin e + z cos e, with e the obliquity
/// astro::OBLIQUITY_J2000_DEG.
astro::Vec3 equatorial_to_ecliptic(const astro::Vec3& v);

/// The inverse turn: the model's ecliptic axes onto the mean equator of J2000.0.
astro::Vec3 ecliptic_to_equatorial(const astro::Vec3& v);

} // namespace sim
