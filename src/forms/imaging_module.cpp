#include "forms/imaging_module.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <mutex>
#include <stdexcept>

namespace {

#if defined(_WIN32)
constexpr const char* MODULE_FILE = "astralda_imaging.dll";
#else
constexpr const char* MODULE_FILE = "libastralda_imaging.so";
#endif

} // namespace

QString program_module_path(const QString& file) {
    const QDir here(QCoreApplication::applicationDirPath());
    // Beside the program (a build tree), one folder up (the tests' and benchmarks' programs),
    // then the installed program's private library folder.
    for (const QString& candidate :
         {here.filePath(file), here.filePath(QStringLiteral("../") + file),
          here.filePath(QString::fromUtf8(ASTRALDA_MODULE_FROM_BIN "/") + file)}) {
        if (QFileInfo::exists(candidate)) {
            return QDir::cleanPath(candidate);
        }
    }
    return here.filePath(file);
}

QString imaging_module_path() {
    return program_module_path(QString::fromUtf8(MODULE_FILE));
}

const imaging::Api& imaging_api() {
    static std::mutex mutex;
    static const imaging::Api* api = nullptr;
    const std::lock_guard lock(mutex);
    if (api) {
        return *api;
    }
    // Never unloaded: the cameras and pictures it made may live until the process ends.
    static QLibrary module;
    module.setFileName(imaging_module_path());
    using Entry = const imaging::Api* (*)(int);
    const auto entry = reinterpret_cast<Entry>(module.resolve(imaging::ENTRY_POINT));
    api = entry ? entry(imaging::API_VERSION) : nullptr;
    if (!api) {
        throw std::runtime_error(
            (QStringLiteral("no se pudo cargar el módulo de imágenes y cámaras %1: %2")
                 .arg(module.fileName(), entry ? QStringLiteral("es de otra versión del programa")
                                               : module.errorString()))
                .toStdString());
    }
    return *api;
}
