#include "events/body_report.hpp"

#include "astro/vec3.hpp"
#include "events/magnitude.hpp"
#include "simulation/body_names.hpp"
#include "simulation/lunar_theory.hpp"
#include "store/photometry_store.hpp"

#include <algorithm>
#include <cmath>

namespace events {
namespace {

using astro::Vec3;

// The elements that move the Moon: the moon_orbit row when the model has one (about the Earth's
// mass), else those of its own row.
sim::OrbitalEl moon_elements(const sim::SolarSystem& model, std::size_t idx) {
    if (model.moon_el().has) {
        sim::OrbitalEl el = model.moon_el();
        el.central_mass = sim::EARTH_MOON_MASS;
        return el;
    }
    return model.elements()[idx];
}

} // namespace

std::optional<Phase> phase_at(const Vec3& body, const Vec3& earth, const Vec3& sun) {
    const Vec3 u = earth - body;
    const Vec3 w = sun - body;
    const double lu = astro::norm(u);
    const double lw = astro::norm(w);
    if (lu == 0.0 || lw == 0.0) {
        return std::nullopt;
    }
    const double c = std::clamp(astro::dot(u, w) / (lu * lw), -1.0, 1.0);
    const double angle = astro::rad2deg(std::acos(c));
    return Phase{angle, (1 + std::cos(astro::deg2rad(angle))) / 2 * 100};
}

BodyReport body_report(const sim::SolarSystem& model, const std::string& name,
                       const std::string& db_path) {
    BodyReport r;
    r.name = name;
    if (name == sim::body::SUN) {
        r.kind = BodyReport::Kind::sun;
        return r;
    }
    const int k = model.index_of(name);
    if (k < 0 || static_cast<std::size_t>(k) >= model.sketched_positions().size()) {
        return r;
    }
    const auto idx = static_cast<std::size_t>(k);
    const bool is_moon = name == sim::body::MOON;
    r.kind = is_moon ? BodyReport::Kind::moon : BodyReport::Kind::body;
    const sim::Body& body = model.bodies()[idx];
    const Vec3 p = is_moon ? model.moon_pos() : model.position(idx);
    if (is_moon) {
        r.elements = moon_elements(model, idx);
        r.a_au = r.elements.a;
        r.period_days = sim::orbit_period_days(r.elements);
        r.moon_phase = get_moon_details(model);
    } else {
        r.elements = model.elements()[idx];
        r.a_au = body.a_au;
        r.period_days = body.period_days;
    }
    r.sun_distance_au = astro::norm(p - model.sun_pos());

    const int earth_idx = model.index_of(sim::body::EARTH);
    if (earth_idx >= 0 && static_cast<std::size_t>(earth_idx) < model.sketched_positions().size() &&
        name != sim::body::EARTH) {
        const Vec3 earth = model.position(static_cast<std::size_t>(earth_idx));
        const Vec3 d = p - earth;
        r.from_earth =
            BodyReport::FromEarth{astro::norm(d), astro::cartesian_to_equatorial(d.x, d.y, d.z),
                                  is_moon ? std::nullopt : phase_at(p, earth, model.sun_pos())};
        // A satellite's distance is about its planet, not the Sun: the Sun-based formula would
        // give it a meaningless speed.
        if (!is_moon && model.parent_of()[idx] < 0 && r.a_au != 0 && r.sun_distance_au != 0) {
            r.orbital_speed_km_s =
                EARTH_SPEED_KM_S * std::sqrt(std::fabs(2 / r.sun_distance_au - 1 / r.a_au));
        }
    }
    r.physical = db::read_physical_data(db_path, name);
    if (r.from_earth) {
        // Geocentric J2000 equatorial vectors of the body and the Sun, as the laws take them.
        const Vec3 earth = model.position(static_cast<std::size_t>(earth_idx));
        const Vec3 body_geo = sim::ecliptic_to_equatorial(p - earth);
        const Vec3 sun_geo = sim::ecliptic_to_equatorial(model.sun_pos() - earth);
        const astro::PhaseGeometry g = astro::phase_geometry(body_geo, sun_geo);
        if (is_moon) {
            r.magnitude = astro::moon_magnitude(g);
        } else if (const auto planet = planet_of(name)) {
            r.magnitude = astro::planet_magnitude(*planet, g,
                                                  astro::sub_latitudes(*planet, body_geo, sun_geo),
                                                  astro::julian_year(model.positions_jd()));
        } else if (model.parent_of()[idx] < 0) {
            r.magnitude = astro::small_body_magnitude(store::photometry_of(db_path, name), g);
        }
    }
    return r;
}

} // namespace events
