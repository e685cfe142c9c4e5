#include "database/file_check.hpp"

#include "database/schema_sql.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <system_error>
#include <vector>

namespace db {
namespace {

namespace fs = std::filesystem;

bool read_only_mode = false;

FileCheck problem(FileProblem p, std::string reason, std::string detail = {},
                  bool read_only = false) {
    return {p, std::move(reason), std::move(detail), read_only};
}

// Every table of a database with its columns, in declaration order.
using Columns = std::map<std::string, std::vector<std::string>>;

Columns table_columns(SQLite::Database& db) {
    Columns out;
    SQLite::Statement tables(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
    while (tables.executeStep()) {
        out[tables.getColumn(0).getString()];
    }
    SQLite::Statement cols(db, "SELECT name FROM pragma_table_info(?)");
    for (auto& [table, names] : out) {
        cols.reset();
        cols.bind(1, table);
        while (cols.executeStep()) {
            names.push_back(cols.getColumn(0).getString());
        }
    }
    return out;
}

// Tables and columns of the schema, taken from the schema script itself so the two never drift.
const Columns& schema_columns() {
    static const Columns columns = [] {
        SQLite::Database mem(":memory:", SQLite::OPEN_READWRITE);
        mem.exec(sql::TABLE_SCRIPT);
        return table_columns(mem);
    }();
    return columns;
}

// The first of the schema's columns of `table` that `present` lacks: the table itself missing
// gives an empty column name; nothing missing gives nothing.
struct Missing {
    std::string column;
};
std::optional<Missing> first_missing(const Columns& present, const std::string& table) {
    const auto it = present.find(table);
    if (it == present.end()) {
        return Missing{};
    }
    for (const auto& c : schema_columns().at(table)) {
        // A column a later version added is the upgrade's business, not a sign of a foreign file.
        const bool later = std::any_of(
            std::begin(sql::LATER_COLUMNS), std::end(sql::LATER_COLUMNS),
            [&](const sql::LaterColumn& l) { return table == l.table && c == l.column; });
        if (!later && std::find(it->second.begin(), it->second.end(), c) == it->second.end()) {
            return Missing{c};
        }
    }
    return std::nullopt;
}

std::string quoted(const std::string& name) {
    return "«" + name + "»";
}

} // namespace

FileCheck engine_problem(const SQLite::Exception& e, bool readable_read_only) {
    switch (e.getErrorCode()) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return problem(FileProblem::Locked, "otro programa la tiene bloqueada", e.what());
    case SQLITE_NOTADB:
        return problem(FileProblem::NotSqlite, "no es una base de datos SQLite", e.what());
    case SQLITE_CORRUPT:
        return problem(FileProblem::Damaged,
                       std::string("el archivo está dañado (") + e.what() + ")", e.what(),
                       readable_read_only);
    default:
        return problem(FileProblem::Unreadable, std::string("no se puede leer (") + e.what() + ")",
                       e.what(), readable_read_only);
    }
}

FileCheck check_database_file(const std::string& path, std::chrono::milliseconds lock_wait) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (!fs::exists(st)) {
        return problem(FileProblem::Missing, "no existe");
    }
    // Only a regular file is opened: reading a FIFO or a device could block or never end.
    if (!fs::is_regular_file(st)) {
        return problem(FileProblem::NotAFile, fs::is_directory(st) ? "es una carpeta, no un archivo"
                                                                   : "no es un archivo normal");
    }

    std::array<char, 100> header{};
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            const std::string why = std::strerror(errno);
            return problem(FileProblem::Unreadable, "no se puede abrir (" + why + ")", why);
        }
        in.read(header.data(), header.size());
        const std::streamsize got = in.gcount();
        if (got == 0) {
            return problem(FileProblem::NotSqlite, "el archivo está vacío");
        }
        if (got < static_cast<std::streamsize>(header.size()) ||
            std::memcmp(header.data(), "SQLite format 3", 16) != 0) {
            return problem(FileProblem::NotSqlite, got < static_cast<std::streamsize>(header.size())
                                                       ? "el archivo está truncado"
                                                       : "no es una base de datos SQLite");
        }
    }

    // A write cut short (a crash, kill -9) leaves a hot journal that the next connection allowed
    // to write rolls back, as the program's own connections do; a read-only look cannot, so it
    // looks again read-write then.
    for (const int flags : {SQLite::OPEN_READONLY, SQLite::OPEN_READWRITE}) {
        bool model_tables = false;
        try {
            SQLite::Database file(path, flags, static_cast<int>(lock_wait.count()));

            const Columns present = table_columns(file);
            // The model can at least be loaded read-only when its own tables are whole.
            model_tables = true;
            for (const char* t :
                 {"system_orbits", "catalog", "satellites", "features", "moon_orbit"}) {
                model_tables = model_tables && !first_missing(present, t);
            }

            SQLite::Statement check(file, "PRAGMA quick_check");
            std::string verdict;
            while (check.executeStep()) {
                verdict += verdict.empty() ? "" : "; ";
                verdict += check.getColumn(0).getString();
            }
            if (verdict != "ok") {
                if (verdict.size() > 200) {
                    verdict = verdict.substr(0, 200) + "…";
                }
                return problem(FileProblem::Damaged, "el archivo está dañado (" + verdict + ")",
                               verdict, model_tables);
            }

            if (present.count("system_orbits") == 0) {
                return problem(FileProblem::Foreign,
                               "no es una base de datos de Astralda (no tiene la tabla "
                               "«system_orbits»)",
                               "system_orbits");
            }
            for (const auto& entry : schema_columns()) {
                const std::string& table = entry.first;
                const auto missing = first_missing(present, table);
                if (!missing) {
                    continue;
                }
                if (missing->column.empty()) {
                    return problem(FileProblem::Foreign,
                                   "le falta la tabla " + quoted(table) +
                                       " (¿una versión anterior u otro programa?)",
                                   table, model_tables);
                }
                return problem(FileProblem::Foreign,
                               "le falta la columna " + quoted(missing->column) + " de la tabla " +
                                   quoted(table) + " (¿una versión anterior u otro programa?)",
                               table + "." + missing->column, model_tables);
            }

            return {};
        } catch (const SQLite::Exception& e) {
            if (flags == SQLite::OPEN_READONLY &&
                (e.getExtendedErrorCode() & 0xFF) == SQLITE_READONLY) {
                continue;
            }
            return engine_problem(e, model_tables);
        }
    }
    return {};
}

fs::path move_aside(const fs::path& path, const std::string& date, const std::string& label) {
    static const char* const companions[] = {"-journal", "-wal", "-shm"};
    const std::string base = path.string() + "." + label + "-" + date;
    auto taken = [](const std::string& p) { return fs::exists(fs::symlink_status(p)); };
    std::string target;
    for (int n = 1;; ++n) {
        target = n == 1 ? base : base + "-" + std::to_string(n);
        bool free = !taken(target);
        for (const char* c : companions) {
            free = free && !taken(target + c);
        }
        if (free) {
            break;
        }
    }
    fs::rename(path, target);
    // A journal left at the old name would be played back into the new database.
    for (const char* c : companions) {
        const std::string side = path.string() + c;
        if (taken(side)) {
            fs::rename(side, target + c);
        }
    }
    return target;
}

bool is_unfinished_database(const std::string& path) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    if (ec || !fs::is_regular_file(st)) {
        return false;
    }
    if (fs::file_size(path, ec) == 0 && !ec) {
        return true;
    }
    // A journal beside the file means a write was cut short or is under way: not ours to judge.
    if (fs::exists(path + "-journal", ec) || fs::exists(path + "-wal", ec)) {
        return false;
    }
    try {
        SQLite::Database file(path, SQLite::OPEN_READONLY);
        SQLite::Statement tables(file, "SELECT name FROM sqlite_master WHERE type = 'table'");
        std::vector<std::string> names;
        while (tables.executeStep()) {
            names.push_back(tables.getColumn(0).getString());
        }
        for (const std::string& name : names) {
            const bool internal = name.rfind("sqlite_", 0) == 0;
            if (!internal && schema_columns().count(name) == 0) {
                return false;
            }
            // The name is one of the schema's own or the engine's, never outside input; quoted
            // all the same.
            std::string quoted_name = "\"";
            for (const char c : name) {
                quoted_name += c == '"' ? std::string("\"\"") : std::string(1, c);
            }
            quoted_name += '"';
            SQLite::Statement any(file, "SELECT EXISTS(SELECT 1 FROM " + quoted_name + ")");
            if (any.executeStep() && any.getColumn(0).getInt() != 0) {
                return false;
            }
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void set_read_only(bool read_only) {
    read_only_mode = read_only;
}

bool read_only() {
    return read_only_mode;
}

} // namespace db
