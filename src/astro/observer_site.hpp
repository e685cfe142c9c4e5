#pragma once
// The observer's place on the Earth, as every part of the program names it: the stored observer
// locations, the night planner, the topocentric positions and the companion's commands. It lives
// here, at the bottom of the folders, so that the topocentric functions take it without reaching
// upwards; the planner hands it on (planner/observer_site.hpp).

#include <cstdint>
#include <string>

namespace astro {

struct ObserverSite {
    std::string name{};
    /// Geodetic latitude on WGS84, degrees, north positive, [-90, 90].
    double lat_deg = 0.0;
    /// Longitude, degrees, east positive.
    double lon_deg = 0.0;
    /// Height above the ellipsoid, metres (0 for a stored location: the table has no heights).
    double height_m = 0.0;
    /// The fixed offset from UTC stored with the location, hours east positive.
    double tz_hours = 0.0;
    /// A time zone by its IANA name chosen for the local times (with its daylight saving); empty
    /// when the times follow tz_hours.
    std::string zone_id{};
    /// The observer_locations row it was read from; 0 when it was typed or computed.
    std::int64_t id = 0;
    std::string country{};
    /// False for a stored row whose latitude or longitude is missing or not a finite number:
    /// such a row can be listed but not computed with.
    bool has_coordinates = true;
};

} // namespace astro
