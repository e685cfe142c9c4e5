#include "planner/sky.hpp"

#include "simulation/solar_system.hpp"
#include "store/model_store.hpp"

#include <algorithm>

namespace planner {

Sky::Sky(const std::string& db_path) : Sky(db_path, store::load_model(db_path)) {}

Sky::Sky(std::string db_path, const sim::SolarSystem& model)
    : db_path_(std::move(db_path)), eph_(model) {}

const TargetNames& Sky::names() const {
    const std::lock_guard lock(names_mutex_);
    if (!names_) {
        names_ = std::make_unique<const TargetNames>(eph_, db_path_);
    }
    return *names_;
}

std::optional<events::SkyTarget> Sky::resolve(const std::string& name) const {
    return names().resolve(name);
}

astro::Horizontal Sky::position_of(const events::SkyTarget& target, double utc_jd,
                                   const ObserverSite& site) const {
    const astro::Horizontal h =
        eph_.horizontal(target, astro::apparent_frame_at(utc_jd), utc_jd, site);
    return {observed_alt_deg(h.alt_deg), h.az_deg};
}

std::optional<astro::Horizontal> Sky::position_of(const std::string& name, double utc_jd,
                                                  const ObserverSite& site) const {
    const auto target = resolve(name);
    if (!target) {
        return std::nullopt;
    }
    return position_of(*target, utc_jd, site);
}

} // namespace planner
