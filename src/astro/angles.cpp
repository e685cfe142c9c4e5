#include "astro/angles.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

namespace astro {

double deg2rad(double deg) {
    return (deg * PI) / 180.0;
}

double rad2deg(double rad) {
    return (rad * 180.0) / PI;
}

double normalize_deg(double x) {
    double r = std::fmod(x, 360.0);
    if (r < 0) {
        r += 360.0;
    }
    return r;
}

double wrap_deg_360(double deg) {
    double r = std::fmod(deg, 360.0);
    if (r < 0) {
        r += 360.0;
    }
    return r >= 360.0 ? 0.0 : r;
}

double wrap_deg_180(double deg) {
    const double r = wrap_deg_360(deg);
    return r > 180.0 ? r - 360.0 : r;
}

double solve_kepler(double M, double e) {
    double E = M;
    for (int step = 0; step < 15; ++step) {
        const double next = E - (E - e * std::sin(E) - M) / (1 - e * std::cos(E));
        // A step that returns its own input, bit for bit, returns it at every later step too:
        // stopping there gives exactly the fifteenth step's value, at a third of the cost.
        if (std::bit_cast<std::uint64_t>(next) == std::bit_cast<std::uint64_t>(E)) {
            break;
        }
        E = next;
    }
    return E;
}

Vec3 rotate_orbit(double x, double y, double i_deg, double Omega_deg, double omega_deg) {
    const double w = deg2rad(omega_deg);
    const double node = deg2rad(Omega_deg);
    const double i = deg2rad(i_deg);
    const double x1 = x * std::cos(w) - y * std::sin(w);
    const double y1 = x * std::sin(w) + y * std::cos(w);
    const double z1 = 0.0;
    const double x2 = x1;
    const double y2 = y1 * std::cos(i) - z1 * std::sin(i);
    const double z2 = y1 * std::sin(i) + z1 * std::cos(i);
    return {x2 * std::cos(node) - y2 * std::sin(node), x2 * std::sin(node) + y2 * std::cos(node),
            z2};
}

double solar_apparent_longitude_deg(double jd) {
    const double T = (jd - J2000_JD) / DAYS_PER_JULIAN_CENTURY;
    const double L0 = normalize_deg(280.46646 + T * (36000.76983 + 0.0003032 * T));
    const double M = normalize_deg(357.52911 + T * (35999.05029 - 0.0001537 * T));
    const double Mr = M * (PI / 180);
    const double C = (1.914602 - T * (0.004817 + 0.000014 * T)) * std::sin(Mr) +
                     (0.019993 - 0.000101 * T) * std::sin(2 * Mr) + 0.000289 * std::sin(3 * Mr);
    const double true_long = L0 + C;
    const double omega = 125.04 - 1934.136 * T;
    const double lambda = true_long - 0.00569 - 0.00478 * std::sin(omega * (PI / 180));
    return normalize_deg(lambda);
}

Equatorial cartesian_to_equatorial(double x, double y, double z) {
    const double eps = deg2rad(OBLIQUITY_J2000_DEG);
    const double xq = x;
    const double yq = y * std::cos(eps) - z * std::sin(eps);
    const double zq = y * std::sin(eps) + z * std::cos(eps);
    const double r = std::sqrt(xq * xq + yq * yq + zq * zq);
    if (r == 0) {
        return {0.0, 0.0};
    }
    const double dec = std::asin(zq / r);
    double ra = std::atan2(yq, xq);
    if (ra < 0) {
        ra += 2 * PI;
    }
    return {rad2deg(ra) / 15.0, rad2deg(dec)};
}

} // namespace astro
