#include "forms/window_module.hpp"

#include "common/prompts.hpp"
#include "forms/imaging_module.hpp"

#include <QLibrary>

#include <mutex>
#include <stdexcept>

namespace windows {
namespace {

#if defined(_WIN32)
constexpr const char* MODULE_FILE = "astralda_windows.dll";
#else
constexpr const char* MODULE_FILE = "libastralda_windows.so";
#endif

std::mutex mutex;
const Api* loaded = nullptr;

} // namespace

void use_linked_windows(const Api& linked) {
    const std::lock_guard lock(mutex);
    loaded = &linked;
}

const Api& api() {
    const std::lock_guard lock(mutex);
    if (loaded) {
        return *loaded;
    }
    // Never unloaded: its windows' classes must outlive every object they made. Every symbol is
    // bound at once, so that a module that does not fit the program fails here with its reason
    // rather than later in the middle of a window.
    static QLibrary module;
    module.setFileName(program_module_path(QString::fromUtf8(MODULE_FILE)));
    module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    using Entry = const Api* (*)(int);
    const auto entry = reinterpret_cast<Entry>(module.resolve(ENTRY_POINT));
    loaded = entry ? entry(API_VERSION) : nullptr;
    if (!loaded) {
        throw std::runtime_error(
            (QStringLiteral("no se pudo cargar el módulo de ventanas %1: %2")
                 .arg(module.fileName(), entry ? QStringLiteral("es de otra versión del programa")
                                               : module.errorString()))
                .toStdString());
    }
    return *loaded;
}

const Api* api_or_say(QWidget* parent) {
    try {
        return &api();
    } catch (const std::exception& e) {
        prompts().critical(parent, QStringLiteral("Error"), QString::fromStdString(e.what()));
        return nullptr;
    }
}

} // namespace windows
