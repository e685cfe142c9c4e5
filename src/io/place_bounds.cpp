#include "io/place_bounds.hpp"

#include <algorithm>
#include <cmath>

namespace io {

const PlaceBound* place_bound(std::string_view column) {
    for (const PlaceBound& b : PLACE_BOUNDS) {
        if (column == b.column) {
            return &b;
        }
    }
    return nullptr;
}

bool within(const PlaceBound& bound, double v) {
    return std::isfinite(v) && v >= bound.low && v <= bound.high;
}

std::size_t utf8_length(std::string_view s) {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

bool place_name_fits(std::string_view name) {
    return utf8_length(name) <= MAX_LOCATION_NAME_CHARS;
}

} // namespace io
