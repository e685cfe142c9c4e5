// The user's data folder: which folder it is, how stored picture paths are found in it, and the
// copy of an older version's data into it.
#include "database/data_folder.hpp"
#include "database/database.hpp"
#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets an environment variable for one scope (unset when value is null), then puts it back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DataFolder, IsTheSetOneElseTheVariableElseThePlatformsFolder) {
    testing_support::TempAppRoot root;
    db::set_data_dir({}); // as the program starts: nothing set
    const fs::path xdg = root.path() / "xdg";
    ScopedVariable home("XDG_DATA_HOME", xdg.c_str());
    {
        ScopedVariable none(db::DATA_DIR_VARIABLE, nullptr);
        EXPECT_EQ(db::data_dir(), xdg / "Astralda");
        EXPECT_EQ(db::get_db_path(), (xdg / "Astralda" / "objects.db").string());
    }
    {
        ScopedVariable named(db::DATA_DIR_VARIABLE, "relativa/datos");
        EXPECT_EQ(db::data_dir(), root.path() / "relativa" / "datos"); // against the start folder
        db::set_data_dir(root.path() / "elegida");
        EXPECT_EQ(db::data_dir(), root.path() / "elegida");
    }
}

// Stored picture paths are found in the data folder, never the working folder: older versions'
// "data/images/..." paths (relative to the folder they were started from) in the data folder's
// "images" once copied there; an absolute path is the user's own file and stays as it is.
TEST(DataFolder, StoredPicturePathsAreFoundInTheDataFolder) {
    testing_support::TempAppRoot root;
    const fs::path data = root.path() / "usuario";
    db::set_data_dir(data);
    fs::create_directories(data / "images" / "observations");
    std::ofstream(data / "images" / "observations" / "obs_1_1.png") << "x";
    fs::create_directories(root.path() / "otra");
    fs::current_path(root.path() / "otra");
    const struct {
        const char* stored;
        fs::path file;
    } cases[] = {
        {"images/observations/obs_1_1.png", data / "images/observations/obs_1_1.png"},
        {"data/images/observations/obs_1_1.png", data / "images/observations/obs_1_1.png"},
        // not copied: looked for under its own name in the data folder, never the working folder
        {"data/images/observations/obs_9_9.png", data / "data/images/observations/obs_9_9.png"},
        {"/fotos/luna.jpg", "/fotos/luna.jpg"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(db::picture_file(c.stored), c.file) << c.stored;
    }
}

// The older database is copied whole and the pictures of every older folder are added, a file
// already in the data folder never replaced; nothing happens once the data folder has a database,
// nor when the older folder is the data folder itself.
TEST(DataFolder, AdoptingOlderDataCopiesAndNeverReplacesOrMoves) {
    testing_support::TempAppRoot root;
    const fs::path older = root.path() / "viejo" / "data";
    const fs::path started_in = root.path() / "arranque" / "data" / "images";
    fs::create_directories(older / "images" / "observations");
    fs::create_directories(started_in);
    db::create_schema((older / "objects.db").string());
    std::ofstream(older / "images" / "observations" / "obs_1_1.png") << "viejo";
    std::ofstream(started_in / "Marte.png") << "marte del arranque";
    std::ofstream(started_in / "Luna.png") << "luna del arranque";
    const fs::path data = root.path() / "usuario";
    db::set_data_dir(data);
    fs::create_directories(data / "images");
    std::ofstream(data / "images" / "Luna.png") << "luna ya guardada";
    const std::string older_db = bytes(older / "objects.db");

    const auto adopted = db::adopt_older_data(older, {older / "images", started_in});
    ASSERT_TRUE(adopted);
    EXPECT_EQ(adopted->database_from, older / "objects.db");
    EXPECT_EQ(adopted->database_to, data / "objects.db");
    EXPECT_EQ(adopted->pictures, 2);
    EXPECT_EQ(bytes(data / "images" / "observations" / "obs_1_1.png"), "viejo");
    EXPECT_EQ(bytes(data / "images" / "Marte.png"), "marte del arranque");
    EXPECT_EQ(bytes(data / "images" / "Luna.png"), "luna ya guardada");
    {
        SQLite::Database copy((data / "objects.db").string(), SQLite::OPEN_READONLY);
        EXPECT_EQ(copy.execAndGet("SELECT COUNT(*) FROM system_orbits").getInt(), 9);
    }
    EXPECT_EQ(bytes(older / "objects.db"), older_db);
    EXPECT_TRUE(fs::exists(older / "images" / "observations" / "obs_1_1.png"));
    EXPECT_TRUE(fs::exists(started_in / "Marte.png"));

    EXPECT_FALSE(db::adopt_older_data(older, {older / "images"})); // a database is there now
    fs::remove(data / "objects.db");
    db::set_data_dir(older);
    EXPECT_FALSE(db::adopt_older_data(older, {older / "images"})); // the same folder
}

TEST(DataFolder, PreparingMakesThePictureFolderOrSaysWhyItCannot) {
    testing_support::TempAppRoot root;
    db::set_data_dir(root.path() / "nueva" / "carpeta");
    db::prepare_data_dir();
    EXPECT_TRUE(fs::is_directory(root.path() / "nueva" / "carpeta" / "images"));

    std::ofstream(root.path() / "archivo") << "x";
    db::set_data_dir(root.path() / "archivo");
    try {
        db::prepare_data_dir();
        ADD_FAILURE() << "a file taken for a folder";
    } catch (const db::DataDirError& e) {
        EXPECT_EQ(e.folder(), root.path() / "archivo");
        EXPECT_EQ(std::string(e.what()).rfind("No se puede usar la carpeta de datos " +
                                                  (root.path() / "archivo").string() + ": ",
                                              0),
                  0U)
            << e.what();
    }
}

} // namespace
