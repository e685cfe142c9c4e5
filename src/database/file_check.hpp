#pragma once
// Whether a file can be read as the program's database, and what to do with one that cannot.

#include <chrono>
#include <filesystem>
#include <string>

namespace SQLite {
class Exception;
}

namespace db {

/// What stands in the way of reading a file as the program's database.
enum class FileProblem {
    None,       ///< the program's database: it may be used as it is
    Missing,    ///< nothing at the path: a new database may be created there
    NotAFile,   ///< a directory, a FIFO, a device or another special file
    Unreadable, ///< the file exists but cannot be opened (permissions, I/O error)
    NotSqlite,  ///< empty, truncated or not an SQLite 3 file at all
    Damaged,    ///< an SQLite file whose pages fail the engine's integrity check
    Foreign,    ///< a sound SQLite file of another program or an older version: tables or
                ///< columns are missing
    NoEarth,    ///< the program's tables, but no usable orbit of "Tierra" to compute from
    Locked,     ///< another program holds the file's lock
};

struct FileCheck {
    FileProblem problem = FileProblem::None;
    /// One line in Spanish saying what is wrong; empty when nothing is.
    std::string reason;
    /// The name of the missing table or column, or the engine's own message, when there is one.
    std::string detail;
    /// The tables can still be read, so the file may be opened read-only instead of replaced.
    bool readable_read_only = false;

    bool ok() const { return problem == FileProblem::None; }
};

/// Checks the file at path without changing it: an SQLite 3 header, the engine's quick integrity
/// check and every table and column of the schema. Whether the model can be computed from it (the
/// NoEarth problem) is the model store's check, store::check_model_database. A lock held by another
/// connection for longer than lock_wait counts as Locked.
FileCheck
check_database_file(const std::string& path,
                    std::chrono::milliseconds lock_wait = std::chrono::milliseconds(1000));

/// The problem an engine error while reading the file stands for: Locked, NotSqlite, Damaged or
/// Unreadable; `readable_read_only` as the FileCheck field, for the last two.
FileCheck engine_problem(const SQLite::Exception& e, bool readable_read_only);

/// Moves the file at path (with any journal or WAL files beside it) aside to
/// "<path>.<label>-<date>", adding "-2", "-3"... when that name is taken; never deletes or
/// overwrites anything. Returns the new path. Throws std::filesystem::filesystem_error on failure.
std::filesystem::path move_aside(const std::filesystem::path& path, const std::string& date,
                                 const std::string& label = "damaged");

/// Whether the file at path is what an interrupted creation of the database leaves behind, and
/// holds nothing of the user's: a file of 0 bytes, or an SQLite database whose tables are all
/// among the program's own (some or all of them) and hold no row at all (the schema written, the
/// seed rows not). Anything else, a missing file or one that cannot be read included, is not.
bool is_unfinished_database(const std::string& path);

/// While set, every connection opened through open_database (and the grids' named connections) is
/// read-only, whatever flags its caller asks for: the user chose to look at a file that cannot be
/// trusted without changing it.
void set_read_only(bool read_only);
bool read_only();

} // namespace db
