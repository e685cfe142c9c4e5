#pragma once
// Storing the rows of an observer-locations file: all of them in one transaction, or none.

#include "io/csv.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace store {

/// The columns of observer_locations in table order, the id first: the order
/// io::read_locations_csv fills a row in.
std::vector<std::string> location_columns(const std::string& db_path);

enum class ImportOutcome {
    stored,    ///< every row was written and committed
    cancelled, ///< keep_going said stop: nothing was written
};

/// Inserts `rows` (one cell per column of location_columns; the id cell is left to the database)
/// through one prepared statement in one transaction that takes the write lock up front.
/// keep_going(rows_done) is asked after every 256 rows and once after the last; false cancels.
/// A database error rolls everything back and is thrown (an std::exception with the engine's
/// message); a row of the wrong width throws std::invalid_argument before anything is written.
ImportOutcome insert_locations(const std::string& db_path,
                               const std::vector<std::vector<csv::Cell>>& rows,
                               const std::function<bool(std::size_t)>& keep_going = {});

} // namespace store
