/*
 * Builds a searchable index of named bodies from the planet, satellite and catalogue orbit tables
 * and the deep-sky objects, then answers searches by name fragment, kind and orbit bounds.
 * body_index opens the database read-only. On any exception it reports the error and returns the
 * entries added before the failure. search_entries filters the index's fragment matches by kind
 * and by the orbit filter, and search_bodies turns the surviving ids into a sorted list of names.
 */
#include "store/catalogue_search.hpp"

#include "database/database.hpp"
#include "io/console.hpp"
#include "store/cells.hpp"
#include "store/deep_sky_store.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <utility>

namespace store {
namespace {

// Column 0 of `sql` must be the name. Each row becomes an entry tagged only with its table, with
// no class or orbit values.
void add_names(NameIndex& index, SQLite::Database& db, const char* sql, BodyTable table) {
    SQLite::Statement q(db, sql);
    while (q.executeStep()) {
        NamedEntry body;
        body.name = q.getColumn(0).getString();
        body.table = table;
        index.add(std::move(body));
    }
}

// A bound that is set rejects a body whose value is absent: with a_min 2, an absent a fails and a
// = 2.5 passes. A bound that is unset lets any value, absent included, through.
bool passes(const std::optional<double>& a, const std::optional<double>& e, const OrbitFilter& f) {
    if (f.a_min_au && !(a && *a >= *f.a_min_au)) {
        return false;
    }
    if (f.a_max_au && !(a && *a <= *f.a_max_au)) {
        return false;
    }
    return !f.e_max || (e && *e <= *f.e_max);
}

// An entry that is neither a body nor a deep-sky object matches no kind. Asteroid and comet
// compare the catalogue class text exactly, so an empty class matches neither.
bool of_kind(const NamedEntry& e, BodyKind kind) {
    if (e.kind == NamedKind::deep_sky) {
        return kind == BodyKind::any || kind == BodyKind::deep_sky;
    }
    if (e.kind != NamedKind::body) {
        return false;
    }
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
    case BodyKind::deep_sky:
        break;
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
            // A NULL class is kept as empty text, which of_kind counts as neither asteroid nor
            // comet.
            body.catalogue_class = q.getColumn(3).isNull() ? "" : q.getColumn(3).getString();
            body.a_au = real_cell(q.getColumn(1));
            body.e = real_cell(q.getColumn(2));
            index.add(std::move(body));
        }
        add_deep_sky(index, read_deep_sky(db_path));
    } catch (const std::exception& e) {
        console::report("Error en búsqueda", e);
    }
    return index;
}

std::vector<NameIndex::EntryId> search_entries(const NameIndex& index, const std::string& fragment,
                                               BodyKind kind, const OrbitFilter& filter) {
    // Fifteen thousand deep-sky objects would bury the bodies an empty search lists.
    const bool with_deep_sky = kind == BodyKind::deep_sky || !name_key(fragment).empty();
    std::vector<NameIndex::EntryId> found;
    for (const NameIndex::EntryId id : index.containing(fragment)) {
        const NamedEntry& e = index.entry(id);
        if (!of_kind(e, kind) || (e.kind == NamedKind::deep_sky && !with_deep_sky)) {
            continue;
        }
        // Planets and satellites are never filtered by orbit; a deep-sky object has none.
        const bool bounded = filter.a_min_au || filter.a_max_au || filter.e_max;
        // Once any bound is set, every deep-sky object is dropped, since it has no orbit to test
        // against.
        if (e.kind == NamedKind::deep_sky
                ? bounded
                : e.table == BodyTable::catalogue && !passes(e.a_au, e.e, filter)) {
            continue;
        }
        found.push_back(id);
    }
    return found;
}

std::vector<std::string> search_bodies(const NameIndex& index, const std::string& fragment,
                                       BodyKind kind, const OrbitFilter& filter) {
    std::vector<std::string> names;
    for (const NameIndex::EntryId id : search_entries(index, fragment, kind, filter)) {
        names.push_back(index.entry(id).name);
    }
    // UTF-8 byte order is code-point order: capitals, then small letters, then accented ones.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> search_bodies(const std::string& db_path, const std::string& fragment,
                                       BodyKind kind, const OrbitFilter& filter) {
    // This builds a fresh index on every call, so the database is reopened each time. A failed
    // read gives an empty or partial list rather than an exception.
    return search_bodies(body_index(db_path), fragment, kind, filter);
}

} // namespace store
