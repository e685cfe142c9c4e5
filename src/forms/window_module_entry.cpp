// The entry point of the windows module (forms/window_module.hpp).

#include "forms/jpl_import.hpp"
#include "forms/spectroscopy_form.hpp"
#include "forms/tonight_form.hpp"
#include "forms/webcam_form.hpp"
#include "forms/window_module.hpp"

extern "C" const windows::Api* astralda_windows_api(int version) {
    static const windows::Api api{
        [](const QString& db_path, QWidget* parent) -> std::unique_ptr<QDialog> {
            return std::make_unique<TonightForm>(db_path, parent);
        },
        [](QWidget* parent) -> std::unique_ptr<QDialog> {
            return std::make_unique<SpectroscopyForm>(0, 0, parent);
        },
        [](QWidget* parent) -> std::unique_ptr<QDialog> {
            return std::make_unique<WebcamForm>(parent);
        },
        [](QWidget* parent) -> std::unique_ptr<QDialog> {
            return std::make_unique<JPLImportForm>(parent);
        },
    };
    return version == windows::API_VERSION ? &api : nullptr;
}
