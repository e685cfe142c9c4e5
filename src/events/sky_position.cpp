#include "events/sky_position.hpp"

#include "astro/delta_t.hpp"
#include "events/lunar_seasons.hpp"
#include "simulation/body_names.hpp"
#include "simulation/lunar_theory.hpp"

#include <algorithm>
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

SkyEphemeris::SkyEphemeris(const sim::SolarSystem& model)
    : names_(), parent_of_(model.parent_of()), moon_el_(),
      earth_index_(model.index_of(sim::body::EARTH)), moon_index_(model.moon_index()) {
    names_.reserve(model.bodies().size());
    prepared_.reserve(model.bodies().size());
    for (std::size_t i = 0; i < model.bodies().size(); ++i) {
        names_.push_back(model.bodies()[i].name);
        prepared_.emplace_back(model.bodies()[i].name, model.elements()[i]);
    }
    parent_of_.resize(names_.size(), -1);
    const bool precise = model.position_model() == sim::PositionModel::Precise;
    precise_.assign(names_.size(), sim::PreciseBody::None);
    for (std::size_t i = 0; precise && i < names_.size(); ++i) {
        if (parent_of_[i] == -1 && !model.elements()[i].is_jpl) {
            precise_[i] = sim::precise_body_of(names_[i]);
        }
    }
    precise_moon_ = precise;
    if (!precise && model.moon_el().has) {
        // The row's own mass and period rules, as the model's line of the Moon shows them.
        moon_el_ = moon_index_ >= 0 ? model.orbit_elements(moon_index_) : model.moon_el();
        moon_el_.has = true;
    }
}

bool SkyEphemeris::knows(const SkyTarget& target) const {
    if (target.kind != TargetKind::ModelBody) {
        return true;
    }
    return std::find(names_.begin(), names_.end(), target.name) != names_.end();
}

std::vector<std::string> SkyEphemeris::body_names() const {
    return names_;
}

Vec3 SkyEphemeris::moon_geocentric_au(double tt_jd) const {
    if (precise_moon_) {
        return sim::ecliptic_to_equatorial(astro::moon_position_au(tt_jd));
    }
    if (moon_el_.has) {
        return sim::ecliptic_to_equatorial(sim::position_at(sim::body::MOON, moon_el_, tt_jd));
    }
    return sim::ecliptic_to_equatorial(sim::lunar_theory_state(tt_jd).pos_au);
}

// Heliocentric position on the model's ecliptic axes; parents always precede their children.
Vec3 SkyEphemeris::heliocentric_au(int index, double tt_jd) const {
    Vec3 p{};
    for (int i = index; i >= 0 && static_cast<std::size_t>(i) < names_.size();
         i = parent_of_[static_cast<std::size_t>(i)]) {
        if (i == moon_index_ && earth_index_ >= 0) {
            // The Moon's body stands where the Moon is.
            const Vec3 m = sim::equatorial_to_ecliptic(moon_geocentric_au(tt_jd));
            return p + m + heliocentric_au(earth_index_, tt_jd);
        }
        const auto k = static_cast<std::size_t>(i);
        if (const auto s = sim::precise_state(precise_[k], tt_jd, false)) {
            p = p + s->pos_au;
            continue;
        }
        p = p + prepared_[k].position(tt_jd);
    }
    return p;
}

Vec3 SkyEphemeris::geocentric_j2000_au(const SkyTarget& target, double tt_jd) const {
    switch (target.kind) {
    case TargetKind::Star:
    case TargetKind::DeepSky:
        return astro::unit_vector_of(target.ra_hours, target.dec_deg);
    case TargetKind::Moon:
        return moon_geocentric_au(tt_jd);
    case TargetKind::Sun: {
        const Vec3 e = earth_index_ >= 0 ? heliocentric_au(earth_index_, tt_jd) : Vec3{};
        return sim::ecliptic_to_equatorial({-e.x, -e.y, -e.z});
    }
    case TargetKind::ModelBody:
        break;
    }
    const auto it = std::find(names_.begin(), names_.end(), target.name);
    if (it == names_.end()) {
        throw std::invalid_argument("no body named \"" + target.name + "\" in the model");
    }
    const int index = static_cast<int>(it - names_.begin());
    if (index == moon_index_) {
        return moon_geocentric_au(tt_jd);
    }
    const Vec3 earth = earth_index_ >= 0 ? heliocentric_au(earth_index_, tt_jd) : Vec3{};
    // Where the body was when the light now arriving left it.
    Vec3 g = heliocentric_au(index, tt_jd) - earth;
    for (int k = 0; k < 2; ++k) {
        const double tau = norm(g) / astro::C_AU_PER_DAY;
        g = heliocentric_au(index, tt_jd - tau) - earth;
    }
    return sim::ecliptic_to_equatorial(g);
}

astro::ApparentPlace SkyEphemeris::apparent_place(const SkyTarget& target,
                                                  const astro::ApparentFrame& frame,
                                                  double utc_jd) const {
    const double tt_jd = astro::tt_jd_from_utc(utc_jd);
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
