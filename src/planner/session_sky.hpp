#pragma once
// An observing session's sky: where an object stood from the session's stored place, which night
// a session belongs to, which session is the one being held now, and when its next observation is
// taken to be.

#include "events/night_planner.hpp"
#include "observations/observation_log.hpp"
#include "planner/sky.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace planner {

/// Observed (refracted) altitude and azimuth of the object a name means at the UTC instant utc_jd,
/// from the stored place location_id of the sky's database. None when the place is not stored or
/// cannot be computed with (planner::place_fault), or the name means nothing; throws the database
/// error.
std::optional<observations::SkyPosition> seen_from_place(const Sky& sky, std::int64_t location_id,
                                                         const std::string& object, double utc_jd);

/// The night a session belongs to: the window from noon to noon (planner::night_window) on the
/// clock of its place's stored offset from UTC (UTC itself without a usable place) that holds the
/// session's date. None for a session without a date. Throws the database error.
std::optional<events::TimeInterval> session_night(const std::string& db_path,
                                                  const observations::SessionWhen& session);

/// The newest session whose night holds the UTC instant now_jd; none when no session's does.
/// Throws the database error.
std::optional<std::int64_t> current_session(const std::string& db_path, double now_jd);

/// When a session's next observation is taken to be by default: now_jd when it lies within the
/// session's night, else the session's date; now_jd for a session without a date. Throws the
/// database error.
double default_observation_jd(const std::string& db_path, const observations::SessionWhen& session,
                              double now_jd);

} // namespace planner
