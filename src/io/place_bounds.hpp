#pragma once
// The bounds of an observer's place, one rule for every way a place comes in (the CSV import, the
// editor's grid, the new-session wizard) and for every reader that computes with one.

#include <cstddef>
#include <string>
#include <string_view>

namespace io {

/// The longest place name accepted, in characters.
inline constexpr std::size_t MAX_LOCATION_NAME_CHARS = 200;

/// A number column of observer_locations and the closed range it must lie in.
struct PlaceBound {
    const char* column;
    const char* label; // Spanish, as messages name it
    double low;
    double high;
};

/// Degrees of latitude and longitude; hours of the offset from UTC (UTC-12 to UTC+14, with
/// margin).
inline constexpr PlaceBound PLACE_BOUNDS[] = {
    {"lat", "latitud", -90.0, 90.0},
    {"lon", "longitud", -180.0, 180.0},
    {"tz", "zona horaria", -14.0, 14.0},
};

/// The bound of a column of observer_locations; null for a column without one.
const PlaceBound* place_bound(std::string_view column);

/// Whether v is finite and inside the bound.
bool within(const PlaceBound& bound, double v);

/// The length of a UTF-8 text in characters (code points).
std::size_t utf8_length(std::string_view s);

/// Whether a place name is short enough to store (at most MAX_LOCATION_NAME_CHARS characters).
bool place_name_fits(std::string_view name);

} // namespace io
