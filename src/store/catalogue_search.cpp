#include "store/catalogue_search.hpp"

#include "database/database.hpp"
#include "io/console.hpp"
#include "store/cells.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <utility>

namespace store {
namespace {

void add_names(NameIndex& index, SQLite::Database& db, const char* sql, BodyTable table) {
    SQLite::Statement q(db, sql);
    while (q.executeStep()) {
        NamedEntry body;
        body.name = q.getColumn(0).getString();
        body.table = table;
        index.add(std::move(body));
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

bool of_kind(const NamedEntry& e, BodyKind kind) {
    switch (kind) {
    case BodyKind::any:
        return true;
    case BodyKind::planet:
        return e.table == BodyTable::planets;
    case BodyKind::satellite:
        return e.table == BodyTable::satellites;
    case BodyKind::asteroid:
        return e.table == BodyTable::catalogue && e.catalogue_class == "asteroid";
    case BodyKind::comet:
        return e.table == BodyTable::catalogue && e.catalogue_class == "comet";
    }
    return false;
}

} // namespace

NameIndex body_index(const std::string& db_path) {
    NameIndex index;
    try {
        SQLite::Database db = db::open_database(db_path, SQLite::OPEN_READONLY);
        add_names(index, db, "SELECT name FROM system_orbits WHERE name IS NOT NULL",
                  BodyTable::planets);
        add_names(index, db, "SELECT name FROM satellites WHERE name IS NOT NULL",
                  BodyTable::satellites);
        SQLite::Statement q(db, "SELECT name, a_au, e, class FROM catalog WHERE name IS NOT NULL");
        while (q.executeStep()) {
            NamedEntry body;
            body.name = q.getColumn(0).getString();
            body.table = BodyTable::catalogue;
            body.catalogue_class = q.getColumn(3).isNull() ? "" : q.getColumn(3).getString();
            body.a_au = real_cell(q.getColumn(1));
            body.e = real_cell(q.getColumn(2));
            index.add(std::move(body));
        }
    } catch (const std::exception& e) {
        console::report("Error en búsqueda", e);
    }
    return index;
}

std::vector<std::string> search_bodies(const NameIndex& index, const std::string& fragment,
                                       BodyKind kind, const OrbitFilter& filter) {
    std::vector<std::string> names;
    for (const NameIndex::EntryId id : index.containing(fragment)) {
        const NamedEntry& e = index.entry(id);
        if (e.kind != NamedKind::body || !of_kind(e, kind)) {
            continue;
        }
        // Planets and satellites are never filtered by orbit.
        if (e.table == BodyTable::catalogue && !passes(e.a_au, e.e, filter)) {
            continue;
        }
        names.push_back(e.name);
    }
    // UTF-8 byte order is code-point order: capitals, then small letters, then accented ones.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> search_bodies(const std::string& db_path, const std::string& fragment,
                                       BodyKind kind, const OrbitFilter& filter) {
    return search_bodies(body_index(db_path), fragment, kind, filter);
}

} // namespace store
