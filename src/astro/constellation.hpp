#pragma once
// The constellation that holds a position, from the IAU boundaries (Delporte, 1930), which run
// along lines of constant right ascension and declination of the equinox B1875.0.

#include <string>
#include <string_view>

namespace astro {

/// IAU abbreviation ("Aur") of the constellation holding a position of the mean equator and
/// equinox J2000.0 (right ascension in hours, any value; declination in degrees).
std::string constellation_abbr(double ra_hours, double dec_deg);
/// The same for a position already referred to the equinox B1875.0, the frame of the boundaries
/// (right ascension in hours, [0, 24); declination in degrees).
std::string constellation_abbr_b1875(double ra_hours, double dec_deg);
/// The Spanish name of a constellation given by its IAU abbreviation; empty when unknown.
std::string constellation_name_es(std::string_view abbr);
/// The Spanish name of the constellation holding a J2000.0 position.
std::string constellation_es(double ra_hours, double dec_deg);

} // namespace astro
