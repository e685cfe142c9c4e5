#pragma once
// The one reader of the observer's places: the observer_locations rows and the observer_current
// row. Every window and the companion ask it; none reads those tables itself.

#include "planner/horizon_profile.hpp"
#include "planner/observer_site.hpp"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace planner {

/// The places of the database file at db_path; each call opens its own read-only connection.
/// Failures throw the database error (SQLite::Exception).
class PlacesStore {
public:
    explicit PlacesStore(std::string db_path);

    /// Every stored place, by name then id: rows without coordinates too (has_coordinates false,
    /// latitude and longitude 0) and rows out of bounds, so that lists can name them. A stored
    /// offset that is NULL reads as 0, one that is text as NaN.
    std::vector<ObserverSite> all() const;
    /// The places that can be computed with (no place_fault), by name then id.
    std::vector<ObserverSite> located() const;
    /// The place stored under this id; none when there is no such row.
    std::optional<ObserverSite> by_id(std::int64_t id) const;
    /// The first place, in id order, whose name equals `name` exactly, else the first equal to it
    /// ignoring ASCII case; none when there is no such place.
    std::optional<ObserverSite> find(const std::string& name) const;
    /// The name of the current observer's place (the observer_current row); none when the table
    /// has no such row.
    std::optional<std::string> current_name() const;

    /// The skyline stored for the place with this id, its points in the order stored; empty when
    /// it has none (or the database has no skylines yet). Throws std::invalid_argument for a
    /// stored point out of range.
    HorizonProfile horizon(std::int64_t location_id) const;
    /// Replaces the place's skyline with `profile` in one write (an empty profile removes it),
    /// adding the skylines' table to a database that lacks it. Throws std::invalid_argument when
    /// no place has that id.
    void store_horizon(std::int64_t location_id, const HorizonProfile& profile) const;

private:
    std::vector<ObserverSite> read(bool by_name) const;

    std::string db_path_;
};

/// Why a place cannot be computed with: the column at fault ("name", "lat", "lon" or "tz"), its
/// value as text (empty when it is missing or not a number) and a Spanish sentence that names the
/// place ("El lugar «T» no se puede usar: la zona horaria 1e+15 está fuera de -14…14.").
struct PlaceFault {
    std::string column;
    std::string value_text;
    std::string message;
};

/// The first bound of io/place_bounds the place breaks: its name longer than
/// io::MAX_LOCATION_NAME_CHARS, latitude or longitude missing, not a number or outside its
/// range, or an offset (tz_hours; NaN for a stored text) outside its range. None for a place
/// that can be computed with.
std::optional<PlaceFault> place_fault(const ObserverSite& site);

/// A stored place refused for computation; what() is the fault's Spanish message.
class PlaceRefused : public std::runtime_error {
public:
    explicit PlaceRefused(PlaceFault fault);
    const PlaceFault& fault() const { return fault_; }

private:
    PlaceFault fault_;
};

/// Throws PlaceRefused when the place has a place_fault.
void require_computable(const ObserverSite& site);

/// Whether two names are equal when ASCII letters are compared without case (other bytes as
/// they are).
bool same_ascii_ci(const std::string& a, const std::string& b);

} // namespace planner
