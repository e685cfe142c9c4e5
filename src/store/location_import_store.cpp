#include "store/location_import_store.hpp"

#include "database/database.hpp"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <cstdint>
#include <stdexcept>
#include <variant>

namespace store {
namespace {

std::vector<std::string> columns_of(SQLite::Database& db) {
    std::vector<std::string> out;
    SQLite::Statement q(db,
                        "SELECT name FROM pragma_table_info('observer_locations') ORDER BY cid");
    while (q.executeStep()) {
        out.push_back(q.getColumn(0).getString());
    }
    return out;
}

// A name between double quotes, any double quote in it doubled: SQLite's quoted identifier.
std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (const char c : name) {
        out += c;
        if (c == '"') {
            out += c;
        }
    }
    return out + "\"";
}

void bind_cell(SQLite::Statement& st, int i, const csv::Cell& cell) {
    if (const auto* v = std::get_if<double>(&cell)) {
        st.bind(i, *v);
    } else if (const auto* t = std::get_if<std::string>(&cell)) {
        st.bind(i, *t);
    } else if (const auto* n = std::get_if<long long>(&cell)) {
        st.bind(i, static_cast<std::int64_t>(*n));
    } else {
        st.bind(i);
    }
}

} // namespace

std::vector<std::string> location_columns(const std::string& db_path) {
    SQLite::Database db = db::open_database(db_path, SQLite::OPEN_READONLY);
    return columns_of(db);
}

ImportOutcome insert_locations(const std::string& db_path,
                               const std::vector<std::vector<csv::Cell>>& rows,
                               const std::function<bool(std::size_t)>& keep_going) {
    SQLite::Database db = db::open_database(db_path, SQLite::OPEN_READWRITE);
    const std::vector<std::string> columns = columns_of(db);
    for (const auto& row : rows) {
        if (row.size() != columns.size()) {
            throw std::invalid_argument("a location row has " + std::to_string(row.size()) +
                                        " cells for " + std::to_string(columns.size()) +
                                        " columns");
        }
    }
    if (rows.empty()) {
        return ImportOutcome::stored;
    }
    // The column names are the table's own, read above; the values are bound.
    std::string names;
    std::string marks;
    for (std::size_t k = 1; k < columns.size(); ++k) {
        names += (k > 1 ? "," : "") + quoted(columns[k]);
        marks += k > 1 ? ",?" : "?";
    }
    // One prepared statement in one transaction: the rows go in at a steady pace however many
    // there are, and a failure or a cancel leaves the table as it was.
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement insert(db,
                             "INSERT INTO observer_locations(" + names + ") VALUES(" + marks + ")");
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t k = 1; k < columns.size(); ++k) {
            bind_cell(insert, static_cast<int>(k), rows[r][k]);
        }
        insert.exec();
        insert.reset();
        if (r % 256 == 255 && keep_going && !keep_going(r + 1)) {
            return ImportOutcome::cancelled;
        }
    }
    if (keep_going && !keep_going(rows.size())) {
        return ImportOutcome::cancelled;
    }
    tx.commit();
    return ImportOutcome::stored;
}

} // namespace store
