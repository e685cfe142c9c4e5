#pragma once
// Where the user's data live: the database and the pictures in one folder of the user's (the
// platform's application-data folder unless "--data-dir" or ASTRALDA_DATA_DIR names another),
// apart from the program's own read-only files. Pictures are stored by a path relative to that
// folder and found against it, never against the folder the program was started from.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace db {

/// The environment variable that names the data folder (for a portable or test setup).
inline constexpr const char* DATA_DIR_VARIABLE = "ASTRALDA_DATA_DIR";
/// The folder of the pictures inside the data folder.
inline constexpr const char* PICTURES_DIR = "images";
/// The folder of the camera's captures inside the data folder.
inline constexpr const char* CAPTURES_DIR = "captures";

/// The user's data folder: the one set by set_data_dir, else the one ASTRALDA_DATA_DIR names,
/// else the platform's application-data folder of the program ("~/.local/share/Astralda" on
/// Linux). Absolute; not created here.
std::filesystem::path data_dir();
/// Points data_dir at dir (made absolute); empty goes back to the variable or the default.
void set_data_dir(const std::filesystem::path& dir);

/// The data folder cannot be created or written. what() is the Spanish message for the user,
/// naming the folder and how to choose another.
class DataDirError : public std::runtime_error {
public:
    DataDirError(std::filesystem::path folder, const std::string& reason);
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

/// Creates the data folder when missing (with its picture folder) and checks that a file can be
/// written in it; throws DataDirError when it cannot.
void prepare_data_dir();

/// The file a stored picture path names. An absolute path is itself; a relative one lies in the
/// data folder. Older versions stored "data/images/..." relative to the folder they were started
/// from: such a path is found in the data folder's "images/..." once its pictures were copied
/// there (adopt_older_data), and under its own name in the data folder otherwise.
std::filesystem::path picture_file(const std::string& stored);

/// The data folder an older version kept beside its executable ("data" in the executable's
/// folder).
std::filesystem::path older_build_data_dir();

/// What adopt_older_data copied.
struct Adopted {
    std::filesystem::path database_from; ///< the older database, left where it was
    std::filesystem::path database_to;   ///< its copy, the user's database from now on
    int pictures = 0;                    ///< picture files copied into the data folder
};

/// On a first start (no database in the data folder yet), copies an older version's database
/// found in older_data ("objects.db") to the data folder, whole or not at all, and the pictures of
/// each of picture_folders ("images" folders of older versions) into the data folder's picture
/// folder, never replacing a file there. The originals are never moved or changed. Returns what was
/// copied, or nothing when there was nothing to adopt (a database already in the data folder, none
/// in older_data, or older_data being the data folder itself). Throws when the copy fails.
std::optional<Adopted> adopt_older_data(const std::filesystem::path& older_data,
                                        const std::vector<std::filesystem::path>& picture_folders);

} // namespace db
