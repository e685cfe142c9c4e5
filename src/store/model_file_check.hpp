#pragma once
// Whether the model can be computed from a database file: the file check of database/ and the one
// row every "seen from the Earth" computation starts from.

#include "database/file_check.hpp"

#include <chrono>
#include <string>

namespace store {

/// db::check_database_file, then a "Tierra" row in system_orbits with numeric elements of a
/// closed orbit (a > 0, 0 <= e < 1); without one the problem is NoEarth (readable read-only). A
/// lock held by another connection for longer than lock_wait counts as Locked.
db::FileCheck
check_model_database(const std::string& path,
                     std::chrono::milliseconds lock_wait = std::chrono::milliseconds(1000));

} // namespace store
