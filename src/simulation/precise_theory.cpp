#include "simulation/precise_theory.hpp"

#include "simulation/body_names.hpp"

#include <cmath>

namespace sim {

PreciseBody precise_body_of(const std::string& name) {
    static const struct {
        const char* name;
        PreciseBody body;
    } table[] = {
        {body::MERCURY, PreciseBody::Mercury}, {body::VENUS, PreciseBody::Venus},
        {body::EARTH, PreciseBody::Earth},     {body::MARS, PreciseBody::Mars},
        {body::JUPITER, PreciseBody::Jupiter}, {body::SATURN, PreciseBody::Saturn},
        {body::URANUS, PreciseBody::Uranus},   {body::NEPTUNE, PreciseBody::Neptune},
        {body::PLUTO, PreciseBody::Pluto},
    };
    for (const auto& entry : table) {
        if (name == entry.name) {
            return entry.body;
        }
    }
    return PreciseBody::None;
}

std::optional<astro::StateVector> precise_state(PreciseBody body, double tt_jd,
                                                bool with_velocity) {
    using astro::Planet;
    Planet planet = Planet::Earth;
    switch (body) {
    case PreciseBody::None:
        return std::nullopt;
    case PreciseBody::Pluto:
        if (!astro::pluto_series_covers(tt_jd)) {
            return std::nullopt;
        }
        if (with_velocity) {
            return astro::pluto_state(tt_jd);
        } else {
            const astro::EclipticSpherical s = astro::pluto_spherical(tt_jd);
            const double cb = std::cos(s.lat_rad);
            return astro::StateVector{{s.r * cb * std::cos(s.lon_rad),
                                       s.r * cb * std::sin(s.lon_rad), s.r * std::sin(s.lat_rad)},
                                      {}};
        }
    case PreciseBody::Mercury:
        planet = Planet::Mercury;
        break;
    case PreciseBody::Venus:
        planet = Planet::Venus;
        break;
    case PreciseBody::Earth:
        planet = Planet::Earth;
        break;
    case PreciseBody::Mars:
        planet = Planet::Mars;
        break;
    case PreciseBody::Jupiter:
        planet = Planet::Jupiter;
        break;
    case PreciseBody::Saturn:
        planet = Planet::Saturn;
        break;
    case PreciseBody::Uranus:
        planet = Planet::Uranus;
        break;
    case PreciseBody::Neptune:
        planet = Planet::Neptune;
        break;
    }
    if (with_velocity) {
        return astro::planet_state(planet, tt_jd);
    }
    return astro::StateVector{astro::planet_position_au(planet, tt_jd), {}};
}

} // namespace sim
