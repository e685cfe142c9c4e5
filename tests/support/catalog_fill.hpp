#pragma once
// Fills `catalog` with many plausible small bodies, for tests and benchmarks that need a large
// imported catalogue. Deterministic: the same rows every time.

#include <string>

namespace testing_support {

/// Appends `count` asteroid rows named "Sintetico N" with elliptic elements (a in 1.5..5.5 AU,
/// e below 0.4) to the catalog table of the database at db_path, in one transaction.
void fill_catalog(const std::string& db_path, int count);

} // namespace testing_support
