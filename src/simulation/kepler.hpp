#pragma once
// Two-body orbital mechanics shared by the model, the importers, the catalogue builder, the belt
// and the orbit view: mean motion, period and mean anomaly. Every caller that must agree with the
// model to the last bit uses these, so the order of operations lives here only.

#include "astro/constants.hpp"

#include <optional>
#include <string>

namespace sim {

/// Gaussian gravitational constant, rad/day.
inline constexpr double K_GAUSS = astro::GAUSS_K;

/// Days of one orbit with a = 1 AU as the orbit paths sample it: the Julian year.
inline constexpr double DAYS_PER_UNIT_ORBIT = astro::DAYS_PER_JULIAN_YEAR;

/// Mass of the Earth with the Moon in solar masses (IAU 2009: Sun / (Earth + Moon) = 328900.561).
inline constexpr double EARTH_MOON_MASS = 1.0 / 3.28900561e5;

/// Mass of the Sun in kilograms (IAU 2015 nominal solar mass parameter over the CODATA 2018
/// constant of gravitation), to turn a body's mass from the physical data into solar masses.
inline constexpr double SUN_MASS_KG = 1.98847e30;

/// Mass of the system a satellite of `parent` circles, in solar masses: the planet with its
/// satellites (IAU 2009 system of astronomical constants, Sun/planet mass ratios; the Earth's
/// includes the Moon). Empty for a parent that is not a planet.
std::optional<double> planet_system_mass(const std::string& parent);

/// Mean motion in rad/day of a closed orbit with semi-major axis a (AU) about a central mass of
/// `mass` solar masses: k sqrt(mass) / a^1.5; 0 when a <= 0 or mass <= 0.
double mean_motion(double a, double mass = 1.0);

/// Mean motion in rad/day of an open orbit about the Sun: k / |a|^1.5 for a hyperbola (e > 1),
/// k / sqrt(2 q^3) for a parabola, whose `a` column holds the perihelion distance q (Barker's
/// equation); 0 when the orbit has no size.
double open_mean_motion(double a_or_q, double e);

/// Period in days of a closed orbit: 365.25 a^1.5 / sqrt(mass); 0 when a <= 0 or
/// mass <= 0.
double orbit_period_days(double a, double mass = 1.0);

/// Mean anomaly at the epoch, in degrees, from the time of perihelion tp_jd: M = n (epoch − tp),
/// about the Sun. For e < 1, n is n_deg_per_day when given, else k / a^1.5, and M is reduced to
/// [0, 360); for e >= 1, n is that of open_mean_motion and M is not reduced. Returns 0 when the
/// orbit has no size.
double mean_anomaly_from_perihelion_deg(double a_or_q, double e, double tp_jd, double epoch_jd,
                                        std::optional<double> n_deg_per_day = std::nullopt);

} // namespace sim
