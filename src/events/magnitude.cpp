#include "events/magnitude.hpp"

#include "astro/delta_t.hpp"
#include "simulation/body_names.hpp"

#include <array>
#include <utility>

namespace events {

std::optional<astro::Planet> planet_of(const std::string& model_name) {
    namespace body = sim::body;
    static const std::array<std::pair<const char*, astro::Planet>, 7> planets{{
        {body::MERCURY, astro::Planet::Mercury},
        {body::VENUS, astro::Planet::Venus},
        {body::MARS, astro::Planet::Mars},
        {body::JUPITER, astro::Planet::Jupiter},
        {body::SATURN, astro::Planet::Saturn},
        {body::URANUS, astro::Planet::Uranus},
        {body::NEPTUNE, astro::Planet::Neptune},
    }};
    for (const auto& [name, planet] : planets) {
        if (model_name == name) {
            return planet;
        }
    }
    return std::nullopt;
}

std::optional<double> apparent_magnitude(const SkyEphemeris& eph, const SkyTarget& target,
                                         double utc_jd, const astro::Photometry& photometry) {
    if (target.kind == TargetKind::Sun || is_fixed(target)) {
        return std::nullopt;
    }
    const double tt_jd = astro::tt_jd_from_utc(utc_jd);
    const astro::Vec3 sun = eph.geocentric_j2000_au(sun_target(), tt_jd);
    const astro::Vec3 body = eph.geocentric_j2000_au(target, tt_jd);
    const astro::PhaseGeometry g = astro::phase_geometry(body, sun);
    // The Moon is also a body of the model by its name.
    if (target.kind == TargetKind::Moon ||
        (target.kind == TargetKind::ModelBody && target.name == sim::body::MOON)) {
        return astro::moon_magnitude(g);
    }
    if (const auto planet = planet_of(target.name)) {
        return astro::planet_magnitude(*planet, g, astro::sub_latitudes(*planet, body, sun),
                                       astro::julian_year(tt_jd));
    }
    return astro::small_body_magnitude(photometry, g);
}

} // namespace events
