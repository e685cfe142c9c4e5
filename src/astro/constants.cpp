#include "astro/constants.hpp"

#include <erfa.h>

namespace astro {

Ellipsoid wgs84() {
    double a_m = 0.0;
    double f = 0.0;
    eraEform(ERFA_WGS84, &a_m, &f);
    return {a_m / 1000.0, f};
}

} // namespace astro
