/*
 * Gets the program ready to start: it reads options from the command line, builds paths under the
 * application root, and makes sure there is a database it can use. `begin_database_check` can
 * start checking the database file on a worker thread early. `prepare_database` then uses that
 * result. Before that, it prepares the data folder, copies in an older version's data and sets
 * aside what an interrupted creation left behind. Its loop then uses the database, creates one,
 * waits out a lock, or offers read-only use, moving the file aside, or quitting. Smaller helpers
 * find the icon and install Qt's Spanish translation.
 */
#include "app/startup.hpp"

#include "common/clock.hpp"
#include "common/prompts.hpp"
#include "database/database.hpp"
#include "store/model_file_check.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

namespace startup {

// Index 0 is the program name and is skipped. The size check keeps `begin() + 1` from passing
// `end()` on an empty vector. The flag counts wherever it appears after the name.
bool wants_reset(const std::vector<std::string>& args) {
    return args.size() > 1 && std::find(args.begin() + 1, args.end(), "--reset-db") != args.end();
}

// Accepts both "--data-dir DIR" and "--data-dir=DIR", and the last one given wins. For example,
// {"app", "--data-dir", "x", "--data-dir=y"} gives "y". The result is nullopt only when the option
// is absent; a bare trailing "--data-dir" gives an empty string.
std::optional<std::string> data_dir_argument(const std::vector<std::string>& args) {
    static const std::string OPTION = "--data-dir";
    std::optional<std::string> dir;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == OPTION) {
            // `++i` uses up the following argument, so a value such as "--reset-db" is taken as
            // the folder and not looked at again as an option.
            dir = i + 1 < args.size() ? args[++i] : std::string();
        } else if (args[i].rfind(OPTION + "=", 0) == 0) {
            // Drops the option and the '=' (11 characters), so "--data-dir=" alone gives an empty
            // string.
            dir = args[i].substr(OPTION.size() + 1);
        }
    }
    return dir;
}

std::filesystem::path resource_dir() {
    return db::app_root();
}

// Joins the parts in order under the resource folder. For example, {"assets", "icon.png"} gives
// <root>/assets/icon.png.
QString resource_path(std::initializer_list<const char*> parts) {
    std::filesystem::path p = resource_dir();
    for (const char* part : parts) {
        p /= part;
    }
    return QString::fromStdString(p.string());
}

namespace {

// Builds a new database at path from the prepared catalogue, saying why when it cannot. Returns
// what was made, or nothing when the program cannot go on.
std::optional<db::Created> create_new(QWidget* parent, const std::string& path) {
    // `NoSpaceError` is caught before `std::exception` so that its own message is shown alone. Any
    // other failure is shown with the path and the reason. Either way the caller gets nullopt and
    // quits.
    try {
        return db::create_prepared_database(path);
    } catch (const db::NoSpaceError& e) {
        prompts().critical(parent, QStringLiteral("Error BD"), QString::fromStdString(e.what()));
    } catch (const std::exception& e) {
        prompts().critical(
            parent, QStringLiteral("Error BD"),
            QStringLiteral("No se pudo crear la base de datos:\n%1\n\n%2")
                .arg(QString::fromStdString(path), QString::fromLocal8Bit(e.what())));
    }
    return std::nullopt;
}

// What a new database holds, in a sentence for the user.
QString new_database_text(const db::Created& made, const std::string& path) {
    // Without the prepared catalogue the database holds only the initial data, and the message
    // names the catalogue file that could not be read.
    if (!made.catalogue) {
        return QStringLiteral(
                   "Se ha creado una base de datos nueva solo con los datos iniciales del "
                   "programa: no se pudo leer su catálogo preparado (%1), así que no tiene el "
                   "catálogo de estrellas, las figuras de las constelaciones, los asteroides ni "
                   "los cometas.")
            .arg(QString::fromStdString(db::prepared_catalogue_path().string()));
    }
    db::CatalogueCounts n;
    try {
        // If counting fails, the text falls back to a sentence without numbers, so a fresh
        // database is never refused over its message.
        n = db::count_catalogue(path);
    } catch (const std::exception&) {
        return QStringLiteral("Se ha creado una base de datos nueva con el catálogo del programa.");
    }
    return QStringLiteral("Se ha creado una base de datos nueva con el catálogo del programa: %1 "
                          "estrellas, las figuras de %2 constelaciones, %3 asteroides y %4 "
                          "cometas.")
        .arg(n.stars)
        .arg(n.constellations)
        .arg(n.asteroids)
        .arg(n.comets);
}

// Copies an older version's database and pictures into the data folder on a first start, and
// says where the data now live. False when the copy failed (said in a box).
bool adopt_older_data(QWidget* parent, const std::filesystem::path& older_data) {
    // Older versions kept pictures in "data/images" under the folder they were started from: the
    // executable's own and the present one are the places they were most likely left.
    std::vector<std::filesystem::path> picture_folders{older_data / "images"};
    // The `error_code` overload means an unreadable current folder is simply left off the list
    // instead of throwing.
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec) / "data" / "images";
    if (!ec) {
        picture_folders.push_back(here);
    }
    std::optional<db::Adopted> adopted;
    try {
        adopted = db::adopt_older_data(older_data, picture_folders);
    } catch (const std::exception& e) {
        prompts().critical(parent, QStringLiteral("Error BD"),
                           QStringLiteral("No se pudo copiar la base de datos anterior\n%1\n"
                                          "a la carpeta de datos\n%2:\n%3\n\nEl original "
                                          "sigue en su sitio, sin cambios.")
                               .arg(QString::fromStdString((older_data / "objects.db").string()),
                                    QString::fromStdString(db::data_dir().string()),
                                    QString::fromLocal8Bit(e.what())));
        return false;
    }
    // An empty result means there was nothing to copy, so nothing is shown and startup goes on.
    if (adopted) {
        prompts().information(
            parent, QStringLiteral("Datos copiados"),
            QStringLiteral("Sus datos están ahora en la carpeta\n%1\n\nSe ha copiado en ella "
                           "la base de datos de una versión anterior del programa\n%2\ny %3 "
                           "imágenes. El original no se ha movido ni cambiado: puede borrarlo "
                           "usted cuando compruebe que todo está.")
                .arg(QString::fromStdString(db::data_dir().string()),
                     QString::fromStdString(adopted->database_from.string()))
                .arg(adopted->pictures));
    }
    return true;
}

} // namespace

// `symlink_status` counts a dangling link as present, so only a truly absent path skips the check.
// That case returns a default future whose `valid()` is false, and `prepare_database` then checks
// by itself. Otherwise the check runs on its own thread while the caller goes on.
std::future<db::FileCheck> begin_database_check() {
    const std::string path = db::get_db_path();
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        return {};
    }
    return std::async(std::launch::async, [path] { return store::check_model_database(path); });
}

DatabaseChoice prepare_database(QWidget* parent, const std::filesystem::path& older_data,
                                std::future<db::FileCheck> early) {
    try {
        // The data folder must exist before older data can be copied into it. The database path is
        // only read after that.
        db::prepare_data_dir();
    } catch (const db::DataDirError& e) {
        prompts().critical(parent, QStringLiteral("Carpeta de datos"),
                           QString::fromStdString(e.what()));
        return DatabaseChoice::Quit;
    }
    if (!adopt_older_data(parent, older_data)) {
        return DatabaseChoice::Quit;
    }
    const std::string path = db::get_db_path();
    const QString shown_path = QString::fromStdString(path);
    const QString date = now_local().toString(QStringLiteral("yyyy-MM-dd"));
    // What an interrupted creation left holds nothing of the user's: it makes way for a new one
    // without asking, and is kept all the same.
    try {
        const std::vector<std::filesystem::path> leftovers =
            db::set_aside_leftovers(path, date.toStdString());
        if (!leftovers.empty()) {
            QStringList names;
            for (const auto& p : leftovers) {
                names << QString::fromStdString(p.string());
            }
            prompts().information(
                parent, QStringLiteral("Base de datos incompleta"),
                QStringLiteral("Junto a la base de datos\n%1\nhabía restos de una creación que "
                               "se interrumpió (el programa se cerró antes de terminarla). No "
                               "guardan ningún dato suyo; se han apartado como:\n%2")
                    .arg(shown_path, names.join(QLatin1Char('\n'))));
        }
        if (const auto aside = db::set_aside_unfinished(path, date.toStdString())) {
            // Setting the file aside changed what the early check saw, so its result is dropped. A
            // default future is not valid, so the loop checks the file again.
            early = {};
            prompts().information(
                parent, QStringLiteral("Base de datos incompleta"),
                QStringLiteral("La base de datos\n%1\nestaba incompleta (su creación se "
                               "interrumpió) y no guardaba ningún dato.\n\nSe ha apartado como:\n"
                               "%2\n\nSe crea una base de datos nueva.")
                    .arg(shown_path, QString::fromStdString(aside->string())));
        }
    } catch (const std::exception& e) {
        prompts().critical(parent, QStringLiteral("Error BD"),
                           QStringLiteral("No se pudo apartar la base de datos incompleta:\n%1")
                               .arg(QString::fromLocal8Bit(e.what())));
        return DatabaseChoice::Quit;
    }
    // Only the Locked case with "Reintentar" goes round again; every other branch returns.
    for (;;) {
        // The early look saw the file as it still is: nothing above copied or moved it.
        const db::FileCheck check = early.valid() ? early.get() : store::check_model_database(path);
        if (check.ok()) {
            return DatabaseChoice::Use;
        }
        if (check.problem == db::FileProblem::Missing) {
            // A missing file is created without asking.
            return create_new(parent, path) ? DatabaseChoice::Use : DatabaseChoice::Quit;
        }
        if (check.problem == db::FileProblem::Locked) {
            const int k = prompts().choose(
                parent, QMessageBox::Warning, QStringLiteral("Base de datos bloqueada"),
                QStringLiteral("Otro programa tiene bloqueada la base de datos:\n%1\n\n"
                               "Ciérrelo (o espere a que termine) y pulse «Reintentar».")
                    .arg(shown_path),
                {QStringLiteral("Reintentar"), QStringLiteral("Salir")});
            if (k == 0) {
                continue;
            }
            return DatabaseChoice::Quit;
        }

        const QString read_only = QStringLiteral("Abrir en solo lectura");
        const QString move = QStringLiteral("Apartarla y crear una nueva");
        const QString quit = QStringLiteral("Salir");
        QStringList buttons;
        // The read-only button is offered only when the check found the file readable that way.
        // The set of buttons, and so the meaning of each index, depends on it.
        if (check.readable_read_only) {
            buttons << read_only;
        }
        buttons << move << quit;
        const int k = prompts().choose(
            parent, QMessageBox::Critical, QStringLiteral("Error BD"),
            QStringLiteral("No se puede usar la base de datos:\n%1\n\nMotivo: %2.\n\n"
                           "%3Puede apartarla como «objects.db.damaged-%4» (no se borra) y "
                           "empezar con una base de datos nueva.")
                .arg(shown_path, QString::fromStdString(check.reason),
                     check.readable_read_only
                         ? QStringLiteral("Puede abrirla en solo lectura, sin cambiar nada. ")
                         : QString(),
                     date),
            buttons);
        // The index is mapped back to the button's text, because position 0 is "move" when
        // read-only is not offered. An index outside the list, such as a dialog closed without a
        // choice, counts as quitting.
        const QString chosen = k >= 0 && k < buttons.size() ? buttons[k] : quit;
        if (chosen == read_only) {
            // The read-only mode is set in the database layer before returning, so later opens of
            // the database do not write.
            db::set_read_only(true);
            return DatabaseChoice::ReadOnly;
        }
        if (chosen == quit) {
            return DatabaseChoice::Quit;
        }
        std::filesystem::path aside;
        try {
            // The damaged file is renamed with the date, never deleted. If that fails, nothing new
            // is created.
            aside = db::move_aside(path, date.toStdString());
        } catch (const std::exception& e) {
            prompts().critical(parent, QStringLiteral("Error BD"),
                               QStringLiteral("No se pudo apartar la base de datos:\n%1")
                                   .arg(QString::fromLocal8Bit(e.what())));
            return DatabaseChoice::Quit;
        }
        // If creation fails after the move, the program quits and the old file stays where it was
        // moved.
        const std::optional<db::Created> made = create_new(parent, path);
        if (!made) {
            return DatabaseChoice::Quit;
        }
        prompts().information(
            parent, QStringLiteral("Base de datos nueva"),
            QStringLiteral("La base de datos anterior se ha guardado como:\n%1"
                           "\n\n%2")
                .arg(QString::fromStdString(aside.string()), new_database_text(*made, path)));
        return DatabaseChoice::Use;
    }
}

QString find_icon(const std::filesystem::path& dir) {
    // Looks for .ico, then .png, then .svg in "assets". It returns an empty string when none is a
    // regular file. The `error_code` overload keeps an unreadable path from throwing.
    for (const char* name : {"icon.ico", "icon.png", "icon.svg"}) {
        const std::filesystem::path candidate = dir / "assets" / name;
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) {
            return QString::fromStdString(candidate.string());
        }
    }
    return {};
}

QTranslator* install_qt_translation(QCoreApplication& app) {
    // Parenting to the application ties the translator's lifetime to it.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_es"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        // If loading or installing fails, the translator is deleted and nullptr is returned, so
        // Qt's own texts stay untranslated and the caller must allow for null.
        delete translator;
        return nullptr;
    }
    return translator;
}

} // namespace startup
