// Start-up: the reset switch, the icon lookup, and the program itself resetting (or keeping) its
// database before the window opens.
#include "app/startup.hpp"
#include "common/clock.hpp"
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
#include <optional>
#include <sstream>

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
    EXPECT_EQ("", disk.listing());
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

// Runs a copy of the program from its own folder until it reports its window up, then stops it.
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
        QProcess p;
        p.setWorkingDirectory(QString::fromStdString(root.path().string()));
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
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
        EXPECT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
        QFile maps(QStringLiteral("/proc/%1/maps").arg(p.processId()));
        if (maps.open(QIODevice::ReadOnly)) {
            maps_at_ready = maps.readAll();
        }
        p.kill();
        p.waitForFinished(5000);
        return sessions() == 1;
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

// OpenCV's image files and cameras, with their codecs and back-ends, wait for the first window
// that needs them: a start that opens none of them maps none of those libraries.
TEST_F(ProgramRun, ImageFilesAndCamerasAreNotLoadedAtStart) {
    session_kept({}, 30);
    if (maps_at_ready.isEmpty()) {
        GTEST_SKIP() << "no /proc/PID/maps here";
    }
    ASSERT_TRUE(maps_at_ready.contains("libQt6Widgets")) << "not the program's memory map";
    for (const char* library : {"libopencv_imgcodecs", "libopencv_videoio", "libgdal", "libavcodec",
                                "astralda_imaging"}) {
        EXPECT_FALSE(maps_at_ready.contains(library)) << library;
    }
}

} // namespace
