#pragma once
// The catalogue's side of a small-body import: one object's elements written into `catalog` (the
// row of the same body updated, else one added), and the names already held, so that a list of
// the service's records can leave them out.

#include "catalogue/sbdb.hpp"

#include <QString>

namespace catalogue {

/// What one save did.
struct SaveOutcome {
    enum class Kind { Added, Updated, Refused, Failed };
    Kind kind = Kind::Failed;
    long long id = 0; ///< Added, Updated: the row written
    QString row_name; ///< Updated: the row's name as stored (it may differ from the object's)
    QString detail;   ///< Refused: why the orbit is refused; Failed: the engine's message
};

/// Writes one object into `catalog` of the current database as one immediate transaction: updates
/// the row of the same body (the same full name, else the same number or provisional designation,
/// checked with sbdb::same_body), else adds one. A comet filed as an asteroid is put right.
/// Elements outside the physical bounds of an orbit are refused and nothing is written.
SaveOutcome save_small_body(const sbdb::ObjectElements& el);

/// Every non-null name of `catalog` in the current database. Throws when it cannot be read.
sbdb::LocalNames catalogue_names();

} // namespace catalogue
