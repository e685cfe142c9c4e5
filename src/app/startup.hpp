#pragma once
// Small pieces of start-up kept apart from main() so they can be tested.

#include <QString>
#include <QStringList>

class QCoreApplication;
class QTranslator;

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace startup {

/// True when "--reset-db" is exactly one of the arguments after the program name.
bool wants_reset(const std::vector<std::string>& args);

/// The folder of the read-only resources shipped with the program (`assets`): the program's own
/// folder.
std::filesystem::path resource_dir();

/// The parts joined onto the resource folder; whether the path exists is not checked.
QString resource_path(std::initializer_list<const char*> parts);

/// The first existing icon among assets/icon.ico, icon.png, icon.svg under `dir`, or empty.
QString find_icon(const std::filesystem::path& dir);

/// Installs Qt's own Spanish texts (standard buttons, message boxes, file dialogs) from
/// qtbase_es.qm in Qt's translations folder, whatever the process locale: the interface is always
/// Spanish. Returns the installed translator, owned by app, or null when the file is absent.
QTranslator* install_qt_translation(QCoreApplication& app);

} // namespace startup
