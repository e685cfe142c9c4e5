#pragma once
// Right ascension and declination written as an observer reads them off a chart or a catalogue.

#include <string>

namespace astro {

/// "A.R.: 06h 45m 08.9s, Dec.: −16° 42′ 58″": right ascension to a tenth of a second of time,
/// declination to a whole second of arc, each rounded once and carried into the minutes, hours
/// and degrees (59.96 s gives the next minute; 23h 59m 59.96s gives 00h 00m 00.0s). A negative
/// declination takes the minus sign U+2212, zero and above "+"; prime and double prime are
/// U+2032 and U+2033.
std::string observer_coordinates(double ra_hours, double dec_deg);

} // namespace astro
