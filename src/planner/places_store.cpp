/*
 * Reads and checks the observer's stored places and their skylines in the SQLite database. Each
 * query opens its own connection, read-only for reads and read-write for store_horizon, so no
 * connection is kept between calls. Rows are turned into ObserverSite values with missing or
 * non-numeric columns marked rather than refused. place_fault then checks them against
 * io/place_bounds and gives a Spanish message, which require_computable and located use to keep
 * unusable places out of computation. Skylines are replaced whole inside one immediate
 * transaction.
 */
#include "planner/places_store.hpp"

#include "database/database.hpp"
#include "database/schema_sql.hpp"
#include "io/number_text.hpp"
#include "io/place_bounds.hpp"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace planner {

namespace {

// A stored coordinate: a finite number, else none (NULL, text or a non-finite value).
std::optional<double> coordinate(const SQLite::Column& c) {
    // Only integer and real storage classes count. NULL, text and blob give none, and so does an
    // infinite or NaN real.
    if (c.isInteger() || c.isFloat()) {
        const double v = c.getDouble();
        if (std::isfinite(v)) {
            return v;
        }
    }
    return std::nullopt;
}

// A name as a message quotes it: at most 40 characters.
std::string short_name(const std::string& name) {
    std::string out;
    std::size_t chars = 0;
    for (char c : name) {
        // Only UTF-8 lead bytes are counted, so a character is never cut in half. A 45-letter name
        // keeps its first 40 characters plus "…".
        if ((c & 0xC0) != 0x80 && ++chars > 40) {
            return out + "…";
        }
        out += c;
    }
    return out;
}

std::string bound_text(double v) {
    return io::number_text(v, std::chars_format::general);
}

} // namespace

std::optional<PlaceFault> place_fault(const ObserverSite& site) {
    const std::string place = "El lugar «" + short_name(site.name) + "» no se puede usar: ";
    // The checks run in a fixed order, name, coordinates, lat, lon and then tz, and the first that
    // fails is the one reported.
    if (!io::place_name_fits(site.name)) {
        return PlaceFault{"name", "",
                          place + "el nombre tiene más de " +
                              std::to_string(io::MAX_LOCATION_NAME_CHARS) + " caracteres."};
    }
    if (!site.has_coordinates) {
        return PlaceFault{"lat", "", place + "le faltan la latitud o la longitud numéricas."};
    }
    const std::pair<const char*, double> values[] = {
        {"lat", site.lat_deg}, {"lon", site.lon_deg}, {"tz", site.tz_hours}};
    for (const auto& [column, v] : values) {
        const io::PlaceBound& b = *io::place_bound(column);
        if (io::within(b, v)) {
            continue;
        }
        // A NaN, such as a text offset read as NaN, has no value to quote, so value_text stays
        // empty.
        if (std::isnan(v)) {
            return PlaceFault{column, "", place + "la " + b.label + " no es un número."};
        }
        const std::string text = bound_text(v);
        return PlaceFault{column, text,
                          place + "la " + b.label + " " + text + " está fuera de " +
                              bound_text(b.low) + "…" + bound_text(b.high) + "."};
    }
    return std::nullopt;
}

PlaceRefused::PlaceRefused(PlaceFault fault)
    : std::runtime_error(fault.message), fault_(std::move(fault)) {}

void require_computable(const ObserverSite& site) {
    if (auto fault = place_fault(site)) {
        throw PlaceRefused(std::move(*fault));
    }
}

bool same_ascii_ci(const std::string& a, const std::string& b) {
    // Lengths must match first. Bytes outside A–Z, including every UTF-8 byte, are compared
    // exactly.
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
        // Both coordinates must be usable. Otherwise lat_deg and lon_deg keep their defaults and
        // place_fault later reports the place.
        site.has_coordinates = lat && lon;
        if (site.has_coordinates) {
            site.lat_deg = *lat;
            site.lon_deg = *lon;
        }
        const SQLite::Column tz = q.getColumn(5);
        // NULL reads as offset 0. Any other non-numeric value becomes NaN so that place_fault
        // rejects it rather than treating it as UTC.
        site.tz_hours = tz.isNull() ? 0.0
                        : (tz.isInteger() || tz.isFloat())
                            ? tz.getDouble()
                            : std::numeric_limits<double>::quiet_NaN();
        out.push_back(std::move(site));
    }
    return out;
}

std::vector<ObserverSite> PlacesStore::all() const {
    return read(true);
}

std::vector<ObserverSite> PlacesStore::located() const {
    std::vector<ObserverSite> out = all();
    std::erase_if(out, [](const ObserverSite& s) { return place_fault(s).has_value(); });
    return out;
}

std::optional<ObserverSite> PlacesStore::by_id(std::int64_t id) const {
    // Scans every row in id order; there is no query by id.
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
        // An exact match returns at once, even after a case-insensitive one. With rows 1 "madrid"
        // and 2 "Madrid", "Madrid" finds row 2 and "MADRID" finds row 1.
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

HorizonProfile PlacesStore::horizon(std::int64_t location_id) const {
    SQLite::Database db = db::open_database(db_path_, SQLite::OPEN_READONLY);
    // The connection is read-only, so a missing table is not created here but read as no skyline.
    if (!db.tableExists("horizon_points")) {
        return {};
    }
    SQLite::Statement q(db, "SELECT azimuth_deg, altitude_deg FROM horizon_points WHERE "
                            "location_id = ? ORDER BY seq");
    q.bind(1, location_id);
    std::vector<HorizonPoint> points;
    while (q.executeStep()) {
        points.push_back({q.getColumn(0).getDouble(), q.getColumn(1).getDouble()});
    }
    return HorizonProfile(std::move(points));
}

void PlacesStore::store_horizon(std::int64_t location_id, const HorizonProfile& profile) const {
    SQLite::Database db = db::open_database(db_path_, SQLite::OPEN_READWRITE);
    // IMMEDIATE takes the write lock at the start, so the place check, the delete and the inserts
    // form one write. An exception before commit leaves the old skyline in place, because the
    // Transaction rolls back.
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement place(db, "SELECT 1 FROM observer_locations WHERE id = ?");
    place.bind(1, location_id);
    if (!place.executeStep()) {
        throw std::invalid_argument("no stored place has the id " + std::to_string(location_id));
    }
    // The table is created only after the place is known to exist, so a refused call adds nothing.
    db.exec(db::sql::CREATE_HORIZON_POINTS);
    SQLite::Statement del(db, "DELETE FROM horizon_points WHERE location_id = ?");
    del.bind(1, location_id);
    del.exec();
    SQLite::Statement ins(db, "INSERT INTO horizon_points(location_id, seq, azimuth_deg, "
                              "altitude_deg) VALUES(?, ?, ?, ?)");
    // seq numbers the points from 0 in profile order, which is the order horizon() reads back with
    // ORDER BY seq.
    int seq = 0;
    for (const HorizonPoint& p : profile.points()) {
        ins.bind(1, location_id);
        ins.bind(2, seq++);
        ins.bind(3, p.az_deg);
        ins.bind(4, p.alt_deg);
        ins.exec();
        // reset lets the one prepared statement be bound and run again for the next point.
        ins.reset();
    }
    tx.commit();
}

} // namespace planner
