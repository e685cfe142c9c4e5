#pragma once
// Oppositions and conjunctions of one body with the Earth in one year: the instants at which the
// difference of their heliocentric ecliptic longitudes crosses 0 or +-pi, found on a daily scan
// and refined to the hour, then to the second on the apparent geocentric longitudes of the body
// and the Sun (as published line-ups are defined).

#include "events/sky_position.hpp"
#include "simulation/solar_system.hpp"

#include <stdexcept>
#include <string>
#include <vector>

namespace events {

/// A scan that cannot run (year outside the calendar, body or Earth missing).
class OppositionsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Years whose scan (1 January to 1 January of the next year) stays inside years 1 to 9999.
inline constexpr int MIN_OPPOSITIONS_YEAR = 1;
inline constexpr int MAX_OPPOSITIONS_YEAR = 9998;
bool oppositions_year_supported(int year);

struct LineUp {
    double jd = 0.0; ///< refined instant (UTC), to a tenth of a second
    std::string type; ///< "Oposición", "Conjunción", "Conjunción inferior", "Conjunción superior"
    double distance_au = 0.0; ///< Earth-body distance at jd
};

/// Apparent geocentric ecliptic longitude of date of a target at a UTC instant, radians: its
/// apparent right ascension and declination (light time, aberration, precession and nutation)
/// on the ecliptic of date. The place is on the true equator (nutation applied), so the obliquity
/// is the true one: the mean obliquity (IAU 2006, eraObl06) plus the nutation in obliquity of the
/// same model as the frame's (IAU 2000B, eraNut00b). The line-ups are its roots against the Sun's.
double apparent_longitude_rad(const SkyEphemeris& eph, const SkyTarget& target, double utc_jd,
                              const astro::ApparentFrame& frame);

/// Heliocentric longitude of body t_idx minus that of body e_idx at the UTC instant jd, radians
/// in [-pi, pi], from the model's state_at the matching TT.
double longitude_difference(const sim::SolarSystem& model, int e_idx, int t_idx, double jd);

/// The hourly sample, from 24 hours before base_jd to 23 hours after, at which the difference is
/// nearest to target_diff (0: |d|; otherwise ||d| - pi|); the earliest among equals.
double refine_event(const sim::SolarSystem& model, double base_jd, int e_idx, int t_idx,
                    double target_diff);

/// "%Y-%m-%d %H:%M:%S" text of a refined instant, to the nearest second: an hourly sample lies a
/// few microseconds off the hour in a Julian Date and must not read as "09:59:59".
std::string line_up_time_text(double jd);

/// Whether a body can line up with the Earth and the Sun: every body but the Sun, the Earth and
/// the Earth's Moon (under any of its names). The window offers these, the command line accepts
/// them.
bool has_line_ups(const std::string& name);

/// Index of the last body with this name, or -1.
int last_index_of(const sim::SolarSystem& model, const std::string& name);

/// Scans `year` on `model` itself (any centre; it is left as it is), evaluating the whole model
/// at every instant;
/// each hour found is refined to the instant at which the apparent geocentric ecliptic longitudes
/// of the body and the Sun differ by 0 or 180 degrees. A crossing of 0 is an "Oposición" when the
/// body is farther from the Sun than the Earth at the refined instant and a "Conjunción inferior"
/// when nearer; a crossing of +-pi is a "Conjunción" (farther) or a "Conjunción superior" (nearer).
/// Events in the order found.
std::vector<LineUp> scan_line_ups(const sim::SolarSystem& model, int e_idx, int t_idx, int year);

/// The events of body_name (the last body of that name) with the last "Tierra" in `year`, from a
/// copy of `model` reduced to the two bodies and their parents: the same results as scan_line_ups
/// on the whole model at a cost that does not grow with the catalogue. Throws OppositionsError.
std::vector<LineUp> find_line_ups(const sim::SolarSystem& model, const std::string& body_name,
                                  int year);

} // namespace events
