#pragma once
// The non-modal sky map window: the chart, three display options, the data of the object last
// clicked and a button that starts an observation of it in the active session form.

#include "forms/refreshable_window.hpp"
#include "forms/sky_map_view.hpp"

#include <QDialog>
#include <QVariantMap>

class QCheckBox;
class QLabel;
class QPushButton;
class QTextEdit;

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

protected:
    /// Opens the active session form prefilled with these values and runs it modally. With no
    /// session in the log, offers to start one first in the new-session wizard, prefilled with
    /// the object as its first observation, and goes on to the active session form after it.
    virtual void open_observation_form(const QString& name, const QString& category,
                                       const QString& description);
    /// Shows a window this one opens modally and returns its result. Tests override it to
    /// inspect the window without a nested event loop.
    virtual int run_modal(QDialog& dialog);

private:
    void init_ui();
    /// The line above the chart while the stars are awaited or could not be read, with
    /// "Reintentar" once the tries are over.
    void show_stars_state();

    SkyMapView* view = nullptr;
    QCheckBox* chk_constellations = nullptr;
    QCheckBox* chk_names = nullptr;
    QCheckBox* chk_grid = nullptr;
    QCheckBox* chk_minor = nullptr;
    QTextEdit* txt_info = nullptr;
    QPushButton* btn_add_observation = nullptr;
    QPushButton* btn_add_tonight = nullptr;
    QPushButton* btn_close = nullptr;
    QLabel* lbl_db_status = nullptr;
    QPushButton* btn_retry = nullptr;
};
