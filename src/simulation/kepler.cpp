#include "simulation/kepler.hpp"

#include "astro/angles.hpp"
#include "simulation/body_names.hpp"

#include <cmath>
#include <map>

namespace sim {

std::optional<double> planet_system_mass(const std::string& parent) {
    // Sun mass / (planet + its satellites), IAU 2009 system of astronomical constants.
    static const std::map<std::string, double> sun_over_planet = {
        {body::MERCURY, 6.0236e6},
        {body::VENUS, 4.08523719e5},
        {body::EARTH, 1.0 / EARTH_MOON_MASS},
        {body::MARS, 3.09870359e6},
        {body::JUPITER, astro::SUN_OVER_JUPITER},
        {body::SATURN, astro::SUN_OVER_SATURN},
        {body::URANUS, astro::SUN_OVER_URANUS},
        {body::NEPTUNE, astro::SUN_OVER_NEPTUNE},
        {body::PLUTO, 1.36566e8},
    };
    const auto it = sun_over_planet.find(parent);
    if (it == sun_over_planet.end()) {
        return std::nullopt;
    }
    return 1.0 / it->second;
}

double mean_motion(double a, double mass) {
    if (!(a > 0) || !(mass > 0)) {
        return 0.0;
    }
    // About the Sun sqrt(1) and the product with it are exact: k / a^1.5 to the last bit.
    return K_GAUSS * std::sqrt(mass) / std::pow(a, 1.5);
}

double open_mean_motion(double a_or_q, double e) {
    const double size = std::fabs(a_or_q);
    if (!(size > 0)) {
        return 0.0;
    }
    return e > 1.0 ? K_GAUSS / std::pow(size, 1.5) : K_GAUSS / std::sqrt(2.0 * size * size * size);
}

double orbit_period_days(double a, double mass) {
    if (!(a > 0) || !(mass > 0)) {
        return 0.0;
    }
    return DAYS_PER_UNIT_ORBIT * std::pow(a, 1.5) / std::sqrt(mass);
}

double mean_anomaly_from_perihelion_deg(double a_or_q, double e, double tp_jd, double epoch_jd,
                                        std::optional<double> n_deg_per_day) {
    constexpr double RAD_TO_DEG = 180.0 / astro::PI;
    const double dt = epoch_jd - tp_jd;
    if (e < 1.0) {
        double m_deg = 0.0;
        if (n_deg_per_day) {
            m_deg = *n_deg_per_day * dt;
        } else if (a_or_q > 0) {
            m_deg = mean_motion(a_or_q) * dt * RAD_TO_DEG;
        } else {
            return 0.0;
        }
        m_deg = std::fmod(m_deg, 360.0);
        return m_deg < 0 ? m_deg + 360.0 : m_deg;
    }
    // Open orbits: the same mean motion the propagator uses, so that the body passes perihelion
    // at tp; the angle is not reduced.
    return open_mean_motion(a_or_q, e) * dt * RAD_TO_DEG;
}

} // namespace sim
