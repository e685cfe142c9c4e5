#pragma once
// One row of the constellation boundary table (Roman, 1987, "Identification of a constellation
// from a position", PASP 99, 695; CDS VI/42): a strip from a lower declination up to the rows
// above it, between two right ascensions, all of the equinox B1875.0.

namespace astro::detail {

struct ConstellationStrip {
    double ra_low_h;
    double ra_high_h;
    double dec_low_deg;
    const char* abbr; ///< IAU abbreviation, "UMi"
};

} // namespace astro::detail
