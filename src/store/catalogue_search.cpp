#include "store/catalogue_search.hpp"

#include "database/database.hpp"
#include "io/console.hpp"
#include "io/name_text.hpp"
#include "store/cells.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <utility>

namespace store {
namespace {

// Names are stored without accents and typed with them, or the other way round: both sides are
// folded by the one rule target resolution uses, so the whole table is read and matched here.
bool matches(const std::string& name, const std::string& folded_fragment) {
    return io::folded_name(name).find(folded_fragment) != std::string::npos;
}

void collect(SQLite::Database& db, const char* sql, const std::string& folded_fragment,
             std::vector<std::string>& names) {
    SQLite::Statement q(db, sql);
    while (q.executeStep()) {
        std::string name = q.getColumn(0).getString();
        if (matches(name, folded_fragment)) {
            names.push_back(std::move(name));
        }
    }
}

bool passes(const std::optional<double>& a, const std::optional<double>& e, const OrbitFilter& f) {
    if (f.a_min_au && !(a && *a >= *f.a_min_au)) {
        return false;
    }
    if (f.a_max_au && !(a && *a <= *f.a_max_au)) {
        return false;
    }
    return !f.e_max || (e && *e <= *f.e_max);
}

} // namespace

std::vector<std::string> search_bodies(const std::string& db_path, const std::string& fragment,
                                       BodyKind kind, const OrbitFilter& filter) {
    const std::string folded = io::folded_name(fragment);
    const bool all = kind == BodyKind::any;
    std::vector<std::string> names;
    try {
        SQLite::Database db = db::open_database(db_path, SQLite::OPEN_READONLY);
        if (all || kind == BodyKind::planet) {
            collect(db, "SELECT name FROM system_orbits", folded, names);
        }
        if (all || kind == BodyKind::satellite) {
            collect(db, "SELECT name FROM satellites", folded, names);
        }
        const bool asteroids = kind == BodyKind::asteroid;
        const bool comets = kind == BodyKind::comet;
        if (all || asteroids || comets) {
            SQLite::Statement q(db, "SELECT name, a_au, e, class FROM catalog");
            while (q.executeStep()) {
                if (q.getColumn(0).isNull() || !matches(q.getColumn(0).getString(), folded)) {
                    continue;
                }
                const std::string cls = q.getColumn(3).isNull() ? "" : q.getColumn(3).getString();
                if ((asteroids && cls != "asteroid") || (comets && cls != "comet")) {
                    continue;
                }
                if (passes(real_cell(q.getColumn(1)), real_cell(q.getColumn(2)), filter)) {
                    names.push_back(q.getColumn(0).getString());
                }
            }
        }
    } catch (const std::exception& e) {
        console::report("Error en búsqueda", e);
    }
    // UTF-8 byte order is code-point order: capitals, then small letters, then accented ones.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace store
