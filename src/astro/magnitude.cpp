#include "astro/magnitude.hpp"

#include "astro/constants.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace astro {

namespace {

constexpr double RAD = std::numbers::pi / 180.0;

// The angle between two non-zero vectors, degrees, [0, 180].
double angle_deg(const Vec3& a, const Vec3& b) {
    const double c = dot(a, b) / (norm(a) * norm(b));
    return std::acos(std::clamp(c, -1.0, 1.0)) / RAD;
}

Vec3 pole(double ra_deg, double dec_deg) {
    return {std::cos(dec_deg * RAD) * std::cos(ra_deg * RAD),
            std::cos(dec_deg * RAD) * std::sin(ra_deg * RAD), std::sin(dec_deg * RAD)};
}

// North poles of J2000.0 (IAU WGCCRE 2015): right ascension and declination, degrees.
const Vec3 SATURN_POLE = pole(40.589, 83.537);
const Vec3 URANUS_POLE = pole(257.311, -15.175);

// The planetographic latitude of the point of the planet that faces `toward` (a direction from
// the planet), degrees.
double latitude_facing(const Vec3& planet_pole, const Vec3& toward) {
    return 90.0 - angle_deg(planet_pole, toward);
}

// 5 log10(r delta): the distance term every law shares.
double distance_term(const PhaseGeometry& g) {
    return 5.0 * std::log10(g.r_au * g.delta_au);
}

} // namespace

PhaseGeometry phase_geometry(const Vec3& body_geo_au, const Vec3& sun_geo_au) {
    const Vec3 from_sun = body_geo_au - sun_geo_au;
    PhaseGeometry g;
    g.r_au = norm(from_sun);
    g.delta_au = norm(body_geo_au);
    // At the body, between the directions to the Sun (-from_sun) and to the observer (-body).
    g.phase_deg = angle_deg(from_sun, body_geo_au);
    return g;
}

SubLatitudes sub_latitudes(Planet planet, const Vec3& body_geo_au, const Vec3& sun_geo_au) {
    const Vec3* p = planet == Planet::Saturn   ? &SATURN_POLE
                    : planet == Planet::Uranus ? &URANUS_POLE
                                               : nullptr;
    if (p == nullptr) {
        return {};
    }
    const Vec3 to_sun = sun_geo_au - body_geo_au;
    const Vec3 to_observer = body_geo_au * -1.0;
    return {latitude_facing(*p, to_sun), latitude_facing(*p, to_observer)};
}

std::optional<double> planet_magnitude(Planet planet, const PhaseGeometry& g,
                                       const SubLatitudes& lat, double year) {
    const double a = g.phase_deg;
    const double d = distance_term(g);
    switch (planet) {
    case Planet::Mercury: // equation 3
        return -0.613 + d +
               a * (6.3280e-02 +
                    a * (-1.6336e-03 +
                         a * (3.3644e-05 + a * (-3.4265e-07 + a * (1.6893e-09 - a * 3.0334e-12)))));
    case Planet::Venus: // equations 4 and 5: the crescent beyond 163.7°
        if (a < 163.7) {
            return -4.384 + d +
                   a * (-1.044e-03 + a * (3.687e-04 + a * (-2.814e-06 + a * 8.938e-09)));
        }
        return 236.05828 + d + a * (-2.81914 + a * 8.39034e-03);
    case Planet::Mars: // equations 6 and 7
        if (a <= 50.0) {
            return -1.601 + d + a * (2.267e-02 - a * 1.302e-04);
        }
        return -0.367 + d + a * (-0.02573 + a * 0.0003445);
    case Planet::Jupiter: // equations 8 and 9
        if (a <= 12.0) {
            return -9.395 + d + a * (-3.7e-04 + a * 6.16e-04);
        } else {
            const double x = a / 180.0;
            return -9.428 + d -
                   2.5 * std::log10(
                             1.0 +
                             x * (-1.507 + x * (-0.363 + x * (-0.062 + x * (2.809 - x * 1.876)))));
        }
    case Planet::Saturn: { // equation 10, globe and rings
        // The rings' tilt: the geometric mean of the sub-solar and sub-observer latitudes, zero
        // when the Sun and the observer see opposite faces (the rings are then seen unlit).
        const double product = lat.sun_deg * lat.observer_deg;
        const double beta = product > 0.0 ? std::sqrt(product) : 0.0;
        if (a > 6.5 || beta > 27.0) {
            return std::nullopt;
        }
        const double s = std::sin(beta * RAD);
        return -8.914 + d - 1.825 * s + 0.026 * a - 0.378 * s * std::exp(-2.25 * a);
    }
    case Planet::Uranus: { // equations 14 and 15
        const double phi = 0.5 * (std::abs(lat.sun_deg) + std::abs(lat.observer_deg));
        double m = -7.110 + d - 0.00084 * phi;
        if (a > 3.1) {
            m += a * (6.587e-3 + a * 1.045e-4);
        }
        return m;
    }
    case Planet::Earth:
        return std::nullopt;
    case Planet::Neptune: { // equations 16 and 17
        double m = std::clamp(-6.89 - 0.0054 * (year - 1980.0), -7.00, -6.89) + d;
        if (a > 1.9) {
            m += a * (7.944e-3 + a * 9.617e-5);
        }
        return m;
    }
    }
    return std::nullopt;
}

double moon_magnitude(const PhaseGeometry& g) {
    const double MEAN_DISTANCE_AU = 385000.6 / KM_PER_AU;
    const double a = g.phase_deg * RAD;
    const double a2 = a * a;
    return -12.717 + 1.49 * std::abs(a) + 0.0431 * a2 * a2 +
           5.0 * std::log10(g.r_au * (g.delta_au / MEAN_DISTANCE_AU));
}

double hg_magnitude(double h_mag, double g_slope, const PhaseGeometry& g) {
    const double t = std::tan(0.5 * g.phase_deg * RAD);
    const double phi1 = std::exp(-3.33 * std::pow(t, 0.63));
    const double phi2 = std::exp(-1.87 * std::pow(t, 1.22));
    return h_mag + distance_term(g) - 2.5 * std::log10((1.0 - g_slope) * phi1 + g_slope * phi2);
}

double comet_magnitude(double m1_mag, double k1, const PhaseGeometry& g) {
    return m1_mag + 5.0 * std::log10(g.delta_au) + k1 * std::log10(g.r_au);
}

std::optional<double> small_body_magnitude(const Photometry& p, const PhaseGeometry& g) {
    if (p.m1_mag && p.k1) {
        return comet_magnitude(*p.m1_mag, *p.k1, g);
    }
    if (p.h_mag) {
        return hg_magnitude(*p.h_mag, p.g_slope.value_or(DEFAULT_G_SLOPE), g);
    }
    return std::nullopt;
}

} // namespace astro
