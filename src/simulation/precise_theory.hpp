#pragma once
// Which of the model's bodies the precise theories of astro/ephemeris.hpp place, and where: the
// Earth and the planets by VSOP87B, Pluto by its series within its years, the Moon by
// ELP/MPP02, all on the model's axes (ecliptic and equinox of J2000.0) at a TT Julian Date.
// Satellites and catalogue bodies keep their two-body elements.

#include "astro/ephemeris.hpp"

#include <optional>
#include <string>

namespace sim {

/// Where the Sun, the planets, Pluto and the Moon come from: the precise theories (the default)
/// or the database's elements (two-body orbits, the Moon from its moon_orbit row or eraMoon98).
enum class PositionModel { Precise, Elements };

/// The bodies a precise theory knows, by the model's names.
enum class PreciseBody {
    None,
    Mercury,
    Venus,
    Earth,
    Mars,
    Jupiter,
    Saturn,
    Uranus,
    Neptune,
    Pluto
};

/// The precise body of a name about the Sun ("Mercurio" ... "Neptuno", "Tierra", "Pluton"), or
/// None.
PreciseBody precise_body_of(const std::string& name);

/// The body's heliocentric position (AU) and, when `with_velocity`, velocity (AU/day) at tt_jd;
/// none for PreciseBody::None and for Pluto outside its series' years (its elements hold there).
std::optional<astro::StateVector> precise_state(PreciseBody body, double tt_jd, bool with_velocity);

} // namespace sim
