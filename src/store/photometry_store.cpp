#include "store/photometry_store.hpp"

#include "database/database.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace store {

std::unordered_map<std::string, astro::Photometry> load_photometry(const std::string& db_path) {
    std::unordered_map<std::string, astro::Photometry> out;
    SQLite::Database db = db::open_database(db_path, SQLite::OPEN_READONLY);
    if (!db::has_photometry_columns(db)) {
        return out; // read as it is: a read-only look never changes the file
    }
    SQLite::Statement q(db,
                        "SELECT name, h_mag, g_slope, m1_mag, k1 FROM catalog WHERE name IS NOT "
                        "NULL AND (h_mag IS NOT NULL OR m1_mag IS NOT NULL)");
    auto value = [&q](int column) -> std::optional<double> {
        const SQLite::Column c = q.getColumn(column);
        return c.isNull() ? std::nullopt : std::optional<double>(c.getDouble());
    };
    while (q.executeStep()) {
        out[q.getColumn(0).getString()] = {value(1), value(2), value(3), value(4)};
    }
    return out;
}

astro::Photometry photometry_of(const std::string& db_path, const std::string& name) {
    SQLite::Database db = db::open_database(db_path, SQLite::OPEN_READONLY);
    if (!db::has_photometry_columns(db)) {
        return {};
    }
    SQLite::Statement q(db,
                        "SELECT h_mag, g_slope, m1_mag, k1 FROM catalog WHERE name = ? LIMIT 1");
    q.bind(1, name);
    astro::Photometry out;
    if (q.executeStep()) {
        auto value = [&q](int column) -> std::optional<double> {
            const SQLite::Column c = q.getColumn(column);
            return c.isNull() ? std::nullopt : std::optional<double>(c.getDouble());
        };
        out = {value(0), value(1), value(2), value(3)};
    }
    return out;
}

} // namespace store
