#include "store/deep_sky_store.hpp"

#include "store/cells.hpp"

#include <SQLiteCpp/Statement.h>

namespace store {

namespace {

std::string text_or_empty(const SQLite::Column& c) {
    return c.isNull() ? std::string() : c.getString();
}

} // namespace

std::string deep_sky_name(const DeepSkyObject& object) {
    return object.messier ? "M " + std::to_string(*object.messier) : object.designation;
}

std::vector<DeepSkyObject> read_deep_sky(const std::string& db_path, int busy_timeout_ms) {
    SQLite::Database db = db::open_database(db_path, SQLite::OPEN_READONLY, busy_timeout_ms);
    std::vector<DeepSkyObject> rows;
    if (!db.tableExists("dsos")) {
        return rows;
    }
    SQLite::Statement q(db, "SELECT id, designation, other, messier, type, morph, ra_hours, "
                            "dec_deg, magnitude, major_arcmin, minor_arcmin, name_en, name_es "
                            "FROM dsos ORDER BY id");
    while (q.executeStep()) {
        // An object without a position cannot be placed anywhere.
        if (q.getColumn(6).isNull() || q.getColumn(7).isNull()) {
            continue;
        }
        DeepSkyObject o;
        o.id = q.getColumn(0).getInt64();
        o.designation = text_or_empty(q.getColumn(1));
        o.other = text_or_empty(q.getColumn(2));
        if (!q.getColumn(3).isNull()) {
            o.messier = q.getColumn(3).getInt();
        }
        o.type = text_or_empty(q.getColumn(4));
        o.morph = text_or_empty(q.getColumn(5));
        o.ra_hours = q.getColumn(6).getDouble();
        o.dec_deg = q.getColumn(7).getDouble();
        // The source's figure for a dark nebula is its opacity class, not a magnitude.
        if (o.type != "dn") {
            o.magnitude = real_or_null(q.getColumn(8));
        }
        o.major_arcmin = real_or_null(q.getColumn(9));
        o.minor_arcmin = real_or_null(q.getColumn(10));
        o.name_en = text_or_empty(q.getColumn(11));
        o.name_es = text_or_empty(q.getColumn(12));
        rows.push_back(std::move(o));
    }
    return rows;
}

std::vector<MilkyWayRing> read_milky_way(const std::string& db_path, int busy_timeout_ms) {
    SQLite::Database db = db::open_database(db_path, SQLite::OPEN_READONLY, busy_timeout_ms);
    std::vector<MilkyWayRing> rings;
    if (!db.tableExists("milky_way")) {
        return rings;
    }
    SQLite::Statement q(db, "SELECT level, polygon, ring, ra_hours, dec_deg FROM milky_way "
                            "ORDER BY level, polygon, ring, seq");
    int level = -1, polygon = -1, ring = -1;
    while (q.executeStep()) {
        const int lv = q.getColumn(0).getInt();
        const int pg = q.getColumn(1).getInt();
        const int rg = q.getColumn(2).getInt();
        if (rings.empty() || lv != level || pg != polygon || rg != ring) {
            rings.push_back({lv, {}});
            level = lv;
            polygon = pg;
            ring = rg;
        }
        rings.back().points.push_back({q.getColumn(3).getDouble(), q.getColumn(4).getDouble()});
    }
    return rings;
}

} // namespace store
