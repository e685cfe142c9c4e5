#include "events/sun_times.hpp"

#include "astro/angles.hpp"
#include "astro/constants.hpp"
#include "events/night_planner.hpp"

#include <cmath>

namespace events {

double sunrise_altitude_deg(double distance_au) {
    return -astro::HORIZON_REFRACTION_DEG -
           astro::rad2deg(std::asin(astro::SUN_RADIUS_KM / (distance_au * astro::KM_PER_AU)));
}

std::vector<SolarDay> solar_days(const SkyEphemeris& eph, const astro::ObserverSite& place,
                                 double first_noon_jd, int days) {
    std::vector<SolarDay> out;
    if (days <= 0) {
        return out;
    }
    const double first_midnight = first_noon_jd - 0.5 - place.lon_deg / 360.0;
    std::vector<double> bounds;
    bounds.reserve(static_cast<std::size_t>(days) + 1);
    for (int k = 0; k <= days; ++k) {
        bounds.push_back(first_midnight + k);
    }
    const std::vector<RiseTransitSet> by_day =
        rise_transit_set_windows(eph, sun_target(), place, bounds);
    out.reserve(by_day.size());
    for (std::size_t k = 0; k < by_day.size(); ++k) {
        const RiseTransitSet& e = by_day[k];
        SolarDay d;
        // A mean solar day always holds one solar noon: the equation of time stays within 17
        // minutes and changes by under 30 s a day.
        d.transit_jd =
            e.transit ? e.transit->jd : next_transit(eph, sun_target(), place, bounds[k]).jd;
        if (e.rise) {
            d.sunrise_jd = e.rise->jd;
        }
        if (e.set) {
            d.sunset_jd = e.later_sets.empty() ? e.set->jd : e.later_sets.back().jd;
        }
        out.push_back(d);
    }
    return out;
}

} // namespace events
