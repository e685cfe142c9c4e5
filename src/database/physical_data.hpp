#pragma once
// The physical data of a body as the `features` table stores them.

#include <optional>
#include <string>

namespace db {

/// One `features` row. A value that is NULL or not a number is missing.
struct PhysicalData {
    std::optional<double> mass_kg;
    std::optional<double> radius_km;
    std::optional<double> gravity_m_s2;
    std::optional<double> rotation_hours;
};

/// The row of `name` in the database at db_path; none when there is no such row or the table
/// cannot be read.
std::optional<PhysicalData> read_physical_data(const std::string& db_path, const std::string& name);

} // namespace db
