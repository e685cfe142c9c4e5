#include "database/data_folder.hpp"

#include "database/database.hpp"

#include <QStandardPaths>
#include <QString>

#include <fstream>
#include <system_error>

namespace db {
namespace fs = std::filesystem;

namespace {

fs::path& data_dir_override() {
    static fs::path dir;
    return dir;
}

// The program's name in the platform's data folder, whatever names the running application gave
// itself: the program and the companion share the folder. (AppDataLocation would also add the
// organisation, the same name twice.)
constexpr const char* PROGRAM_FOLDER = "Astralda";

// Whether the file exists, without throwing on a name the system refuses.
bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// Whether a and b name the same existing folder.
bool same_folder(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

} // namespace

DataDirError::DataDirError(fs::path folder, const std::string& reason)
    : std::runtime_error(
          "No se puede usar la carpeta de datos " + folder.string() + ": " + reason +
          ".\nElija otra con la opción --data-dir CARPETA o la variable de entorno " +
          DATA_DIR_VARIABLE + "."),
      folder_(std::move(folder)) {}

fs::path data_dir() {
    if (!data_dir_override().empty()) {
        return data_dir_override();
    }
    const QString named = qEnvironmentVariable(DATA_DIR_VARIABLE);
    if (!named.isEmpty()) {
        return fs::absolute(fs::path(named.toStdString()));
    }
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return fs::absolute(fs::path(base.toStdString()) / PROGRAM_FOLDER);
}

void set_data_dir(const fs::path& dir) {
    data_dir_override() = dir.empty() ? dir : fs::absolute(dir);
}

void prepare_data_dir() {
    const fs::path dir = data_dir();
    std::error_code ec;
    fs::create_directories(dir / PICTURES_DIR, ec);
    if (ec || !fs::is_directory(dir / PICTURES_DIR)) {
        throw DataDirError(dir,
                           ec ? "no se pudo crear (" + ec.message() + ")" : "no es una carpeta");
    }
    // Permissions alone do not tell (an administrator, a read-only mount): a file is written.
    const fs::path probe = dir / ".escritura-de-prueba";
    bool written = false;
    {
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        written = out && (out << 'x') && out.flush();
    }
    fs::remove(probe, ec);
    if (!written) {
        throw DataDirError(dir, "no se puede escribir en ella");
    }
}

fs::path picture_file(const std::string& stored) {
    const fs::path p(stored);
    if (p.is_absolute()) {
        return p;
    }
    const fs::path in_data = data_dir() / p;
    auto part = p.begin();
    if (!is_file(in_data) && part != p.end() && *part == "data") {
        fs::path rest;
        for (++part; part != p.end(); ++part) {
            rest /= *part;
        }
        if (!rest.empty() && is_file(data_dir() / rest)) {
            return data_dir() / rest;
        }
    }
    return in_data;
}

fs::path older_build_data_dir() {
    return executable_dir() / "data";
}

std::optional<Adopted> adopt_older_data(const fs::path& older_data,
                                        const std::vector<fs::path>& picture_folders) {
    const fs::path older_db = older_data / "objects.db";
    const fs::path target = data_dir() / "objects.db";
    std::error_code ec;
    if (!is_file(older_db) || fs::exists(fs::symlink_status(target, ec)) ||
        same_folder(older_data, data_dir())) {
        return std::nullopt;
    }
    Adopted done{older_db, target, 0};
    // The pictures first: a database copied without them would name pictures that are missing.
    const fs::path pictures = data_dir() / PICTURES_DIR;
    for (const fs::path& folder : picture_folders) {
        if (!fs::is_directory(folder, ec) || same_folder(folder, pictures)) {
            continue;
        }
        for (auto it = fs::recursive_directory_iterator(folder, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file(ec)) {
                continue;
            }
            const fs::path to = pictures / it->path().lexically_relative(folder);
            fs::create_directories(to.parent_path());
            // A file already there (from another older folder) stays as it is.
            if (fs::copy_file(it->path(), to, fs::copy_options::skip_existing)) {
                ++done.pictures;
            }
        }
    }
    if (!copy_database(older_db.string(), target.string())) {
        return std::nullopt; // another start put a database there meanwhile: it wins
    }
    return done;
}

} // namespace db
