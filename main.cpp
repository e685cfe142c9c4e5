// Astralda: start-up. Takes the data folder from "--data-dir", rebuilds the database on
// "--reset-db", sets the icon, shows the main window and runs the event loop; its result is the
// exit code.

#include "app/main_window.hpp"
#include "app/startup.hpp"
#include "common/prompts.hpp"
#include "database/data_folder.hpp"
#include "database/database.hpp"

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <exception>
#include <future>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <shobjidl.h>
#endif

namespace {

constexpr const char* READY_LINE = "astralda: ready";

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    // The data folder is settled before anything reads or writes there.
    if (const auto dir = startup::data_dir_argument(args)) {
        if (dir->empty()) {
            std::cerr << "--data-dir necesita el nombre de una carpeta" << std::endl;
            return 2;
        }
        db::set_data_dir(*dir);
    }
    if (startup::wants_reset(args)) {
        // Before any Qt object exists; a failure here ends the program with its message.
        try {
            db::reset_database();
        } catch (const std::exception& e) {
            std::cerr << "Error al reconstruir la base de datos: " << e.what() << std::endl;
            return 1;
        }
    }
    // The database's integrity check reads the whole file: it runs while Qt starts.
    std::future<db::FileCheck> database_check = startup::begin_database_check();
#ifdef _WIN32
    // The taskbar groups the program's windows under its own identity; failure changes nothing.
    SetCurrentProcessExplicitAppUserModelID(L"quelvarin.astralda.v1.0");
#endif

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Astralda"));
    // The settings (the last place chosen) live under this organisation and name.
    QApplication::setOrganizationName(QStringLiteral("Astralda"));
    // Qt's own buttons and dialogs speak Spanish too when its translations are installed.
    startup::install_qt_translation(app);
    const QString icon_path = startup::find_icon(startup::resource_dir());
    QIcon icon;
    if (!icon_path.isEmpty()) {
        icon = QIcon(icon_path);
        QApplication::setWindowIcon(icon);
    }

    // A file that is not the program's database is never run as an empty Solar System.
    startup::DatabaseChoice db_choice = startup::DatabaseChoice::Quit;
    std::unique_ptr<MainWindow> window;
    try {
        db_choice = startup::prepare_database(nullptr, db::older_build_data_dir(),
                                              std::move(database_check));
        if (db_choice == startup::DatabaseChoice::Quit) {
            return 1;
        }
        window = std::make_unique<MainWindow>();
    } catch (const std::exception& e) {
        // The database could not be looked at, created or opened: say so instead of vanishing.
        prompts().critical(nullptr, QStringLiteral("Error BD"),
                           QStringLiteral("No se pudo abrir la base de datos:\n%1")
                               .arg(QString::fromLocal8Bit(e.what())));
        return 1;
    }
    if (!icon.isNull()) {
        window->setWindowIcon(icon);
    }
    if (db_choice == startup::DatabaseChoice::ReadOnly) {
        window->setWindowTitle(window->windowTitle() + QStringLiteral(" (solo lectura)"));
    }
    window->show();
    if (qEnvironmentVariableIsSet("ASTRALDA_REPORT_READY")) {
        // Whoever started the program (a test, a script) learns that the window is up and the
        // event loop runs, instead of guessing a delay.
        QTimer::singleShot(0, &app, [] { std::cout << READY_LINE << std::endl; });
    }
    return app.exec();
}
