#include "astro/coordinate_text.hpp"

#include <cmath>
#include <cstdio>

namespace astro {

std::string observer_coordinates(double ra_hours, double dec_deg) {
    // Whole tenths of a second of time and whole seconds of arc: rounding the smallest unit once
    // carries into the larger ones by itself.
    constexpr long long TENTHS_PER_DAY = 24LL * 36000;
    long long tenths = std::llround(ra_hours * 36000.0) % TENTHS_PER_DAY;
    if (tenths < 0) {
        tenths += TENTHS_PER_DAY;
    }
    const long long arcsec = std::llround(std::fabs(dec_deg) * 3600.0);
    const bool south = dec_deg < 0 && arcsec != 0;
    char text[96];
    std::snprintf(text, sizeof text,
                  "A.R.: %02lldh %02lldm %02lld.%llds, Dec.: %s%02lld\u00b0 %02lld\u2032 "
                  "%02lld\u2033",
                  tenths / 36000, tenths / 600 % 60, tenths / 10 % 60, tenths % 10,
                  south ? "\u2212" : "+", arcsec / 3600, arcsec / 60 % 60, arcsec % 60);
    return text;
}

} // namespace astro
