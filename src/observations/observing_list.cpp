/*
 * Keeps the observing list in its own table, with each call on a connection of its own. Reading
 * and removing leave a file without the table untouched. Adding creates the table, checks for the
 * name and inserts it inside one immediate transaction, so the check and the insertion see the
 * same state.
 */
#include "observations/observing_list.hpp"

#include "database/database.hpp"
#include "database/schema_sql.hpp"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

namespace observations {

ObservingList::ObservingList(std::string db_path) : db_path_(std::move(db_path)) {}

std::vector<ListedObject> ObservingList::entries() const {
    std::vector<ListedObject> out;
    SQLite::Database conn = db::open_database(db_path_, SQLite::OPEN_READONLY);
    // A read-only connection cannot create the table, so a database without one reads as an empty
    // list.
    if (!conn.tableExists("observing_list")) {
        return out;
    }
    SQLite::Statement q(conn, "SELECT id, name FROM observing_list ORDER BY id");
    while (q.executeStep()) {
        ListedObject entry;
        entry.id = q.getColumn(0).getInt64();
        entry.name = QString::fromStdString(q.getColumn(1).getString());
        out.push_back(entry);
    }
    return out;
}

bool ObservingList::add(const QString& object_name) {
    SQLite::Database conn = db::open_database(db_path_, SQLite::OPEN_READWRITE);
    SQLite::Transaction tx(conn, SQLite::TransactionBehavior::IMMEDIATE);
    conn.exec(db::sql::CREATE_OBSERVING_LIST);
    const std::string name = object_name.toStdString();
    SQLite::Statement present(conn, "SELECT 1 FROM observing_list WHERE name = ?");
    present.bind(1, name);
    // Returning before commit lets the transaction roll back when it is destroyed, so a name
    // already listed writes nothing.
    if (present.executeStep()) {
        return false;
    }
    SQLite::Statement ins(conn, "INSERT INTO observing_list(name) VALUES(?)");
    ins.bind(1, name);
    ins.exec();
    tx.commit();
    return true;
}

void ObservingList::remove(std::int64_t id) {
    SQLite::Database conn = db::open_database(db_path_, SQLite::OPEN_READWRITE);
    // Removing from a list never stored, or an id not in it, changes nothing.
    if (!conn.tableExists("observing_list")) {
        return;
    }
    SQLite::Statement del(conn, "DELETE FROM observing_list WHERE id = ?");
    del.bind(1, id);
    del.exec();
}

} // namespace observations
