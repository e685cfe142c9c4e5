#include "database/database.hpp"
#include "database/file_check.hpp"
#include "database/schema_sql.hpp"
#include "simulation/belt.hpp"
#include "store/model_file_check.hpp"
#include "support/small_disk.hpp"
#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using testing_support::SeededDb;
using testing_support::TempAppRoot;

namespace {

long long count(SQLite::Database& db, const std::string& table) {
    return db.execAndGet("SELECT COUNT(*) FROM " + table).getInt64();
}

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

TEST(DatabaseFile, NewFileHasTheSchemaAndTheSeedRows) {
    TempAppRoot root;
    ASSERT_FALSE(std::filesystem::exists(root.path() / "data"));
    db::ensure_database();
    ASSERT_TRUE(std::filesystem::exists(root.db_path()));
    EXPECT_EQ(db::get_db_path(), root.db_path());

    SQLite::Database db(root.db_path());
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE type='table'").getInt(), 29);
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE type='index'").getInt(), 14);
    const std::pair<const char*, long long> expected[] = {
        {"catalog", 0},
        {"moon_orbit", 0},
        {"satellites", 22},
        {"sun_data", 0},
        {"features", 10},
        {"images", 0},
        {"geo_locations", 0},
        {"geo_oceans", 6},
        {"ephemerides", 0},
        {"system_orbits", 9},
        {"belt_seeds", 3300},
        {"horizon_events", 0},
        {"eclipses", 0},
        {"eclipses_global", 0},
        {"seasons", 0},
        {"sun_events", 0},
        {"lunar_phases", 0},
        {"apsis_events", 0},
        {"observer_locations", 10},
        {"observer_current", 1},
        {"obs_categories", 0},
        {"obs_sessions", 0},
        {"obs_objects", 0},
        {"obs_observations", 0},
        {"obs_images", 0},
        {"obs_spectra", 0},
        {"obs_spectra_points", 0},
        {"stars", 37},
        {"constellation_lines", 0},
    };
    for (const auto& [table, n] : expected) {
        EXPECT_EQ(count(db, table), n) << table;
    }
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM belt_seeds WHERE type='main'").getInt(), 2700);
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM belt_seeds WHERE type='kuiper'").getInt(), 600);
    EXPECT_EQ(db.execAndGet("SELECT name||','||lat||','||tz FROM observer_current WHERE id=1")
                  .getString(),
              "Madrid,40.4168,1.0");
}

TEST(DatabaseFile, StatementsAreWrittenExactly) {
    SeededDb fixture;
    SQLite::Database db(fixture.db_path(), SQLite::OPEN_READWRITE);
    EXPECT_EQ(db.execAndGet("SELECT sql FROM sqlite_master WHERE name='catalog'").getString(),
              "CREATE TABLE catalog(id INTEGER PRIMARY KEY, name TEXT, class TEXT, a_au REAL, "
              "e REAL, i_deg REAL, Omega_deg REAL, arg_peri_deg REAL, M0_deg REAL, epoch_jd REAL, "
              "h_mag REAL, g_slope REAL, m1_mag REAL, k1 REAL)");
    EXPECT_EQ(
        db.execAndGet("SELECT sql FROM sqlite_master WHERE name='idx_geo_latlon'").getString(),
        "CREATE INDEX idx_geo_latlon ON geo_locations(lat,lon)");
    // rowid of obs_objects is its id.
    db.exec("INSERT INTO obs_objects(object_name) VALUES('M31')");
    EXPECT_EQ(db.execAndGet("SELECT rowid = id FROM obs_objects").getInt(), 1);
}

TEST(DatabaseFile, SeedRowsKeepTheirQuirks) {
    SeededDb fixture;
    SQLite::Database db(fixture.db_path());
    // Two stars share HIP 27989, and two carry HR 5267 at the same place.
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM stars WHERE hip_id=27989").getInt(), 2);
    EXPECT_EQ(db.execAndGet("SELECT group_concat(id) FROM stars WHERE name LIKE '%(HR 5267)' "
                            "AND ra_hours=14.06 AND dec_deg=-60.37")
                  .getString(),
              "11,18");
    // The empty-text cells of features are texts of length 0, not NULL.
    SQLite::Statement q(db, "SELECT name, typeof(atmosphere), length(atmosphere) FROM features "
                            "WHERE atmosphere = '' ORDER BY name");
    std::vector<std::string> names;
    while (q.executeStep()) {
        names.push_back(q.getColumn(0).getString());
        EXPECT_EQ(q.getColumn(1).getString(), "text");
        EXPECT_EQ(q.getColumn(2).getInt(), 0);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Ceres", "Mercurio"}));
    // The oceans' whole numbers are stored as reals.
    EXPECT_EQ(db.execAndGet("SELECT typeof(min_lat) FROM geo_oceans WHERE id=1").getString(),
              "real");
    // The Earth's row gives the argument of perihelion and the mean anomaly in the columns of
    // those names, as every other row does.
    EXPECT_EQ(
        db.execAndGet("SELECT arg_peri_deg FROM system_orbits WHERE name='Tierra'").getDouble(),
        114.20783);
    EXPECT_EQ(db.execAndGet("SELECT M0_deg FROM system_orbits WHERE name='Tierra'").getDouble(),
              357.51716);
    EXPECT_EQ(db.execAndGet("SELECT M0_deg FROM satellites WHERE name='Luna'").getDouble(), 135.27);
    EXPECT_EQ(db.execAndGet("SELECT period_days FROM satellites WHERE name='Triton'").getDouble(),
              -5.876);
    EXPECT_TRUE(db.execAndGet("SELECT mass_kg FROM satellites WHERE name='Io'").isNull());
}

TEST(DatabaseFile, StoredBeltRowsEqualTheGeneratedOnes) {
    SeededDb fixture;
    SQLite::Database db(fixture.db_path());
    SQLite::Statement q(db, "SELECT type, a, e, n, theta0 FROM belt_seeds WHERE rowid IN (1, 3300) "
                            "ORDER BY rowid");
    const auto rows = sim::generate_belt_seeds();
    for (std::size_t k : {0U, 3299U}) {
        ASSERT_TRUE(q.executeStep());
        EXPECT_EQ(q.getColumn(0).getString(), rows[k].type);
        EXPECT_EQ(q.getColumn(1).getDouble(), rows[k].a);
        EXPECT_EQ(q.getColumn(4).getDouble(), rows[k].theta0);
    }
}

TEST(DatabaseFile, SeedingSkipsTablesThatHoldRowsAndCopiesPlanetsIntoAnEmptyCatalog) {
    TempAppRoot root;
    const std::string path = db::get_db_path();
    {
        SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("CREATE TABLE system_orbits(id INTEGER PRIMARY KEY, name TEXT, a REAL, e REAL, "
                "i_deg REAL, Omega_deg REAL, arg_peri_deg REAL, M0_deg REAL, epoch_jd REAL, "
                "precession_deg_per_century REAL)");
        db.exec("INSERT INTO system_orbits(name,a,e,i_deg,Omega_deg,arg_peri_deg,M0_deg,epoch_jd) "
                "VALUES('Vulcano',0.2,0.1,1,2,3,4,2451545.0)");
        db.exec("CREATE TABLE observer_locations(id INTEGER PRIMARY KEY, name TEXT, country TEXT, "
                "lat REAL, lon REAL, tz REAL)");
        db.exec("INSERT INTO observer_locations(name) VALUES('Casa')");
    }
    db::create_schema(path);
    SQLite::Database db(path);
    EXPECT_EQ(count(db, "system_orbits"), 1);
    EXPECT_EQ(count(db, "catalog"), 1);
    EXPECT_EQ(
        db.execAndGet("SELECT name||'|'||class||'|'||a_au||'|'||M0_deg FROM catalog").getString(),
        "Vulcano|planet|0.2|4.0");
    EXPECT_EQ(count(db, "observer_locations"), 1);
    EXPECT_EQ(count(db, "observer_current"), 0); // written only with the location rows
    EXPECT_EQ(count(db, "satellites"), 22);
    EXPECT_EQ(count(db, "stars"), 37);
}

TEST(DatabaseFile, EnsureLeavesAnExistingFileAloneAndResetRebuildsIt) {
    TempAppRoot root;
    const std::string path = db::get_db_path();
    { std::ofstream(path) << "no es una base de datos"; } // someone's file, not an unfinished one
    EXPECT_FALSE(db::ensure_database().created);
    EXPECT_EQ(slurp(path), "no es una base de datos");

    db::reset_database();
    {
        SQLite::Database db(path, SQLite::OPEN_READWRITE);
        EXPECT_EQ(count(db, "stars"), 37);
        db.exec("INSERT INTO obs_sessions(name) VALUES('noche')");
        db.exec("DELETE FROM stars");
    }
    db::ensure_database();
    {
        SQLite::Database db(path);
        EXPECT_EQ(count(db, "obs_sessions"), 1);
        EXPECT_EQ(count(db, "stars"), 0);
    }
    db::reset_database();
    SQLite::Database db(path);
    EXPECT_EQ(count(db, "obs_sessions"), 0);
    EXPECT_EQ(count(db, "stars"), 37);
}

TEST(DatabaseFile, FailedSeedingLeavesNoSeedRows) {
    TempAppRoot root;
    const std::string path = db::get_db_path();
    {
        // A stars table of the wrong shape makes the last seed step fail.
        SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("CREATE TABLE stars(id INTEGER PRIMARY KEY, magnitude REAL)");
    }
    EXPECT_THROW(db::create_schema(path), SQLite::Exception);
    SQLite::Database db(path);
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE type='table'").getInt(), 29);
    EXPECT_EQ(count(db, "satellites"), 0);
    EXPECT_EQ(count(db, "belt_seeds"), 0);
    EXPECT_EQ(count(db, "observer_locations"), 0);
}

// What an interrupted creation leaves (nothing, or the schema without its rows) is told apart from
// every file that holds something, or that is not the program's.
TEST(DatabaseFile, UnfinishedFilesAreTheEmptyOnesAndTheSchemaWithoutRows) {
    SeededDb fixture;
    const std::filesystem::path dir = fixture.path();
    auto sqlite = [&dir](const char* name, const std::string& script) {
        SQLite::Database d((dir / name).string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        d.exec(script);
    };
    auto seeded = [&](const char* name, const char* script) {
        std::filesystem::copy_file(fixture.db_path(), dir / name);
        sqlite(name, script);
    };
    const std::string schema = std::string(db::sql::TABLE_SCRIPT) + db::sql::INDEX_SCRIPT;
    std::ofstream(dir / "vacio.db").flush();
    sqlite("solo_esquema.db", schema);
    sqlite("medio_esquema.db", schema + "DROP TABLE stars; DROP TABLE obs_spectra_points;");
    sqlite("sin_tablas.db", "PRAGMA user_version = 7");
    sqlite("con_sesion.db", schema + "INSERT INTO obs_sessions(name) VALUES('noche');");
    sqlite("ajena_vacia.db", schema + "CREATE TABLE notas(texto TEXT);");
    sqlite("con_diario.db", schema);
    std::ofstream(dir / "con_diario.db-journal") << "x";
    seeded("sin_tierra.db", "DELETE FROM system_orbits WHERE name = 'Tierra'");
    seeded("sin_semillas.db", "DELETE FROM system_orbits; DELETE FROM satellites; "
                              "DELETE FROM belt_seeds; DELETE FROM stars;");
    std::ofstream(dir / "texto.db") << "hola";
    std::filesystem::create_directory(dir / "carpeta.db");

    const std::pair<const char*, bool> cases[] = {
        {"vacio.db", true},         {"solo_esquema.db", true},  {"medio_esquema.db", true},
        {"sin_tablas.db", true},    {"con_sesion.db", false},   // the user's row
        {"ajena_vacia.db", false},                              // a table that is not the program's
        {"con_diario.db", false},                               // a write under way or cut short
        {"sin_tierra.db", false},   {"sin_semillas.db", false}, // still holds rows
        {"texto.db", false},        {"carpeta.db", false},      {"no_existe.db", false},
        {"data/objects.db", false},
    };
    for (const auto& [name, unfinished] : cases) {
        EXPECT_EQ(db::is_unfinished_database((dir / name).string()), unfinished) << name;
    }
}

TEST(DatabaseFile, AnUnfinishedFileIsMovedAsideAndReplaced) {
    const std::string schema = std::string(db::sql::TABLE_SCRIPT) + db::sql::INDEX_SCRIPT;
    for (const bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "0 bytes" : "schema only");
        TempAppRoot root;
        const std::string path = db::get_db_path();
        if (empty) {
            std::ofstream(path).flush();
        } else {
            SQLite::Database(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE).exec(schema);
        }
        const std::string before = slurp(path);

        const db::Ensured done = db::ensure_database("2026-12-16");
        EXPECT_TRUE(done.created);
        EXPECT_EQ(done.moved_aside.string(), path + ".incomplete-2026-12-16");
        EXPECT_EQ(slurp(done.moved_aside), before); // kept byte for byte
        EXPECT_TRUE(store::check_model_database(path).ok());

        // The new file is complete: a later start leaves it alone.
        const db::Ensured again = db::ensure_database("2026-12-17");
        EXPECT_FALSE(again.created);
        EXPECT_TRUE(again.moved_aside.empty());
    }
}

// A new database for the user starts as a copy of the prepared catalogue beside the program; a
// missing or damaged catalogue still leaves the built-in rows, never a broken file.
TEST(DatabaseFile, ANewDatabaseIsACopyOfThePreparedCatalogueWhenOneCanBeRead) {
    struct Case {
        const char* what;
        const char* catalogue; // "": none; "good": a sound one; anything else: its bytes
        bool copied;
    } cases[] = {
        {"no catalogue", "", false},
        {"a sound catalogue", "good", true},
        {"a damaged catalogue", "SQLite format 3\0 but nothing after", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempAppRoot root;
        const std::filesystem::path catalogue = db::prepared_catalogue_path();
        EXPECT_EQ(catalogue, root.path() / "catalogue" / "objects.db");
        std::filesystem::create_directories(catalogue.parent_path());
        long long stars = 0;
        if (std::string(c.catalogue) == "good") {
            // The built-in rows and one star more: the copy has it, a seeded file does not.
            ASSERT_TRUE(db::create_database(catalogue.string()));
            SQLite::Database cat(catalogue.string(), SQLite::OPEN_READWRITE);
            cat.exec("INSERT INTO stars(hip_id, name, ra_hours, dec_deg, magnitude) "
                     "VALUES(999999, 'Prueba', 1, 2, 3)");
            stars = count(cat, "stars");
        } else if (*c.catalogue != 0) {
            std::ofstream(catalogue, std::ios::binary) << c.catalogue;
        }
        const std::string before = slurp(catalogue);

        const std::string path = db::get_db_path();
        const db::Ensured done = db::ensure_database();
        EXPECT_TRUE(done.created);
        EXPECT_EQ(done.catalogue, c.copied);
        EXPECT_TRUE(store::check_model_database(path).ok());
        SQLite::Database made(path);
        if (c.copied) {
            EXPECT_EQ(count(made, "stars"), stars);
            EXPECT_EQ(db::count_catalogue(path).stars, stars);
        } else {
            EXPECT_EQ(count(made, "stars WHERE hip_id = 999999"), 0);
        }
        // The catalogue is only read; nothing but the new file is left in the data folder.
        EXPECT_EQ(slurp(catalogue), before);
        int files = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(root.path() / "data")) {
            ++files;
        }
        EXPECT_EQ(files, 1);
    }
}

// A creation killed before its rename leaves its temporary "objects.db.new-<8 hex>" file: the next
// start moves it aside (never deletes it), but not one another running creation is still building,
// nor any other file.
TEST(DatabaseFile, TheTemporaryFileOfAKilledCreationIsMovedAside) {
    TempAppRoot root;
    const std::string path = db::get_db_path();
    const std::filesystem::path data = root.path() / "data";
    auto put = [](const std::filesystem::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    };
    put(data / "objects.db.new-0badf00d", "a half-built database");
    put(data / "objects.db.new-0badf00d-journal", "its journal");
    put(data / "objects.db.new-1234abcd", "");
    // Not a creation's name: left alone.
    put(data / "objects.db.new-notes", "a file of the user's");
    put(data / "other.db.new-0badf00d", "another program's");
    // Still being built by a live process: it holds the file's advisory lock.
    put(data / "objects.db.new-feedbeef", "being built");
    const int held = ::open((data / "objects.db.new-feedbeef").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    const db::Ensured done = db::ensure_database("2026-12-16");
    ::close(held);
    EXPECT_TRUE(done.created);
    EXPECT_TRUE(store::check_model_database(path).ok());
    const std::string moved = (data / "objects.db.new-0badf00d.incomplete-2026-12-16").string();
    EXPECT_EQ(done.leftovers, (std::vector<std::filesystem::path>{
                                  moved, data / "objects.db.new-1234abcd.incomplete-2026-12-16"}));
    EXPECT_EQ(slurp(moved), "a half-built database"); // kept byte for byte, journal beside it
    EXPECT_EQ(slurp(moved + "-journal"), "its journal");
    for (const char* kept :
         {"objects.db.new-notes", "other.db.new-0badf00d", "objects.db.new-feedbeef"}) {
        EXPECT_TRUE(std::filesystem::exists(data / kept)) << kept;
    }
    EXPECT_FALSE(std::filesystem::exists(data / "objects.db.new-0badf00d"));

    // Once its builder is gone, the next start moves that one aside too; nothing else is left.
    EXPECT_EQ(db::set_aside_leftovers(path, "2026-12-17"),
              (std::vector<std::filesystem::path>{
                  data / "objects.db.new-feedbeef.incomplete-2026-12-17"}));
    EXPECT_TRUE(db::set_aside_leftovers(path, "2026-12-17").empty());
}

// A first start on a disk that really runs out of space (a small tmpfs on the data folder) says
// so, naming the folder, and leaves no unusable file behind; once space is freed the next start
// creates the database.
TEST(DatabaseFile, AFullDiskLeavesNoFileAndSaysSoNamingTheFolder) {
    TempAppRoot root;
    const std::filesystem::path folder = root.path() / "data";
    testing_support::SmallDisk disk(folder, 200); // the seeded file takes about 400 KiB
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.skip_reason();
    }
    const std::string path = db::get_db_path();
    std::ofstream(path).flush(); // what an earlier start cut short left

    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        try {
            db::ensure_database("2026-12-16");
            ADD_FAILURE() << "a database was created on a full disk";
        } catch (const db::NoSpaceError& e) {
            EXPECT_EQ(e.folder(), folder);
            EXPECT_EQ(std::string(e.what()),
                      "No queda espacio en el disco para crear la base de datos en " +
                          folder.string());
        }
        EXPECT_EQ(disk.listing(), "objects.db.incomplete-2026-12-16");
    }

    ASSERT_TRUE(disk.resize(1024));
    EXPECT_TRUE(db::ensure_database("2026-12-16").created);
    EXPECT_TRUE(store::check_model_database(path).ok());
    EXPECT_EQ(disk.listing(), "objects.db objects.db.incomplete-2026-12-16");

    // No room for a second copy: a reset fails the same way and keeps the present file.
    SQLite::Database(path, SQLite::OPEN_READWRITE)
        .exec("INSERT INTO obs_sessions(name) VALUES('a')");
    const std::string before = slurp(path);
    ASSERT_TRUE(disk.resize(600));
    EXPECT_THROW(db::reset_database(), db::NoSpaceError);
    EXPECT_EQ(slurp(path), before);
    EXPECT_EQ(disk.listing(), "objects.db objects.db.incomplete-2026-12-16");
}
