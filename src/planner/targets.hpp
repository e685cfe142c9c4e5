#pragma once
// What an observer names and how the observation log files it: a typed name to a target of the
// sky, and a target to its category in the log.

#include "events/sky_position.hpp"
#include "store/name_index.hpp"

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace planner {

/// A target refused because the observer stands on it: the Earth ("Tierra"/"Earth"). what() says
/// so in Spanish.
class ObserversBody : public std::invalid_argument {
public:
    ObserversBody();
};

/// Whether a name is the observer's own body: "Tierra" or "Earth", ASCII case ignored.
bool is_observers_body(const std::string& name);

/// The names of the sky of one model and database, read once: the Sun and the Moon, the bodies of
/// the ephemeris and the named stars in one store::NameIndex, and the deep-sky objects in a second
/// one, read only when a name is not found in the first (most names typed are planets and stars,
/// and the deep-sky catalogue holds twice as many names as the rest). A body or a star wins a name
/// it shares with a deep-sky object either way. Lookups read no database once both are read; each
/// index keeps what the database held when it was built. A const TargetNames may be shared.
class TargetNames {
public:
    /// The bodies of `eph` and the stars of the database at db_path (read here, once). Throws the
    /// database error.
    TargetNames(const events::SkyEphemeris& eph, const std::string& db_path);

    /// A target by name: "Sol"/"Sun" and "Luna"/"Moon" (case and accents ignored); a body of the
    /// ephemeris by exact name, then ignoring case and accents ("Júpiter" finds "Jupiter"), then
    /// by its name without a catalogue designation ("Ceres" finds "1 Ceres", "Halley" finds
    /// "1P/Halley"); else a star by its full name or its name before " (" (so "Sirius" finds
    /// "Sirius (α CMa)"); else a deep-sky object by its designations or common names ("M31",
    /// "NGC 224", "Galaxia de Andrómeda", "Andromeda"; store::add_deep_sky): exactly, then
    /// ignoring case, accents and small words (store::NameIndex::find).
    /// Surrounding blanks are ignored. None when nothing matches. Throws ObserversBody for the
    /// Earth, which has no rise or set for an observer on it.
    std::optional<events::SkyTarget> resolve(const std::string& name) const;

    /// Up to `count` names near a typed name that resolve does not know, nearest first: the Sun,
    /// the Moon, the bodies of the ephemeris, the stars (by their name before " (") and the
    /// deep-sky objects (by store::deep_sky_name), compared
    /// without case and accents; those that start with the text, then those that contain it,
    /// then those within a few letters of it. None when nothing is near.
    std::vector<std::string> suggestions(const std::string& name, std::size_t count = 3) const;

    /// The bodies' and stars' index.
    const store::NameIndex& index() const { return index_; }

private:
    /// The deep-sky objects' index, read on first use. Throws the database error.
    const store::NameIndex& deep_sky() const;

    store::NameIndex index_;
    std::string db_path_;
    mutable std::once_flag deep_sky_once_;
    mutable store::NameIndex deep_sky_;
};

/// The observation log's categories (UTF-8), in the order lists offer them.
const std::vector<std::string>& observation_categories();

/// The observation log's category of a target (one of the log's categories, UTF-8): "Estrella"
/// for a star, "Luna" for the Moon, "Cielo Profundo (DSO)" for a deep-sky object, and "Planeta"
/// for the Sun and every body of the model, which the log does not tell apart.
std::string observed_category(events::TargetKind kind);

/// The type the sky chart gives its deep-sky objects.
inline constexpr const char* DEEP_SKY_CHART_TYPE = "Cielo Profundo";

/// The category of an object the sky chart shows, by the type the chart gives it: "Estrella"
/// for its stars, DEEP_SKY_CHART_TYPE for its deep-sky objects, else a body of the model.
std::string observed_category(const std::string& chart_type);

} // namespace planner
