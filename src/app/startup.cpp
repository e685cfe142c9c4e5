#include "app/startup.hpp"

#include "database/database.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <algorithm>

namespace startup {

bool wants_reset(const std::vector<std::string>& args) {
    return args.size() > 1 && std::find(args.begin() + 1, args.end(), "--reset-db") != args.end();
}

std::filesystem::path resource_dir() {
    return db::app_root();
}

QString resource_path(std::initializer_list<const char*> parts) {
    std::filesystem::path p = resource_dir();
    for (const char* part : parts) {
        p /= part;
    }
    return QString::fromStdString(p.string());
}

QString find_icon(const std::filesystem::path& dir) {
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
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_es"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

} // namespace startup
