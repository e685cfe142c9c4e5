#include "planner/sky.hpp"

#include "planner/targets.hpp"
#include "simulation/solar_system.hpp"
#include "store/model_store.hpp"

#include <algorithm>

namespace planner {

Sky::Sky(const std::string& db_path) : Sky(db_path, store::load_model(db_path)) {}

Sky::Sky(std::string db_path, const sim::SolarSystem& model)
    : db_path_(std::move(db_path)), eph_(model) {}

std::optional<events::SkyTarget> Sky::resolve(const std::string& name) const {
    const auto first = name.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return std::nullopt;
    }
    const auto last = name.find_last_not_of(" \t\r\n");
    return resolve_target(eph_, db_path_, name.substr(first, last - first + 1));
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
