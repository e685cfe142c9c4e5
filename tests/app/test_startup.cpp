// Start-up: the reset switch, the icon lookup, and the program itself resetting (or keeping) its
// database before the window opens.
#include "app/startup.hpp"
#include "database/database.hpp"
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

// Runs a copy of the program from its own folder for a few seconds, then stops it.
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

    // Whether the user's session is still there while the program runs; the program must still
    // be running (its window up) when it is stopped.
    bool session_kept(const QStringList& args, int wait_s) {
        QProcess p;
        p.setWorkingDirectory(QString::fromStdString(root.path().string()));
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(QString::fromStdString(program.string()), args);
        EXPECT_TRUE(p.waitForStarted(10000));
        // Until the reset is seen, or for wait_s seconds.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(wait_s);
        while (std::chrono::steady_clock::now() < until && sessions() != 0) {
            p.waitForFinished(100);
        }
        p.waitForFinished(500);
        EXPECT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
        p.kill();
        p.waitForFinished(5000);
        return sessions() == 1;
    }

    testing_support::TempAppRoot root;
    fs::path program;
};

TEST_F(ProgramRun, ResetSwitchAnywhereRebuildsTheDatabase) {
    EXPECT_FALSE(session_kept({"-style", "Fusion", "--reset-db", "--reset-db"}, 30));
    SQLite::Database db(root.db_path(), SQLite::OPEN_READONLY);
    SQLite::Statement q(db, "SELECT COUNT(*) FROM system_orbits");
    q.executeStep();
    EXPECT_EQ(q.getColumn(0).getInt(), 9);
}

TEST_F(ProgramRun, WithoutTheSwitchAnExistingDatabaseIsKept) {
    EXPECT_TRUE(session_kept({}, 3));
}

} // namespace
