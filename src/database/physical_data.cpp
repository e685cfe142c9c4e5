#include "database/physical_data.hpp"

#include "database/database.hpp"

#include <SQLiteCpp/Statement.h>

namespace db {
namespace {

std::optional<double> stored_number(const SQLite::Column& c) {
    if (c.isNull() || c.isText() || c.isBlob()) {
        return std::nullopt;
    }
    return c.getDouble();
}

} // namespace

std::optional<PhysicalData> read_physical_data(const std::string& db_path,
                                               const std::string& name) {
    try {
        SQLite::Database db = open_database(db_path, SQLite::OPEN_READONLY);
        SQLite::Statement q(
            db, "SELECT mass_kg, radius_km, gravity, rot_hours FROM features WHERE name = ?");
        q.bind(1, name);
        if (!q.executeStep()) {
            return std::nullopt;
        }
        return PhysicalData{stored_number(q.getColumn(0)), stored_number(q.getColumn(1)),
                            stored_number(q.getColumn(2)), stored_number(q.getColumn(3))};
    } catch (const std::exception&) {
        // No table, no file: the report goes without physical data.
        return std::nullopt;
    }
}

} // namespace db
