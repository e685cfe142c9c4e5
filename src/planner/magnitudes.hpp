#pragma once
// The magnitude of any target the planner lists: a star's and a deep-sky object's from the
// catalogue, the Moon's, a planet's and a catalogue body's from their laws at the instant asked
// (events/magnitude.hpp).

#include "astro/magnitude.hpp"
#include "events/sky_position.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace planner {

class TargetMagnitudes {
public:
    /// Reads the stars' magnitudes and the small bodies' photometry of the database at db_path.
    /// Throws the database error.
    explicit TargetMagnitudes(const std::string& db_path);

    /// The V magnitude of the target at utc_jd; none for the Sun and for what has no law, no
    /// photometry or no catalogue magnitude.
    std::optional<double> of(const events::SkyEphemeris& eph, const events::SkyTarget& target,
                             double utc_jd) const;

private:
    std::string db_path_;
    std::unordered_map<std::string, double> stars_;
    /// The deep-sky objects' magnitudes by store::deep_sky_name, read at the first one asked for:
    /// most nights list none.
    mutable std::once_flag deep_sky_read_;
    mutable std::unordered_map<std::string, double> deep_sky_;
    std::unordered_map<std::string, astro::Photometry> photometry_;
};

} // namespace planner
