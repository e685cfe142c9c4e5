#pragma once
// Reading observer locations from a CSV file, all or nothing: every line is checked before any row
// is stored, and the first bad line is named in the error.

#include "io/csv.hpp"
#include "io/place_bounds.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace io {

/// A file that cannot be imported; the message names the line and the field ("Línea 4: latitud
/// «200» fuera de rango") or says what is wrong with the file as a whole.
class LocationImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Reads a locations file: UTF-8 with or without a byte-order mark, or Windows-1252 when it is not
/// valid UTF-8; fields separated by ';' when the header line uses it, else by ','. The first
/// record is a header and is skipped; fields are matched to `columns` by position, position 0
/// (the id) is left to the database, extra fields are ignored and blank lines skipped.
///
/// Each returned row has one cell per column: NULL for the id, for a missing or empty field; text
/// for text columns; a real for "lat" (required), "lon" (required) and "tz" (optional), each
/// finite and within its PLACE_BOUNDS. "name" is required and at most MAX_LOCATION_NAME_CHARS
/// long. Numbers take a decimal point or comma. Throws
/// LocationImportError for the first bad line.
std::vector<std::vector<csv::Cell>> read_locations_csv(const std::string& bytes,
                                                       const std::vector<std::string>& columns);

/// Asked now and then while a long file is read and checked, with the share of that work done
/// (0 to 1); false stops.
using ReadProgress = std::function<bool(double share_done)>;

/// As above, asking keep_going every 1024 records while the text is parsed (the first half of the
/// share) and while its lines are checked (the second half); nothing when it said stop.
std::optional<std::vector<std::vector<csv::Cell>>>
read_locations_csv(const std::string& bytes, const std::vector<std::string>& columns,
                   const ReadProgress& keep_going);

} // namespace io
