/*
 * Links observing sessions to the sky and to their nights. Each call reads the session's place
 * afresh through PlacesStore, and a place with a place_fault is treated as absent. session_night
 * gives the noon-to-noon window on the place's fixed stored offset, and current_session and
 * default_observation_jd both decide by it.
 */
#include "planner/session_sky.hpp"

#include "astro/time.hpp"
#include "planner/night.hpp"
#include "planner/places_store.hpp"

#include <cmath>

namespace planner {

std::optional<observations::SkyPosition> seen_from_place(const Sky& sky, std::int64_t location_id,
                                                         const std::string& object, double utc_jd) {
    const auto site = PlacesStore(sky.db_path()).by_id(location_id);
    if (!site || place_fault(*site)) {
        return std::nullopt; // a place out of bounds is never computed with
    }
    const auto seen = sky.position_of(object, utc_jd, *site);
    if (!seen) {
        return std::nullopt;
    }
    return observations::SkyPosition{seen->alt_deg, seen->az_deg};
}

std::optional<events::TimeInterval> session_night(const std::string& db_path,
                                                  const observations::SessionWhen& session) {
    if (!session.date_jd || !astro::jd_in_range(*session.date_jd)) {
        return std::nullopt;
    }
    double tz_hours = 0.0;
    if (session.location_id) {
        const auto site = PlacesStore(db_path).by_id(*session.location_id);
        if (site && !place_fault(*site)) {
            tz_hours = site->tz_hours;
        }
    }
    // Only the stored fixed offset is used, with no daylight saving. A missing or faulty place
    // falls back to UTC.
    const Zone zone = Zone::fixed_hours(tz_hours);
    // Julian Dates turn at noon: the whole part of the local Julian Date is the last local noon.
    const double local_noon_jd = std::floor(*session.date_jd + tz_hours / 24.0);
    const events::TimeInterval night = night_window(astro::jd_to_utc(local_noon_jd), zone);
    return night;
}

std::optional<std::int64_t> current_session(const std::string& db_path, double now_jd) {
    // The first session in session_times order whose night holds now_jd is returned.
    for (const auto& session : observations::ObservationLog(db_path).session_times()) {
        const auto night = session_night(db_path, session);
        if (night && night->start_jd <= now_jd && now_jd < night->end_jd) {
            return session.id;
        }
    }
    return std::nullopt;
}

double default_observation_jd(const std::string& db_path, const observations::SessionWhen& session,
                              double now_jd) {
    const auto night = session_night(db_path, session);
    // Inside the session's night, the present moment is the default. Outside it, the default is
    // the session's own date.
    if (!night || (night->start_jd <= now_jd && now_jd < night->end_jd)) {
        return now_jd;
    }
    return *session.date_jd;
}

} // namespace planner
