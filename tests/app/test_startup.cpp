// Start-up: the reset switch, the icon lookup, and the program itself resetting (or keeping) its
// database before the window opens.
#include "app/startup.hpp"
#include "common/clock.hpp"
#include "database/data_folder.hpp"
#include "database/database.hpp"
#include "database/file_check.hpp"
#include "support/scripted_prompts.hpp"
#include "support/small_disk.hpp"
#include "support/temp_root.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <sstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TEST(Startup, ResetSwitchIsExactMembershipAfterTheProgramName) {
    struct Case {
        std::vector<std::string> args;
        bool reset;
    } cases[] = {
        {{"astralda"}, false},
        {{"astralda", "--reset-db"}, true},
        {{"astralda", "-platform", "offscreen", "--reset-db"}, true},
        {{"astralda", "--reset-db", "--reset-db"}, true},
        {{"astralda", "--reset-db=1"}, false},
        {{"astralda", "--RESET-DB"}, false},
        {{"--reset-db"}, false}, // the program's own name is not an argument
    };
    for (const auto& c : cases) {
        EXPECT_EQ(startup::wants_reset(c.args), c.reset) << testing::PrintToString(c.args);
    }
}

TEST(Startup, IconIsTheFirstExistingOfIcoPngSvg) {
    testing_support::TempAppRoot root;
    const fs::path assets = root.path() / "assets";
    fs::create_directories(assets);
    auto touch = [&](const char* name) { std::ofstream(assets / name) << "x"; };
    EXPECT_TRUE(startup::find_icon(root.path()).isEmpty());
    touch("icon_32.png"); // the sized files are never consulted
    EXPECT_TRUE(startup::find_icon(root.path()).isEmpty());
    touch("icon.svg");
    EXPECT_TRUE(startup::find_icon(root.path()).endsWith("assets/icon.svg"));
    touch("icon.png");
    EXPECT_TRUE(startup::find_icon(root.path()).endsWith("assets/icon.png"));
    touch("icon.ico");
    EXPECT_TRUE(startup::find_icon(root.path()).endsWith("assets/icon.ico"));
    EXPECT_EQ(startup::resource_path({"assets", "icon.ico"}),
              QString::fromStdString((root.path() / "assets" / "icon.ico").string()));
}

TEST(Startup, ShippedIconsAreRealImages) {
    const fs::path assets =
        fs::path(QCoreApplication::applicationDirPath().toStdString()).parent_path() / "assets";
    for (const char* name : {"icon.ico", "icon.png", "icon.svg", "icon_16.png", "icon_256.png"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::is_regular_file(assets / name));
        EXPECT_GT(fs::file_size(assets / name), 100u);
    }
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Before the main window opens, a file that is not the program's database is named with its
// reason and the user chooses: read-only when its tables can be read, moved aside (never deleted)
// for a new one, or leave. Nothing ever runs on it silently.
TEST(StartupDatabase, AnUnusableFileIsReportedAndHandledAsTheUserChooses) {
    using startup::DatabaseChoice;
    const QString read_only = "Abrir en solo lectura";
    const QString move = "Apartarla y crear una nueva";
    const QString quit = "Salir";
    struct Case {
        const char* what;
        std::function<void(const std::string&)> damage;
        QString answer; // empty: the box is closed without a choice
        QStringList offered;
        DatabaseChoice result;
        const char* reason;
    };
    auto truncate = [](const std::string& p) {
        const std::string all = slurp(p);
        std::ofstream(p, std::ios::binary | std::ios::trunc) << all.substr(0, 50);
    };
    auto drop_table = [](const std::string& p) {
        SQLite::Database d(p, SQLite::OPEN_READWRITE);
        d.exec("DROP TABLE obs_spectra");
    };
    const Case cases[] = {
        {"truncated, moved aside", truncate, move, {move, quit}, DatabaseChoice::Use, "truncado"},
        {"truncated, leave", truncate, quit, {move, quit}, DatabaseChoice::Quit, "truncado"},
        {"truncated, box closed", truncate, "", {move, quit}, DatabaseChoice::Quit, "truncado"},
        {"an older version, read-only",
         drop_table,
         read_only,
         {read_only, move, quit},
         DatabaseChoice::ReadOnly,
         "obs_spectra"},
        {"an older version, moved aside",
         drop_table,
         move,
         {read_only, move, quit},
         DatabaseChoice::Use,
         "obs_spectra"},
    };
    set_fixed_now(QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::SeededDb root;
        testing_support::ScriptedPrompts prompts;
        const std::string path = root.db_path();
        c.damage(path);
        const std::string before = slurp(path);
        if (!c.answer.isEmpty()) {
            prompts.choices.push_back(c.answer);
        }

        EXPECT_EQ(c.result, startup::prepare_database());
        ASSERT_GE(prompts.shown.size(), 1u);
        const auto& box = prompts.shown.front();
        EXPECT_EQ("choose", box.kind);
        EXPECT_EQ("Error BD", box.title);
        EXPECT_TRUE(box.text.contains(QString::fromStdString(path))) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(c.reason)) << box.text.toStdString();
        EXPECT_EQ(c.offered, box.choice_buttons);

        const std::string aside =
            path + ".damaged-" + now_local().toString("yyyy-MM-dd").toStdString();
        EXPECT_EQ(c.result == DatabaseChoice::ReadOnly, db::read_only());
        if (c.answer == move) {
            // Kept byte for byte under the new name; a sound new database in its place.
            EXPECT_EQ(before, slurp(aside));
            EXPECT_TRUE(db::check_database_file(path).ok());
            ASSERT_EQ(2u, prompts.shown.size());
            EXPECT_TRUE(prompts.shown[1].text.contains(QString::fromStdString(aside)));
        } else {
            EXPECT_EQ(before, slurp(path));
            EXPECT_FALSE(fs::exists(aside));
            EXPECT_EQ(1u, prompts.shown.size());
        }
        db::set_read_only(false);
    }
    set_fixed_now(QDateTime());
}

// "Apartarla y crear una nueva" gives the prepared catalogue the program ships with (the same file
// a first start gets), and says what it holds; without a readable catalogue it says that the new
// database has the built-in rows only.
TEST(StartupDatabase, ANewDatabaseAfterADamagedOneHoldsTheShippedCatalogue) {
    set_fixed_now(QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC));
    const db::CatalogueCounts shipped = db::count_catalogue(ASTRALDA_PREPARED_CATALOGUE);
    // The catalogue's sources: every constellation's figure, thousands of stars, the small bodies.
    ASSERT_EQ(shipped.constellations, 88);
    ASSERT_GT(shipped.stars, 8000);
    ASSERT_GT(shipped.asteroids, 200);
    ASSERT_GT(shipped.comets, 50);
    for (const bool with_catalogue : {true, false}) {
        SCOPED_TRACE(with_catalogue ? "catalogue beside the program" : "no catalogue");
        testing_support::SeededDb root;
        testing_support::ScriptedPrompts prompts;
        if (with_catalogue) {
            fs::create_directories(root.path() / "catalogue");
            fs::copy_file(ASTRALDA_PREPARED_CATALOGUE, db::prepared_catalogue_path());
        }
        const std::string path = root.db_path();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << "no es una base de datos";
        prompts.choices.push_back("Apartarla y crear una nueva");

        EXPECT_EQ(startup::DatabaseChoice::Use, startup::prepare_database());
        EXPECT_TRUE(db::check_database_file(path).ok());
        const db::CatalogueCounts made = db::count_catalogue(path);
        ASSERT_EQ(2u, prompts.shown.size());
        const QString text = prompts.shown[1].text;
        if (with_catalogue) {
            EXPECT_EQ(made.stars, shipped.stars);
            EXPECT_EQ(made.constellations, shipped.constellations);
            EXPECT_EQ(made.asteroids, shipped.asteroids);
            EXPECT_EQ(made.comets, shipped.comets);
            EXPECT_TRUE(text.contains(QString("con el catálogo del programa: %1 estrellas, las "
                                              "figuras de 88 constelaciones, %2 asteroides y %3 "
                                              "cometas")
                                          .arg(shipped.stars)
                                          .arg(shipped.asteroids)
                                          .arg(shipped.comets)))
                << text.toStdString();
        } else {
            EXPECT_EQ(made.constellations, 0);
            EXPECT_EQ(made.asteroids, 0);
            EXPECT_TRUE(text.contains("solo con los datos iniciales")) << text.toStdString();
        }
    }
    set_fixed_now(QDateTime());
}

TEST(Startup, DataDirArgumentTakesTheLastFolderGiven) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> dir;
    } cases[] = {
        {{"astralda"}, std::nullopt},
        {{"astralda", "--data-dir", "/tmp/datos"}, "/tmp/datos"},
        {{"astralda", "--data-dir=mis datos", "--reset-db"}, "mis datos"},
        {{"astralda", "--data-dir", "a", "--data-dir", "b"}, "b"},
        {{"astralda", "--data-dir"}, ""}, // no folder: refused by the program
        {{"astralda", "--data-dirx", "a"}, std::nullopt},
        {{"--data-dir", "a"}, std::nullopt}, // the program's own name is not an argument
    };
    for (const auto& c : cases) {
        EXPECT_EQ(startup::data_dir_argument(c.args), c.dir) << testing::PrintToString(c.args);
    }
}

// A first start with an empty data folder: the database is a copy of the prepared catalogue, the
// picture folder is made, and nothing is asked.
TEST(StartupDataFolder, AFirstStartCopiesThePreparedCatalogueAndMakesThePictureFolder) {
    testing_support::TempAppRoot root;
    testing_support::ScriptedPrompts prompts;
    fs::create_directories(root.path() / "catalogue");
    fs::copy_file(ASTRALDA_PREPARED_CATALOGUE, db::prepared_catalogue_path());
    const fs::path data = root.path() / "nuevo usuario" / "Astralda";
    db::set_data_dir(data);

    EXPECT_EQ(startup::DatabaseChoice::Use,
              startup::prepare_database(nullptr, root.path() / "sin versión anterior"));
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(db::get_db_path(), (data / "objects.db").string());
    EXPECT_EQ(db::count_catalogue(db::get_db_path()).constellations, 88);
    EXPECT_TRUE(fs::is_directory(data / "images"));
}

// An older version kept its database in "data" beside the executable and its pictures in
// "data/images": a first start copies both into the data folder and says where the data now live;
// the originals stay exactly as they were, and a second start copies nothing again.
TEST(StartupDataFolder, AnOlderBuildsDataIsCopiedWithItsPicturesNeverMoved) {
    testing_support::TempAppRoot root;
    testing_support::ScriptedPrompts prompts;
    const fs::path older = root.path() / "build antiguo" / "data";
    fs::create_directories(older / "images" / "observations");
    db::create_schema((older / "objects.db").string());
    {
        SQLite::Database old_db((older / "objects.db").string(), SQLite::OPEN_READWRITE);
        old_db.exec("INSERT INTO obs_sessions(id, name) VALUES(1, 'mi sesión');"
                    "INSERT INTO obs_images(session_id, path) "
                    "VALUES(1, 'data/images/observations/obs_1_1.png')");
    }
    std::ofstream(older / "images" / "observations" / "obs_1_1.png") << "foto de la sesión";
    std::ofstream(older / "images" / "Marte.png") << "foto de Marte";
    const auto bytes = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string old_db_bytes = bytes(older / "objects.db");
    const fs::path data = root.path() / "usuario";
    db::set_data_dir(data);

    EXPECT_EQ(startup::DatabaseChoice::Use, startup::prepare_database(nullptr, older));
    ASSERT_EQ(prompts.shown.size(), 1U);
    EXPECT_EQ(prompts.shown[0].kind, "information");
    const QString text = prompts.shown[0].text;
    EXPECT_TRUE(text.contains("Sus datos están ahora en la carpeta\n" +
                              QString::fromStdString(data.string())))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString((older / "objects.db").string())))
        << text.toStdString();
    EXPECT_TRUE(text.contains("y 2 imágenes")) << text.toStdString();

    {
        SQLite::Database copied(db::get_db_path(), SQLite::OPEN_READONLY);
        EXPECT_EQ(copied.execAndGet("SELECT name FROM obs_sessions").getString(), "mi sesión");
    }
    // The stored path of the older version finds the copied picture, whatever the working folder.
    fs::current_path(root.path() / "build antiguo");
    EXPECT_EQ(db::picture_file("data/images/observations/obs_1_1.png"),
              data / "images" / "observations" / "obs_1_1.png");
    EXPECT_EQ(bytes(data / "images" / "observations" / "obs_1_1.png"), "foto de la sesión");
    EXPECT_EQ(bytes(data / "images" / "Marte.png"), "foto de Marte");
    // The originals are where they were, unchanged.
    EXPECT_EQ(bytes(older / "objects.db"), old_db_bytes);
    EXPECT_EQ(bytes(older / "images" / "observations" / "obs_1_1.png"), "foto de la sesión");
    EXPECT_EQ(bytes(older / "images" / "Marte.png"), "foto de Marte");

    prompts.clear();
    EXPECT_EQ(startup::DatabaseChoice::Use, startup::prepare_database(nullptr, older));
    EXPECT_TRUE(prompts.shown.empty());
}

// A data folder that cannot be made or written is said with its name and how to choose another,
// and the program leaves without creating anything.
TEST(StartupDataFolder, AnUnusableDataFolderIsSaidAndTheProgramLeaves) {
    testing_support::TempAppRoot root;
    std::ofstream(root.path() / "un archivo") << "x";
    const fs::path read_only = root.path() / "solo lectura";
    fs::create_directories(read_only / "images");
    fs::permissions(read_only, fs::perms::owner_read | fs::perms::owner_exec);
    struct Case {
        const char* what;
        fs::path dir;
        bool needs_permissions; // an administrator writes whatever the permissions say
    } cases[] = {
        {"below a file", root.path() / "un archivo" / "datos", false},
        {"read-only folder", read_only, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_permissions && ::geteuid() == 0) {
            continue;
        }
        testing_support::ScriptedPrompts prompts;
        db::set_data_dir(c.dir);
        EXPECT_EQ(startup::DatabaseChoice::Quit, startup::prepare_database(nullptr, root.path()));
        ASSERT_EQ(prompts.shown.size(), 1U);
        EXPECT_EQ(prompts.shown[0].kind, "critical");
        const QString text = prompts.shown[0].text;
        EXPECT_TRUE(text.startsWith("No se puede usar la carpeta de datos " +
                                    QString::fromStdString(c.dir.string()) + ": "))
            << text.toStdString();
        EXPECT_TRUE(text.contains("--data-dir")) << text.toStdString();
        EXPECT_FALSE(fs::exists(c.dir / "objects.db"));
    }
    fs::permissions(read_only, fs::perms::owner_all);
}

TEST(StartupDatabase, ASoundOrMissingFileAsksNothing) {
    testing_support::ScriptedPrompts prompts;
    testing_support::TempAppRoot root;
    EXPECT_EQ(startup::DatabaseChoice::Use, startup::prepare_database());
    db::ensure_database();
    EXPECT_EQ(startup::DatabaseChoice::Use, startup::prepare_database());
    EXPECT_TRUE(prompts.shown.empty());
}

// What an interrupted first start left (nothing, or the schema without its rows) holds nothing of
// the user's: it is moved aside without asking, said in a box, and a new database takes its place.
TEST(StartupDatabase, AnUnfinishedFileIsMovedAsideWithAMessageAndReplaced) {
    set_fixed_now(QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC));
    testing_support::TempAppRoot root;
    testing_support::ScriptedPrompts prompts;
    const std::string path = root.db_path();
    db::get_db_path(); // creates the data folder
    std::ofstream(path).flush();

    EXPECT_EQ(startup::DatabaseChoice::Use, startup::prepare_database());
    const std::string aside =
        path + ".incomplete-" + now_local().toString("yyyy-MM-dd").toStdString();
    ASSERT_EQ(1u, prompts.shown.size());
    EXPECT_EQ("information", prompts.shown[0].kind);
    EXPECT_TRUE(prompts.shown[0].text.contains(QString::fromStdString(aside)))
        << prompts.shown[0].text.toStdString();
    EXPECT_TRUE(fs::exists(aside));
    EXPECT_EQ(0u, fs::file_size(aside));
    EXPECT_TRUE(db::check_database_file(path).ok());
    set_fixed_now(QDateTime());
}

// The look begun while Qt starts is the first one taken, unless the file was set aside since: an
// unfinished file, looked at early, is still replaced without asking, and the early look of a
// sound file stands for the first look.
TEST(StartupDatabase, TheEarlyLookIsTakenOnlyForTheFileItSaw) {
    set_fixed_now(QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC));
    testing_support::TempAppRoot root;
    const std::string path = root.db_path();
    db::get_db_path(); // creates the data folder
    EXPECT_FALSE(startup::begin_database_check().valid()) << "no file yet: nothing to look at";
    {
        testing_support::ScriptedPrompts prompts;
        std::ofstream(path).flush();
        std::future<db::FileCheck> early = startup::begin_database_check();
        ASSERT_TRUE(early.valid());
        EXPECT_EQ(startup::DatabaseChoice::Use,
                  startup::prepare_database(nullptr, root.path() / "sin versión anterior",
                                            std::move(early)));
        ASSERT_EQ(1u, prompts.shown.size());
        EXPECT_EQ("information", prompts.shown[0].kind);
        EXPECT_TRUE(db::check_database_file(path).ok());
    }
    {
        // What the early look said is what the user hears: here a lock it met.
        testing_support::ScriptedPrompts prompts;
        prompts.choices = {QStringLiteral("Salir")};
        std::promise<db::FileCheck> locked;
        locked.set_value({db::FileProblem::Locked, "otro programa la tiene bloqueada", {}, false});
        EXPECT_EQ(startup::DatabaseChoice::Quit,
                  startup::prepare_database(nullptr, root.path() / "sin versión anterior",
                                            locked.get_future()));
        ASSERT_EQ(1u, prompts.shown.size());
        EXPECT_EQ(QStringLiteral("Base de datos bloqueada"), prompts.shown[0].title);
    }
    set_fixed_now(QDateTime());
}

// What a creation killed before its end left beside the database is moved aside with a message
// naming it; the database itself is used as it is.
TEST(StartupDatabase, TheLeftoverOfAKilledCreationIsMovedAsideWithAMessage) {
    set_fixed_now(QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC));
    testing_support::SeededDb root;
    testing_support::ScriptedPrompts prompts;
    const std::string leftover = root.db_path() + ".new-0badf00d";
    std::ofstream(leftover, std::ios::binary) << "a half-built database";
    const std::string before = slurp(root.db_path());

    EXPECT_EQ(startup::DatabaseChoice::Use, startup::prepare_database());
    const std::string aside = leftover + ".incomplete-2026-12-16";
    ASSERT_EQ(1u, prompts.shown.size());
    EXPECT_EQ("information", prompts.shown[0].kind);
    EXPECT_TRUE(prompts.shown[0].text.contains(QString::fromStdString(aside)))
        << prompts.shown[0].text.toStdString();
    EXPECT_EQ(slurp(aside), "a half-built database");
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_EQ(slurp(root.db_path()), before);
    set_fixed_now(QDateTime());
}

// A first start on a disk that really runs out of space (a small tmpfs on the data folder).
TEST(StartupDatabase, AFirstStartOnAFullDiskSaysSoAndLeavesNoFile) {
    testing_support::TempAppRoot root;
    const fs::path folder = root.path() / "data";
    testing_support::SmallDisk disk(folder, 200);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.skip_reason();
    }
    testing_support::ScriptedPrompts prompts;
    EXPECT_EQ(startup::DatabaseChoice::Quit, startup::prepare_database());
    ASSERT_EQ(1u, prompts.shown.size());
    EXPECT_EQ("critical", prompts.shown[0].kind);
    EXPECT_EQ(QString::fromStdString(
                  "No queda espacio en el disco para crear la base de datos en " + folder.string()),
              prompts.shown[0].text);
    EXPECT_EQ("images", disk.listing()); // the picture folder, made first; no database file
}

TEST(StartupDatabase, ALockedFileIsWaitedForUntilRetryFindsItFreeOrTheUserLeaves) {
    testing_support::SeededDb root;
    testing_support::ScriptedPrompts prompts;
    std::optional<SQLite::Database> other(std::in_place, root.db_path(), SQLite::OPEN_READWRITE);
    other->exec("BEGIN EXCLUSIVE");

    // Still locked at the second look: the user leaves.
    prompts.choices = {"Reintentar", "Salir"};
    EXPECT_EQ(startup::DatabaseChoice::Quit, startup::prepare_database());
    ASSERT_EQ(2, prompts.count("choose"));
    EXPECT_EQ(QStringList({"Reintentar", "Salir"}), prompts.last().choice_buttons);
    EXPECT_TRUE(prompts.last().text.contains(QString::fromStdString(root.db_path())));
    EXPECT_TRUE(prompts.last().text.contains("Ciérrelo (o espere a que termine) y pulse "
                                             "«Reintentar»."))
        << prompts.last().text.toStdString();

    // The other program finishes while the box is up: "Reintentar" goes on with the file.
    prompts.clear();
    prompts.choices = {"Reintentar"};
    prompts.on_choose = [&] { other.reset(); };
    EXPECT_EQ(startup::DatabaseChoice::Use, startup::prepare_database());
    EXPECT_EQ(1, prompts.count("choose"));
    EXPECT_TRUE(db::check_database_file(root.db_path()).ok());
}

// Runs a copy of the program from its own folder (with its data folder in "data" there, unless
// the arguments name another) until it reports its window up, then stops it.
class ProgramRun : public testing::Test {
protected:
    void SetUp() override {
        const fs::path built =
            fs::path(QCoreApplication::applicationDirPath().toStdString()).parent_path() /
            "astralda";
        ASSERT_TRUE(fs::exists(built)) << built;
        program = root.path() / "astralda";
        fs::copy_file(built, program);
        // The user's database: seeded, with one observation session of theirs.
        fs::create_directories(root.path() / "data");
        db::create_schema(root.db_path());
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO obs_sessions(name) VALUES('mi sesión')");
    }

    int sessions() const {
        try {
            SQLite::Database db(root.db_path(), SQLite::OPEN_READONLY);
            SQLite::Statement q(db, "SELECT COUNT(*) FROM obs_sessions WHERE name = 'mi sesión'");
            return q.executeStep() ? q.getColumn(0).getInt() : -1;
        } catch (const std::exception&) {
            return -1; // being rebuilt
        }
    }

    // Whether the user's session is still there once the program's window is up (it says so on
    // its output, waited for at most wait_s seconds); the program must still be running then.
    bool session_kept(const QStringList& args, int wait_s) {
        return window_up(args, wait_s) && sessions() == 1;
    }

    bool window_up(const QStringList& args, int wait_s) {
        QProcess p;
        p.setWorkingDirectory(QString::fromStdString(root.path().string()));
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_DATA_HOME", QString::fromStdString((root.path() / "xdg").string()));
        env.insert(db::DATA_DIR_VARIABLE, QString::fromStdString((root.path() / "data").string()));
        env.insert("ASTRALDA_REPORT_READY", "1");
        p.setProcessEnvironment(env);
        p.start(QString::fromStdString(program.string()), args);
        EXPECT_TRUE(p.waitForStarted(10000));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(wait_s);
        QByteArray out;
        while (std::chrono::steady_clock::now() < until && !out.contains("astralda: ready\n") &&
               p.state() == QProcess::Running) {
            p.waitForReadyRead(100);
            out += p.readAllStandardOutput();
        }
        EXPECT_TRUE(out.contains("astralda: ready\n")) << out.toStdString();
        const bool running = p.state() == QProcess::Running;
        EXPECT_TRUE(running) << p.readAllStandardError().toStdString();
        QFile maps(QStringLiteral("/proc/%1/maps").arg(p.processId()));
        if (maps.open(QIODevice::ReadOnly)) {
            maps_at_ready = maps.readAll();
        }
        p.kill();
        p.waitForFinished(5000);
        return running;
    }

    testing_support::TempAppRoot root;
    fs::path program;
    QByteArray maps_at_ready; ///< the program's memory map when it said it was ready (Linux)
};

TEST_F(ProgramRun, ResetSwitchAnywhereRebuildsTheDatabase) {
    EXPECT_FALSE(session_kept({"-style", "Fusion", "--reset-db", "--reset-db"}, 30));
    SQLite::Database db(root.db_path(), SQLite::OPEN_READONLY);
    SQLite::Statement q(db, "SELECT COUNT(*) FROM system_orbits");
    q.executeStep();
    EXPECT_EQ(q.getColumn(0).getInt(), 9);
}

TEST_F(ProgramRun, WithoutTheSwitchAnExistingDatabaseIsKept) {
    EXPECT_TRUE(session_kept({}, 30));
}

// OpenCV, with its codecs, back-ends and linear algebra, the plot library with Qt's printing,
// and Qt's network with Kerberos wait for the first window that needs them: a start that opens
// none of them maps none of those libraries.
TEST_F(ProgramRun, LibrariesOfTheWindowsOpenedLaterAreNotLoadedAtStart) {
    session_kept({}, 30);
    if (maps_at_ready.isEmpty()) {
        GTEST_SKIP() << "no /proc/PID/maps here";
    }
    ASSERT_TRUE(maps_at_ready.contains("libQt6Widgets")) << "not the program's memory map";
    for (const char* library :
         {"libopencv_imgcodecs", "libopencv_videoio", "libgdal", "libavcodec", "astralda_imaging",
          "libopencv_core", "libopencv_imgproc", "liblapack", "libQCustomPlot",
          "libQt6PrintSupport", "libQt6Network", "libkrb5", "astralda_windows"}) {
        EXPECT_FALSE(maps_at_ready.contains(library)) << library;
    }
}

// "--data-dir" wins over the variable: a first start there makes the database from the prepared
// catalogue and the picture folder, and writes nothing into the other folders.
TEST_F(ProgramRun, DataDirArgumentChoosesTheDataFolder) {
    fs::create_directories(root.path() / "catalogue");
    fs::copy_file(ASTRALDA_PREPARED_CATALOGUE, root.path() / "catalogue" / "objects.db");
    // No older version's database beside the program: that one would be copied, with a message.
    fs::remove_all(root.path() / "data");
    const fs::path chosen = root.path() / "portable datos";
    ASSERT_TRUE(window_up({"--data-dir", QString::fromStdString(chosen.string())}, 30));
    EXPECT_TRUE(fs::is_directory(chosen / "images"));
    EXPECT_TRUE(db::check_database_file((chosen / "objects.db").string()).ok());
    EXPECT_EQ(db::count_catalogue((chosen / "objects.db").string()).constellations, 88);
    EXPECT_FALSE(fs::exists(root.path() / "data"));
    EXPECT_FALSE(fs::exists(root.path() / "xdg"));
}

} // namespace
