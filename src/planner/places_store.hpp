#pragma once
// The one reader of the observer's places: the observer_locations rows and the observer_current
// row. Every window and the companion ask it; none reads those tables itself.

#include "planner/observer_site.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace planner {

/// The places of the database file at db_path; each call opens its own read-only connection.
/// Failures throw the database error (SQLite::Exception).
class PlacesStore {
public:
    explicit PlacesStore(std::string db_path);

    /// Every stored place, by name then id: rows without coordinates too (has_coordinates false,
    /// latitude and longitude 0), so that lists can name them.
    std::vector<ObserverSite> all() const;
    /// The places that can be computed with (has_coordinates), by name then id.
    std::vector<ObserverSite> located() const;
    /// The place stored under this id; none when there is no such row.
    std::optional<ObserverSite> by_id(std::int64_t id) const;
    /// The first place, in id order, whose name equals `name` exactly, else the first equal to it
    /// ignoring ASCII case; none when there is no such place.
    std::optional<ObserverSite> find(const std::string& name) const;
    /// The name of the current observer's place (the observer_current row); none when the table
    /// has no such row.
    std::optional<std::string> current_name() const;

private:
    std::vector<ObserverSite> read(bool by_name) const;

    std::string db_path_;
};

/// Whether two names are equal when ASCII letters are compared without case (other bytes as
/// they are).
bool same_ascii_ci(const std::string& a, const std::string& b);

} // namespace planner
