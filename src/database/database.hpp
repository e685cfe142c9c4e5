#pragma once
// The database file: where it lives, when it is created or rebuilt, its schema and seed rows.

#include <SQLiteCpp/Database.h>

#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace db {

/// The folder of the running executable.
std::filesystem::path executable_dir();

/// The application root: the folder of the program's own read-only files (`assets`, the prepared
/// catalogue). Installed, the program's folder under the data root ("share/astralda" beside
/// "bin"); run from its build folder, the executable's folder. Tests and tools point it elsewhere.
std::filesystem::path app_root();
void set_app_root(const std::filesystem::path& root);

/// Absolute path of `objects.db` in the user's data folder (db::data_dir). Creates the folder
/// (with any missing parents) when absent.
std::string get_db_path();

/// A new database could not be built for want of space in its folder (the disk or the user's
/// quota is full). what() is the Spanish message shown to the user, naming the folder.
class NoSpaceError : public std::runtime_error {
public:
    explicit NoSpaceError(std::filesystem::path folder);
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

/// Builds a new database at path: the schema and seed rows go to a temporary file in the same
/// folder, which is flushed to the disk and only then renamed to path, so an interruption or a
/// full disk never leaves an unusable file at path (the temporary file is removed on failure).
/// With replace false a file that already stands at path wins and the new one is dropped; returns
/// whether the new file took the name. Throws NoSpaceError when the folder runs out of space, the
/// engine's or the file system's exception on any other failure.
bool create_database(const std::string& path, bool replace = false);

/// The prepared catalogue shipped with the program (stars, constellation figures, asteroids and
/// comets on top of the built-in rows), never written to: "objects.db" in the installed program's
/// folder, "catalogue/objects.db" under the application root of a build. A new database for the
/// user starts as a copy of it.
std::filesystem::path prepared_catalogue_path();

/// Builds a new database at path as create_database does (atomically, never replacing a file
/// there, NoSpaceError on a full folder) as a whole copy of the database at source, which is only
/// read. Returns whether the copy took the name.
bool copy_database(const std::string& source, const std::string& path);

/// What create_prepared_database did.
struct Created {
    /// Whether the new file took the name (see create_database's replace).
    bool placed = false;
    /// Whether it holds the prepared catalogue; false: the built-in rows only, for want of a
    /// readable catalogue.
    bool catalogue = false;
};

/// Builds a new database at path as create_database does (atomically, NoSpaceError on a full
/// folder), as a copy of the prepared catalogue when one can be read, else with the schema and
/// seed rows only.
Created create_prepared_database(const std::string& path, bool replace = false);

/// Rows of the prepared catalogue in a database: stars, constellations with a figure, asteroids
/// and comets.
struct CatalogueCounts {
    long long stars = 0;
    long long constellations = 0;
    long long asteroids = 0;
    long long comets = 0;
};
CatalogueCounts count_catalogue(const std::string& path);

/// When the file at path is what an interrupted creation leaves (db::is_unfinished_database),
/// moves it aside as "<path>.incomplete-<date>" (never deleted) and returns the new name. The date
/// is the caller's text (yyyy-MM-dd); empty means today's local date.
std::optional<std::filesystem::path> set_aside_unfinished(const std::string& path,
                                                          const std::string& date = {});

/// Moves aside what a creation killed before its end left beside path: each file
/// "<path>.new-<8 hex digits>" that no running creation is still building becomes
/// "<that name>.incomplete-<date>" (never deleted). The date is as for set_aside_unfinished.
/// Returns the new names, in order.
std::vector<std::filesystem::path> set_aside_leftovers(const std::string& path,
                                                       const std::string& date = {});

/// What ensure_database did.
struct Ensured {
    /// Where the leftovers of killed creations were moved (set_aside_leftovers).
    std::vector<std::filesystem::path> leftovers;
    /// Where an unfinished file found at the path was moved; empty when there was none.
    std::filesystem::path moved_aside;
    /// Whether a new database was created.
    bool created = false;
    /// Whether the new one is a copy of the prepared catalogue (create_prepared_database).
    bool catalogue = false;
};

/// Moves the leftovers of killed creations aside (set_aside_leftovers), then creates the file (as
/// create_prepared_database) when it does not exist, or when the file there is an unfinished one,
/// moved aside first (set_aside_unfinished). Any other existing file is never touched.
Ensured ensure_database(const std::string& date = {});

/// Creates the file anew with schema and seed rows (as create_database) and puts it in place of
/// the one present, if any. A failure leaves the present file as it was.
void reset_database();

/// Opens (creating when missing) the file at path, builds the 29 tables and 14 indexes and seeds
/// every empty seed table in one transaction. Throws on any failure; a failed seeding leaves the
/// committed schema and none of the seed rows.
void create_schema(const std::string& path);

/// The small-body photometry columns of `catalog` (absolute magnitude H and slope G of an asteroid,
/// total magnitude M1 and slope K1 of a comet), which databases made before them lack.
inline constexpr const char* PHOTOMETRY_COLUMNS[] = {"h_mag", "g_slope", "m1_mag", "k1"};

/// Whether `catalog` of the open database has every photometry column.
bool has_photometry_columns(SQLite::Database& db);

/// Adds to `catalog` the photometry columns it lacks (ALTER TABLE; NULL in every existing row), so
/// that a database made before them can store magnitudes. Nothing when all are there.
void add_photometry_columns(SQLite::Database& db);

/// Adds to the tables of the database `db` the columns a later version introduced
/// (sql::LATER_COLUMNS) that they lack, each as ALTER TABLE ... ADD COLUMN: an older database is
/// upgraded in place, its rows kept (the new columns NULL). Call it inside the write
/// transaction of the table's next write. Throws the engine's error.
void add_later_columns(SQLite::Database& db);

/// Milliseconds every connection waits for a lock held by another connection.
inline constexpr int BUSY_TIMEOUT_MS = 5000;

/// Opens a connection for one short operation: busy time-out set (busy_timeout_ms), so a reader
/// or writer in another window makes it wait instead of failing at once.
SQLite::Database open_database(const std::string& path,
                               int flags = SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
                               int busy_timeout_ms = BUSY_TIMEOUT_MS);

/// Whether the file at path opens as an SQLite database whose schema can be read: opening a file
/// succeeds lazily, whatever it holds.
bool schema_readable(const std::string& path);
/// Reads the schema of the database at path, waiting at most busy_timeout_ms for another
/// connection's lock; throws what the engine reports (see is_busy) when it cannot.
void read_schema(const std::string& path, int busy_timeout_ms);

/// Whether a failure is the engine's SQLITE_BUSY or SQLITE_LOCKED (extended codes included):
/// another connection holds a lock.
bool is_busy(const std::exception& e);

} // namespace db
