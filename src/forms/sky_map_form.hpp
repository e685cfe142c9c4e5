#pragma once
// The non-modal sky map window: the chart, its display options (the deep-sky objects with their
// magnitude limit among them), the data of the object last clicked and buttons that put it on the
// list of "Esta Noche" or start an observation of it in the active session form.

#include "forms/chart_record.hpp"
#include "forms/refreshable_window.hpp"
#include "forms/sky_map_view.hpp"

#include <QVariantMap>

#include <memory>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;
class QPushButton;
class QTextEdit;

namespace planner {
class Sky;
}
namespace sim {
class SolarSystem;
}

class SkyMapForm : public ChartRecordDialog, public RefreshableWindow {
    Q_OBJECT
public:
    SkyMapForm(const sim::SolarSystem& sim, QWidget* parent = nullptr);

    /// Rebuilds the moving objects from the model's current positions.
    void update_view() override;
    /// Copies the options into the view and rebuilds the whole chart.
    void update_options();
    /// Draws the field of the equipment chosen in "Equipo" (a circle for an eyepiece, a rectangle
    /// turned by "Giro" for a camera) at the selected object, else at the chart's centre, with its
    /// size in the label; removes it when "Campo del equipo" is off.
    void update_field();
    /// Centres the chart on a right ascension (hours) and declination (degrees) of J2000.0.
    void centre_on(double ra_hours, double dec_deg);
    /// Shows the data of a clicked object and keeps it as the selection.
    void show_object_info(const QVariantMap& info);
    /// Shows the deep-sky object of this name (store::deep_sky_name) in the middle of the chart
    /// and selects it, its record shown; only centres on the place when the chart lacks it.
    void show_deep_sky_object(const QString& name, double ra_hours, double dec_deg);

    const sim::SolarSystem& sim;

protected:
    std::shared_ptr<const planner::Sky> record_sky() override;

private:
    void init_ui();

    SkyMapView* view = nullptr;
    QCheckBox* chk_constellations = nullptr;
    QCheckBox* chk_names = nullptr;
    QCheckBox* chk_grid = nullptr;
    QCheckBox* chk_minor = nullptr;
    QCheckBox* chk_deep_sky = nullptr;
    QDoubleSpinBox* spin_deep_sky_mag = nullptr;
    QCheckBox* chk_field = nullptr;
    QSpinBox* spin_field_turn = nullptr;
    QLabel* lbl_field = nullptr;
    QTextEdit* txt_info = nullptr;
    QPushButton* btn_add_observation = nullptr;
    QPushButton* btn_add_tonight = nullptr;
    QPushButton* btn_close = nullptr;
};
