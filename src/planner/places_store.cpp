#include "planner/places_store.hpp"

#include "database/database.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cmath>

namespace planner {

namespace {

// A stored coordinate: a finite number, else none (NULL, text or a non-finite value).
std::optional<double> coordinate(const SQLite::Column& c) {
    if (c.isInteger() || c.isFloat()) {
        const double v = c.getDouble();
        if (std::isfinite(v)) {
            return v;
        }
    }
    return std::nullopt;
}

} // namespace

bool same_ascii_ci(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
               return low(x) == low(y);
           });
}

PlacesStore::PlacesStore(std::string db_path) : db_path_(std::move(db_path)) {}

std::vector<ObserverSite> PlacesStore::read(bool by_name) const {
    SQLite::Database db = db::open_database(db_path_, SQLite::OPEN_READONLY);
    SQLite::Statement q(db, by_name ? "SELECT id, name, country, lat, lon, tz FROM "
                                      "observer_locations ORDER BY name, id"
                                    : "SELECT id, name, country, lat, lon, tz FROM "
                                      "observer_locations ORDER BY id");
    std::vector<ObserverSite> out;
    while (q.executeStep()) {
        ObserverSite site;
        site.id = q.getColumn(0).getInt64();
        site.name = q.getColumn(1).getString();
        site.country = q.getColumn(2).getString();
        const auto lat = coordinate(q.getColumn(3));
        const auto lon = coordinate(q.getColumn(4));
        site.has_coordinates = lat && lon;
        if (site.has_coordinates) {
            site.lat_deg = *lat;
            site.lon_deg = *lon;
        }
        site.tz_hours = q.getColumn(5).getDouble();
        out.push_back(std::move(site));
    }
    return out;
}

std::vector<ObserverSite> PlacesStore::all() const {
    return read(true);
}

std::vector<ObserverSite> PlacesStore::located() const {
    std::vector<ObserverSite> out = all();
    std::erase_if(out, [](const ObserverSite& s) { return !s.has_coordinates; });
    return out;
}

std::optional<ObserverSite> PlacesStore::by_id(std::int64_t id) const {
    for (ObserverSite& site : read(false)) {
        if (site.id == id) {
            return std::move(site);
        }
    }
    return std::nullopt;
}

std::optional<ObserverSite> PlacesStore::find(const std::string& name) const {
    std::optional<ObserverSite> loose;
    for (ObserverSite& site : read(false)) {
        if (site.name == name) {
            return std::move(site);
        }
        if (!loose && same_ascii_ci(site.name, name)) {
            loose = std::move(site);
        }
    }
    return loose;
}

std::optional<std::string> PlacesStore::current_name() const {
    SQLite::Database db = db::open_database(db_path_, SQLite::OPEN_READONLY);
    SQLite::Statement q(db, "SELECT name FROM observer_current WHERE name IS NOT NULL "
                            "ORDER BY id LIMIT 1");
    if (!q.executeStep()) {
        return std::nullopt;
    }
    return q.getColumn(0).getString();
}

} // namespace planner
