#pragma once
// Small pieces of start-up kept apart from main() so they can be tested.

#include <QString>
#include <QStringList>

#include "database/data_folder.hpp"
#include "database/file_check.hpp"

#include <filesystem>
#include <future>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

class QCoreApplication;
class QTranslator;
class QWidget;

namespace startup {

/// True when "--reset-db" is exactly one of the arguments after the program name.
bool wants_reset(const std::vector<std::string>& args);

/// The folder named by "--data-dir DIR" or "--data-dir=DIR" after the program name (the last one
/// given), or nothing. A "--data-dir" without a folder gives an empty text.
std::optional<std::string> data_dir_argument(const std::vector<std::string>& args);

/// The folder of the read-only resources shipped with the program (`assets`): the program's own
/// folder.
std::filesystem::path resource_dir();

/// The parts joined onto the resource folder; whether the path exists is not checked.
QString resource_path(std::initializer_list<const char*> parts);

/// What start-up does with the program's database after looking at it.
enum class DatabaseChoice {
    Use,      ///< the file is sound, or was created or replaced anew
    ReadOnly, ///< the user chose to look at a file that cannot be trusted without changing it
    Quit,     ///< the user chose to leave, or a file could not be moved aside or created
};

/// Looks at the database in the data folder (db::data_dir) before the main window opens. A data
/// folder that cannot be created or written is said in a box, and the program leaves. On a first
/// start an older version's database in older_data is copied there with its pictures (never moved:
/// adopt_older_data), with a message saying where the data now live. A missing file is created
/// (atomically: a full disk is told with the folder, and nothing is left behind); what an
/// interrupted creation left is moved aside as "objects.db.incomplete-<date>" with a message and
/// replaced. A file that cannot be read as the program's database is named in a box with the reason
/// and the choice to open it read-only (when its tables can still be read), to move it aside as
/// "objects.db.damaged-<date>" and start with a new one, or to leave; a file locked by another
/// program is waited for with a "Reintentar"/"Salir" box. Read-only mode is switched on here when
/// chosen. `early` is the look begin_database_check began, taken as the first one when nothing
/// was copied or set aside since.
DatabaseChoice
prepare_database(QWidget* parent = nullptr,
                 const std::filesystem::path& older_data = db::older_build_data_dir(),
                 std::future<db::FileCheck> early = {});

/// The look prepare_database starts with (store::check_model_database, an integrity check that
/// reads the whole file), begun now on a thread of its own so that it runs while the application
/// starts. Nothing (an invalid future) when there is no file yet: a first start looks at what it
/// puts there.
std::future<db::FileCheck> begin_database_check();

/// The first existing icon among assets/icon.ico, icon.png, icon.svg under `dir`, or empty.
QString find_icon(const std::filesystem::path& dir);

/// Installs Qt's own Spanish texts (standard buttons, message boxes, file dialogs) from
/// qtbase_es.qm in Qt's translations folder, whatever the process locale: the interface is always
/// Spanish. Returns the installed translator, owned by app, or null when the file is absent.
QTranslator* install_qt_translation(QCoreApplication& app);

} // namespace startup
