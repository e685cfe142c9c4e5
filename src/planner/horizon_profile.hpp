#pragma once
// A place's local horizon: the skyline of trees, roofs and hills as a list of (azimuth, altitude)
// points, read from the plain text files horizon tools exchange, and the altitude of the skyline
// at any azimuth.

#include "events/night_planner.hpp"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace planner {

/// The lowest and highest altitude a skyline point may have, degrees: a little below the
/// astronomical horizon (a sea horizon seen from a cliff) up to the zenith.
inline constexpr double MIN_HORIZON_ALT_DEG = -5.0;
inline constexpr double MAX_HORIZON_ALT_DEG = 90.0;

/// One point of a skyline: azimuth from the north through the east, degrees [0, 360], and the
/// altitude the observer sees there, degrees.
struct HorizonPoint {
    double az_deg = 0.0;
    double alt_deg = 0.0;

    bool operator==(const HorizonPoint&) const = default;
};

/// Why a point cannot be part of a skyline, in Spanish ("el azimut 400 está fuera de 0…360");
/// empty for a good point. Numbers must be finite and within their ranges.
std::string horizon_point_fault(const HorizonPoint& point);

/// The altitude of the skyline through `points` (sorted by azimuth, any altitudes) at az_deg (any
/// angle, taken modulo 360): linear in azimuth between neighbouring points and across the north,
/// from the last point to the first one 360 degrees on (358 to 2 degrees). One point gives its
/// altitude everywhere, none gives 0. Where two points share an azimuth the skyline steps there,
/// taking the later point's altitude from that azimuth on.
double skyline_altitude_deg(const std::vector<HorizonPoint>& points, double az_deg);

/// A place's skyline: its points sorted by azimuth (points of equal azimuth keep their order),
/// each checked by horizon_point_fault. Empty: the astronomical horizon, 0 degrees all round.
class HorizonProfile {
public:
    HorizonProfile() = default;
    /// Throws std::invalid_argument, with the Spanish reason and the point's place in the list
    /// (from 1), for a point horizon_point_fault refuses.
    explicit HorizonProfile(std::vector<HorizonPoint> points);

    const std::vector<HorizonPoint>& points() const { return points_; }
    bool empty() const { return points_.empty(); }
    /// The skyline's altitude at an azimuth (skyline_altitude_deg).
    double altitude_at(double az_deg) const;
    /// The lowest and highest altitude of the skyline (0 when empty).
    double lowest_deg() const;
    double highest_deg() const;

private:
    std::vector<HorizonPoint> points_;
};

/// A bad line of a skyline file: its number (from 1) and what is wrong, in Spanish.
struct HorizonLineFault {
    int line = 0;
    std::string reason;
};

/// A skyline file refused; what() names every bad line ("Línea 4: «abc» no es un número"), one a
/// line, or says that the file holds no point.
class HorizonFileError : public std::runtime_error {
public:
    explicit HorizonFileError(std::vector<HorizonLineFault> faults);
    const std::vector<HorizonLineFault>& faults() const { return faults_; }

private:
    std::vector<HorizonLineFault> faults_;
};

/// The skyline written in `text`: one point a line, "azimuth altitude" in degrees, the two
/// numbers separated by blanks, tabs or one comma; numbers with a decimal point, whatever the
/// process locale; text from '#' or ';' on is a comment; blank lines, a UTF-8 byte-order mark and
/// CR LF endings are taken. Throws HorizonFileError naming every bad line (not two numbers, not a
/// number, out of range), or when no line holds a point; nothing is returned from a file with a
/// bad line.
HorizonProfile parse_horizon_profile(std::string_view text);

/// The profile as text that parse_horizon_profile reads back to the same points: one
/// "azimuth altitude" line each (shortest round-trip numbers, '.'), LF endings.
std::string horizon_profile_text(const HorizonProfile& profile);

/// The skyline as the planner's rise and set searches take it (events::LocalHorizon): the
/// altitude seen at each point turned into an airless one by the program's refraction rule
/// (astro::plotted_alt_deg, inverted), less the airless altitude of the astronomical horizon
/// (that of 0 degrees seen), so that a skyline at 0 degrees all round gives the usual rise and
/// set; linear in azimuth between the points, as the skyline. An empty profile lifts nothing.
events::LocalHorizon local_horizon(const HorizonProfile& profile);

} // namespace planner
