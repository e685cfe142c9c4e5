// Whether a file can be read as the program's database: a table of damaged, foreign, older and
// locked files, each with the verdict it must get, and moving a bad file aside without losing it.
#include "database/database.hpp"
#include "database/file_check.hpp"
#include "store/model_file_check.hpp"
#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using db::FileProblem;

namespace {

// Reads the whole file in binary mode, so the before and after contents compare byte for byte and
// the truncation cases cut at exact byte offsets.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The trunc flag makes the new bytes replace the old contents entirely, so writing "" leaves a
// zero-length file, which is the empty-file case.
void write_bytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// OPEN_CREATE lets this build a new file after fs::remove, as in the foreign-file case. The
// connection closes when the function returns, so the change is on disk before the check runs.
void exec(const std::string& path, const std::string& sql) {
    SQLite::Database d(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    d.exec(sql);
}

// One table row: a damage applied to a freshly seeded file, and the verdict the check must give
// for it.
struct Case {
    const char* what;
    std::function<void(const std::string& path)> damage;
    FileProblem expected;
    std::optional<bool> read_only_offered; // none: depends on which pages were hit
    const char* detail;                    // a fragment of the detail, or nullptr
};

} // namespace

TEST(DatabaseFileCheck, TellsEveryKindOfUnusableFile) {
    const Case cases[] = {
        {"the seeded database", [](const std::string&) {}, FileProblem::None, false, nullptr},
        {"no file", [](const std::string& p) { fs::remove(p); }, FileProblem::Missing, false,
         nullptr},
        {"empty file", [](const std::string& p) { write_bytes(p, ""); }, FileProblem::NotSqlite,
         false, nullptr},
        {"truncated inside the header",
         [](const std::string& p) { write_bytes(p, slurp(p).substr(0, 60)); },
         FileProblem::NotSqlite, false, nullptr},
        {"truncated to half its pages",
         [](const std::string& p) {
             // Half the bytes keep the header, so the file still reads as SQLite but has lost
             // later pages. Which pages were lost decides whether read-only use is still offered,
             // so that expectation is left open.
             const std::string all = slurp(p);
             write_bytes(p, all.substr(0, all.size() / 2));
         },
         FileProblem::Damaged, std::nullopt, nullptr},
        {"random bytes",
         [](const std::string& p) {
             // The fixed seed makes the 8192 bytes the same on every run, so a failure can be
             // reproduced.
             std::mt19937 rng(7);
             std::string bytes(8192, '\0');
             for (char& c : bytes) {
                 c = static_cast<char>(rng() & 0xFF);
             }
             write_bytes(p, bytes);
         },
         FileProblem::NotSqlite, false, nullptr},
        {"a text file", [](const std::string& p) { write_bytes(p, std::string(500, 'x')); },
         FileProblem::NotSqlite, false, nullptr},
        {"pages overwritten in the middle",
         [](const std::string& p) {
             std::string all = slurp(p);
             // Fills bytes 12288 up to 24575 with 0xA5 and leaves the header at the start intact.
             // The size bound stops the loop early on a file shorter than that.
             for (std::size_t k = 4096 * 3; k < 4096 * 6 && k < all.size(); ++k) {
                 all[k] = static_cast<char>(0xA5);
             }
             write_bytes(p, all);
         },
         FileProblem::Damaged, std::nullopt, nullptr},
        {"another program's SQLite file",
         [](const std::string& p) {
             // Removing the file first means exec creates a fresh SQLite file holding only the
             // unrelated table. The detail is then expected to name a table the program needs.
             fs::remove(p);
             exec(p, "CREATE TABLE recipes(id INTEGER PRIMARY KEY, title TEXT);"
                     "INSERT INTO recipes(title) VALUES('paella');");
         },
         FileProblem::Foreign, false, "system_orbits"},
        {"an older version without a table",
         [](const std::string& p) { exec(p, "DROP TABLE obs_spectra_points;"); },
         FileProblem::Foreign, true, "obs_spectra_points"},
        {"an older version without a column",
         [](const std::string& p) { exec(p, "ALTER TABLE obs_images DROP COLUMN bmp_path;"); },
         FileProblem::Foreign, true, "obs_images.bmp_path"},
        {"a model table without a column",
         [](const std::string& p) { exec(p, "ALTER TABLE catalog DROP COLUMN M0_deg;"); },
         FileProblem::Foreign, false, "catalog.M0_deg"},
        {"no Earth row",
         [](const std::string& p) { exec(p, "DELETE FROM system_orbits WHERE name = 'Tierra';"); },
         FileProblem::NoEarth, true, "Tierra"},
        {"an Earth row without a semi-major axis",
         [](const std::string& p) {
             exec(p, "UPDATE system_orbits SET a = NULL WHERE name = 'Tierra';");
         },
         FileProblem::NoEarth, true, nullptr},
        {"an Earth row with text for an angle",
         [](const std::string& p) {
             exec(p, "UPDATE system_orbits SET M0_deg = 'cien' WHERE name = 'Tierra';");
         },
         FileProblem::NoEarth, true, nullptr},
        {"a directory",
         [](const std::string& p) {
             fs::remove(p);
             fs::create_directory(p);
         },
         FileProblem::NotAFile, false, nullptr},
        {"a FIFO",
         [](const std::string& p) {
             fs::remove(p);
             // The lambda returns void, so a failed ASSERT ends only this lambda, as gtest fatal
             // assertions do, and the loop goes on to the check.
             ASSERT_EQ(0, mkfifo(p.c_str(), 0600));
         },
         FileProblem::NotAFile, false, nullptr},
    };
    // A new fixture on each pass means no damage carries over into the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::SeededDb fixture;
        const std::string path = fixture.db_path();
        c.damage(path);
        // Only regular files are read. Opening a FIFO for reading would block until a writer
        // appeared, and a directory has no bytes to compare.
        const std::string before = fs::is_regular_file(path) ? slurp(path) : std::string();
        const db::FileCheck check = store::check_model_database(path);
        // The verdict, ok() and an empty reason must all agree: a reason is given exactly when
        // there is a problem.
        EXPECT_EQ(c.expected, check.problem) << check.reason;
        EXPECT_EQ(c.expected == FileProblem::None, check.ok());
        EXPECT_EQ(c.expected == FileProblem::None, check.reason.empty()) << check.reason;
        // An empty optional skips this check, for damage whose read-only verdict depends on the
        // pages hit.
        if (c.read_only_offered) {
            EXPECT_EQ(*c.read_only_offered, check.readable_read_only) << check.reason;
        }
        if (c.detail != nullptr) {
            EXPECT_NE(std::string::npos, check.detail.find(c.detail)) << check.detail;
        }
        // Looking never changes the file.
        if (fs::is_regular_file(path)) {
            EXPECT_EQ(before, slurp(path));
        }
    }
}

TEST(DatabaseFileCheck, AFileLockedByAnotherConnectionIsLockedNotDamaged) {
    testing_support::SeededDb fixture;
    // This connection stays open until the test ends, so its exclusive transaction keeps other
    // connections out until the COMMIT below.
    SQLite::Database writer(fixture.db_path(), SQLite::OPEN_READWRITE);
    writer.exec("BEGIN EXCLUSIVE; INSERT INTO obs_sessions(name) VALUES('escribiendo');");
    // The 50 ms wait makes the check give up quickly on the held lock and report Locked instead of
    // hanging or calling the file damaged.
    const db::FileCheck locked =
        db::check_database_file(fixture.db_path(), std::chrono::milliseconds(50));
    EXPECT_EQ(FileProblem::Locked, locked.problem) << locked.reason;
    writer.exec("COMMIT;");
    // After COMMIT releases the lock, the same file passes with the default wait.
    EXPECT_TRUE(db::check_database_file(fixture.db_path()).ok());
}

TEST(DatabaseFileCheck, MovingAsideKeepsTheFileAndItsJournalAndNeverOverwrites) {
    testing_support::SeededDb fixture;
    const fs::path path = fixture.db_path();
    // The contents are plain text: moving aside does not look at what the file holds.
    write_bytes(path, "damaged one");
    write_bytes(path.string() + "-journal", "its journal");
    // A file moved aside earlier the same day keeps its name.
    const fs::path earlier = path.string() + ".damaged-2026-12-16";
    write_bytes(earlier, "damaged earlier");

    const fs::path aside = db::move_aside(path, "2026-12-16");
    EXPECT_EQ(path.string() + ".damaged-2026-12-16-2", aside.string());
    EXPECT_FALSE(fs::exists(path));
    // The journal moves along with the file. Otherwise it would stay at the old name and be played
    // into the new database made there.
    EXPECT_FALSE(fs::exists(path.string() + "-journal"));
    EXPECT_EQ("damaged one", slurp(aside));
    EXPECT_EQ("its journal", slurp(aside.string() + "-journal"));
    EXPECT_EQ("damaged earlier", slurp(earlier));

    // A new database can then be made at the old name, with no old journal played into it.
    db::create_schema(path.string());
    EXPECT_TRUE(db::check_database_file(path.string()).ok());
}

TEST(DatabaseFileCheck, ReadOnlyModeRefusesEveryWrite) {
    testing_support::SeededDb fixture;
    // The read-only flag is shared by every later open_database call. The catch clears it before
    // rethrowing, so a failure here cannot leave later tests read-only.
    db::set_read_only(true);
    try {
        SQLite::Database d = db::open_database(fixture.db_path());
        // 9 is the seeded row count of system_orbits; reads still work in this mode.
        EXPECT_EQ(9, d.execAndGet("SELECT COUNT(*) FROM system_orbits").getInt());
        EXPECT_THROW(d.exec("INSERT INTO obs_sessions(name) VALUES('x')"), SQLite::Exception);
    } catch (...) {
        db::set_read_only(false);
        throw;
    }
    db::set_read_only(false);
    SQLite::Database d = db::open_database(fixture.db_path());
    // Zero rows show that the refused insert left nothing behind.
    EXPECT_EQ(0, d.execAndGet("SELECT COUNT(*) FROM obs_sessions").getInt());
}

// A write cut short leaves a hot journal beside the file: that is no damage, the engine rolls it
// back on the next look and the file is the program's database as it was before the write.
TEST(DatabaseFileCheck, AHotJournalFromAnInterruptedWriteIsRolledBackNotReported) {
    testing_support::SeededDb fixture;
    const fs::path crashed = fixture.path() / "crashed";
    fs::create_directories(crashed);
    const fs::path copy = crashed / "objects.db";
    {
        SQLite::Database writer(fixture.db_path(), SQLite::OPEN_READWRITE);
        // A tiny page cache makes the uncommitted pages spill into the file itself.
        writer.exec("PRAGMA cache_size = 1; BEGIN; DELETE FROM belt_seeds; "
                    "DELETE FROM system_orbits;");
        // Without a journal file beside the database there would be no hot journal to copy, so the
        // test stops here.
        ASSERT_TRUE(fs::exists(fixture.db_path() + "-journal"));
        // The files as a power cut would leave them, mid-transaction.
        fs::copy_file(fixture.db_path(), copy);
        fs::copy_file(fixture.db_path() + "-journal", copy.string() + "-journal");
        // Rolling back restores the fixture's own file; only the copy keeps the half-done state.
        writer.exec("ROLLBACK");
    }
    const db::FileCheck check = db::check_database_file(copy.string());
    EXPECT_TRUE(check.ok()) << check.reason;
    SQLite::Database d(copy.string(), SQLite::OPEN_READONLY);
    // Counts equal to the seeded 9 and 3300 show the copied deletes were undone rather than kept.
    EXPECT_EQ(9, d.execAndGet("SELECT COUNT(*) FROM system_orbits").getInt());
    EXPECT_EQ(3300, d.execAndGet("SELECT COUNT(*) FROM belt_seeds").getInt());
}
