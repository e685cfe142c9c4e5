#pragma once
// Sunrise, solar noon and sunset of local days, for the year's "Eventos Solares" rows: the night
// planner's rise, transit and set of the Sun (events/night_planner.hpp), so that every window
// and the companion give the same instant for the same sunrise.

#include "astro/apparent.hpp"
#include "events/sky_position.hpp"

#include <optional>
#include <vector>

namespace events {

/// Altitude of the Sun's centre at rise and set, degrees, the Sun distance_au away: its upper limb
/// (the semidiameter of the nominal solar radius at that distance) at the horizon of the standard
/// refraction, as the US Naval Observatory's tables have it. A mean 16' instead moves the events
/// by under a second at middle latitudes but by minutes near the poles, where the Sun's altitude
/// changes by arcseconds a minute.
double sunrise_altitude_deg(double distance_au);

struct SolarDay {
    double transit_jd = 0.0;          ///< solar noon (upper transit), JD UTC
    std::optional<double> sunrise_jd; ///< the day's first sunrise; none on a day without one
    std::optional<double> sunset_jd;  ///< the day's last sunset; none on a day without one
};

/// Solar noon, sunrise and sunset of `days` consecutive dates, the first the date whose 12:00
/// UTC is first_noon_jd, at a place: each date's local mean solar day, from mean midnight
/// (12:00 UTC - 12 h - longitude / 15 h) to the next. Near the polar circles a day may hold a
/// sunset without a sunrise or the reverse, or two of one kind (then the first sunrise and the
/// last sunset). Throws std::invalid_argument for a place out of range.
std::vector<SolarDay> solar_days(const SkyEphemeris& eph, const astro::ObserverSite& place,
                                 double first_noon_jd, int days);

} // namespace events
