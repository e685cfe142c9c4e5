#pragma once
// The apparent magnitude of what an observer points at, from the ephemeris's own places: the Sun's
// and the body's geocentric positions give the distances and the phase angle (astro/magnitude.hpp
// has the laws).

#include "astro/magnitude.hpp"
#include "events/sky_position.hpp"

#include <optional>
#include <string>

namespace events {

/// The planet of the phase laws a model body's name means ("Marte": Mars); none for any other.
std::optional<astro::Planet> planet_of(const std::string& model_name);

/// The V magnitude of a target at utc_jd: the Moon and the planets by their laws, a catalogue body
/// by its photometry (astro::small_body_magnitude; none when it has none). None for the Sun, a star
/// (its magnitude is the catalogue's), Pluto, satellites, and a planet outside its law's range.
std::optional<double> apparent_magnitude(const SkyEphemeris& eph, const SkyTarget& target,
                                         double utc_jd, const astro::Photometry& photometry = {});

} // namespace events
