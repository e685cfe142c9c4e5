#pragma once
// The non-modal sky map window: the chart, three display options, the data of the object last
// clicked and a button that starts an observation of it in the active session form.

#include "forms/refreshable_window.hpp"
#include "forms/sky_map_view.hpp"

#include <QDialog>
#include <QVariantMap>

#include <memory>

class ActiveSessionForm;
class QCheckBox;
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

class SkyMapForm : public QDialog, public RefreshableWindow {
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
    /// Starts an observation of the selected object; warns when nothing is selected.
    void add_to_observation();
    /// Puts the selected object on the observing list of "Esta Noche"; warns when nothing is
    /// selected.
    void add_to_tonight();

    const sim::SolarSystem& sim;
    /// The last object clicked; empty until the first click.
    QVariantMap current_selected_info;

    /// The object an observation is started for.
    struct ObservedObject {
        QString name;
        QString category; ///< one of the log's categories
        double ra_deg = 0.0;
        double dec_deg = 0.0;
    };

protected:
    /// Opens the active session form on the session being held now (the newest whose night holds
    /// the present instant) prefilled with the object, and runs it modally. Without one, offers to
    /// start a session in the new-session wizard, prefilled with the object as its first
    /// observation, or, when the log holds older sessions, to choose one of them; the active
    /// session form follows either.
    virtual void open_observation_form(const ObservedObject& object);
    /// Shows a window this one opens modally and returns its result. Tests override it to
    /// inspect the window without a nested event loop.
    virtual int run_modal(QDialog& dialog);

private:
    void init_ui();
    /// Runs the wizard for a new session whose first observation is the object; returns whether
    /// a session was stored.
    bool start_session_with(const ObservedObject& object, ActiveSessionForm& form,
                            std::shared_ptr<const planner::Sky> sky);

    SkyMapView* view = nullptr;
    QCheckBox* chk_constellations = nullptr;
    QCheckBox* chk_names = nullptr;
    QCheckBox* chk_grid = nullptr;
    QCheckBox* chk_minor = nullptr;
    QCheckBox* chk_field = nullptr;
    QSpinBox* spin_field_turn = nullptr;
    QLabel* lbl_field = nullptr;
    QTextEdit* txt_info = nullptr;
    QPushButton* btn_add_observation = nullptr;
    QPushButton* btn_add_tonight = nullptr;
    QPushButton* btn_close = nullptr;
};
