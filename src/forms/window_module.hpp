#pragma once
// The windows built on libraries that are slow to load and rarely needed at start: "Esta Noche"
// (the plot library and Qt's printing under it), "Espectroscopia" and "Captura de Webcam"
// (OpenCV's matrices and image processing, with the linear algebra and thread libraries under
// them) and the JPL import (Qt's network, with Kerberos and the proxy library). The program holds
// them in a module of their own (astralda_windows) and loads it the first time one of them
// opens; the module calls back into the program's own code, which the program exports. Test and
// benchmark programs link the windows in and hand them over with use_linked_windows.

#include <QString>

#include <memory>

class QDialog;
class QWidget;

namespace windows {

/// What the module offers: each window made as its own constructor makes it, not yet shown.
struct Api {
    std::unique_ptr<QDialog> (*tonight)(const QString& db_path, QWidget* parent);
    std::unique_ptr<QDialog> (*spectroscopy)(QWidget* parent);
    std::unique_ptr<QDialog> (*webcam)(QWidget* parent);
    std::unique_ptr<QDialog> (*jpl_import)(QWidget* parent);
};

/// Changes whenever Api changes, so a module of another build is refused rather than called.
inline constexpr int API_VERSION = 1;

/// The name of the module's one entry point.
inline constexpr const char* ENTRY_POINT = "astralda_windows_api";

/// The windows: those handed over with use_linked_windows, else the module's, loaded on the first
/// call. Throws std::runtime_error with a Spanish message naming the file when the module cannot
/// be loaded or is of another build.
const Api& api();

/// api(), or nullptr once the user has been told in a box why the windows cannot open.
const Api* api_or_say(QWidget* parent);

/// Makes api() answer with windows linked into the running program instead of the module's.
void use_linked_windows(const Api& linked);

} // namespace windows

/// The module's entry point: its windows, or nullptr when `version` is not its API_VERSION.
extern "C" const windows::Api* astralda_windows_api(int version);
