#pragma once
// Where a named object stands for an observer: the body model of a database with its stars,
// and the altitude as the observer sees it, lifted by the atmosphere's refraction.

#include "astro/apparent.hpp"
#include "events/sky_position.hpp"
#include "planner/observer_site.hpp"
#include "planner/targets.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace planner {

// The refraction rule lives with the apparent places (astro/apparent.hpp).
using astro::observed_alt_deg;
using astro::plotted_alt_deg;

/// The sky of one database: its body model (copied at construction) and its stars. Calls are
/// independent and const, so one Sky may be shared.
class Sky {
public:
    /// The model stored in the database at db_path. Throws the database error.
    explicit Sky(const std::string& db_path);
    /// A model already loaded from the database at db_path (its stars are read from there).
    Sky(std::string db_path, const sim::SolarSystem& model);

    const events::SkyEphemeris& ephemeris() const { return eph_; }
    const std::string& db_path() const { return db_path_; }

    /// The names of this sky (the model's bodies and the database's stars), read from the
    /// database on the first call only. Throws the database error.
    const TargetNames& names() const;
    /// The target a typed name means (TargetNames::resolve); surrounding blanks are ignored.
    std::optional<events::SkyTarget> resolve(const std::string& name) const;

    /// Observed (refracted) altitude and azimuth of the target's centre at the UTC instant utc_jd
    /// from `site`.
    astro::Horizontal position_of(const events::SkyTarget& target, double utc_jd,
                                  const ObserverSite& site) const;
    /// The same for a typed name; none when the name means nothing. Throws the database error.
    std::optional<astro::Horizontal> position_of(const std::string& name, double utc_jd,
                                                 const ObserverSite& site) const;

private:
    std::string db_path_;
    events::SkyEphemeris eph_;
    // Built on first use: a sky whose names are never looked up never reads the stars.
    mutable std::mutex names_mutex_;
    mutable std::unique_ptr<const TargetNames> names_;
};

} // namespace planner
