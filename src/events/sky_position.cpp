#include "events/sky_position.hpp"

#include "astro/delta_t.hpp"
#include "events/lunar_seasons.hpp"
#include "simulation/body_names.hpp"
#include "simulation/lunar_theory.hpp"

#include <cmath>
#include <stdexcept>

namespace events {
namespace {

using astro::Vec3;

} // namespace

SkyTarget sun_target() {
    return {TargetKind::Sun, sim::body::SUN, 0.0, 0.0};
}
SkyTarget moon_target() {
    return {TargetKind::Moon, sim::body::MOON, 0.0, 0.0};
}
SkyTarget body_target(const std::string& model_name) {
    return {TargetKind::ModelBody, model_name, 0.0, 0.0};
}
SkyTarget star_target(const std::string& name, double ra_hours, double dec_deg) {
    return {TargetKind::Star, name, ra_hours, dec_deg};
}

SkyTarget deep_sky_target(const std::string& name, double ra_hours, double dec_deg) {
    return {TargetKind::DeepSky, name, ra_hours, dec_deg};
}

bool is_fixed(const SkyTarget& target) {
    return target.kind == TargetKind::Star || target.kind == TargetKind::DeepSky;
}

SkyEphemeris::SkyEphemeris(const sim::SolarSystem& model) : model_(model) {
    // Everything the const calls read is made now, so that they only read.
    model_.prepare();
    earth_index_ = model_.earth_index();
    moon_index_ = model_.moon_index();
}

bool SkyEphemeris::knows(const SkyTarget& target) const {
    return target.kind != TargetKind::ModelBody || model_.index_of(target.name) >= 0;
}

std::vector<std::string> SkyEphemeris::body_names() const {
    std::vector<std::string> names;
    names.reserve(model_.bodies().size());
    for (const sim::Body& b : model_.bodies()) {
        names.push_back(b.name);
    }
    return names;
}

bool SkyEphemeris::is_moon(const SkyTarget& target) const {
    return target.kind == TargetKind::Moon ||
           (target.kind == TargetKind::ModelBody && moon_index_ >= 0 &&
            model_.bodies()[static_cast<std::size_t>(moon_index_)].name == target.name &&
            model_.index_of(target.name) == moon_index_);
}

Vec3 SkyEphemeris::moon_geocentric_au(double tt_jd) const {
    return sim::ecliptic_to_equatorial(model_.moon_about_earth(tt_jd, false).pos_au);
}

// The Earth about the Sun on the model's ecliptic axes; the Sun's place without an Earth.
Vec3 SkyEphemeris::earth_au(double tt_jd) const {
    return earth_index_ >= 0
               ? model_.heliocentric_position(static_cast<std::size_t>(earth_index_), tt_jd)
               : Vec3{};
}

Vec3 SkyEphemeris::geocentric_j2000_au(const SkyTarget& target, double tt_jd) const {
    switch (target.kind) {
    case TargetKind::Star:
    case TargetKind::DeepSky:
        return astro::unit_vector_of(target.ra_hours, target.dec_deg);
    case TargetKind::Moon:
        return moon_geocentric_au(tt_jd);
    case TargetKind::Sun: {
        const Vec3 e = earth_au(tt_jd);
        return sim::ecliptic_to_equatorial({-e.x, -e.y, -e.z});
    }
    case TargetKind::ModelBody:
        break;
    }
    const int index = model_.index_of(target.name);
    if (index < 0) {
        throw std::invalid_argument("no body named \"" + target.name + "\" in the model");
    }
    if (index == moon_index_) {
        return moon_geocentric_au(tt_jd);
    }
    const auto k = static_cast<std::size_t>(index);
    const Vec3 earth = earth_au(tt_jd);
    // Where the body was when the light now arriving left it.
    Vec3 g = model_.heliocentric_position(k, tt_jd) - earth;
    for (int step = 0; step < 2; ++step) {
        const double tau = norm(g) / astro::C_AU_PER_DAY;
        g = model_.heliocentric_position(k, tt_jd - tau) - earth;
    }
    return sim::ecliptic_to_equatorial(g);
}

astro::ApparentPlace SkyEphemeris::apparent_place(const SkyTarget& target,
                                                  const astro::ApparentFrame& frame,
                                                  double utc_jd) const {
    const double tt_jd = astro::tt_jd_from_utc(utc_jd);
    if (is_moon(target)) {
        return astro::apparent_place(
            frame, moon_light_time_place([this](double tt) { return moon_geocentric_au(tt); },
                                         frame, tt_jd));
    }
    return astro::apparent_place(frame, geocentric_j2000_au(target, tt_jd), is_fixed(target));
}

astro::Horizontal SkyEphemeris::horizontal(const SkyTarget& target,
                                           const astro::ApparentFrame& frame, double utc_jd,
                                           const astro::ObserverSite& place) const {
    return astro::horizontal_of(frame, apparent_place(target, frame, utc_jd), utc_jd, place);
}

double moon_illuminated_fraction(const SkyEphemeris& eph, double utc_jd) {
    const double tt = astro::tt_jd_from_utc(utc_jd);
    return illuminated_fraction(eph.geocentric_j2000_au(sun_target(), tt),
                                eph.geocentric_j2000_au(moon_target(), tt));
}

} // namespace events
