#pragma once
// The database file: where it lives, when it is created or rebuilt, its schema and seed rows.

#include <SQLiteCpp/Database.h>

#include <exception>
#include <filesystem>
#include <string>

namespace db {

/// The application root: the folder that holds the program and its `assets`. Defaults to the
/// folder of the running executable; tests and tools point it elsewhere.
std::filesystem::path app_root();
void set_app_root(const std::filesystem::path& root);

/// Absolute path of `data/objects.db` under the application root. Creates `data` (with any
/// missing parents) when absent.
std::string get_db_path();

/// Creates and seeds the file when it does not exist; an existing file is never touched.
void ensure_database();

/// Deletes the file when present and creates it anew with schema and seed rows.
void reset_database();

/// Opens (creating when missing) the file at path, builds the 29 tables and 14 indexes and seeds
/// every empty seed table in one transaction. Throws on any failure; a failed seeding leaves the
/// committed schema and none of the seed rows.
void create_schema(const std::string& path);

/// Opens a connection for one short operation: busy time-out set, so a reader or writer in
/// another window makes it wait instead of failing at once.
SQLite::Database open_database(const std::string& path,
                               int flags = SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);

/// Whether the file at path opens as an SQLite database whose schema can be read: opening a file
/// succeeds lazily, whatever it holds.
bool schema_readable(const std::string& path);

/// Whether a failure is the engine's SQLITE_BUSY or SQLITE_LOCKED (extended codes included):
/// another connection holds a lock.
bool is_busy(const std::exception& e);

/// Milliseconds every connection waits for a lock held by another connection.
inline constexpr int BUSY_TIMEOUT_MS = 5000;

} // namespace db
