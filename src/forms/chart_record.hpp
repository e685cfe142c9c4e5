#pragma once
// What a chart window does with the object last clicked: put it on the observing list of "Esta
// Noche" or start an observation of it in the log. The sky chart and the local sky share it.

#include "observations/equipment_store.hpp"

#include <QDialog>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class ActiveSessionForm;
class QLabel;

namespace planner {
class Sky;
}

class ChartRecordDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

    /// The last object clicked; empty until the first click. Its record holds at least "name",
    /// "type" (the chart's type: "Estrella" for a star), "ra" (hours) and "dec" (degrees).
    QVariantMap current_selected_info;

    /// The object an observation is started for.
    struct ObservedObject {
        QString name;
        QString category; ///< one of the log's categories
        double ra_deg = 0.0;
        double dec_deg = 0.0;
    };

    /// Starts an observation of the selected object; warns when nothing is selected.
    void add_to_observation();
    /// Puts the selected object on the observing list of "Esta Noche"; warns when nothing is
    /// selected.
    void add_to_tonight();

protected:
    /// The field of the equipment chosen in "Equipo"; none when it gives no field (or cannot be
    /// read), and then `note` says what to choose.
    static std::optional<observations::FieldOfView> chosen_field(QLabel* note);
    /// The sky an observation started here is placed with (where the object stood); none when it
    /// cannot be had, and the observation is stored without it.
    virtual std::shared_ptr<const planner::Sky> record_sky() = 0;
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
    /// Runs the wizard for a new session whose first observation is the object; returns whether
    /// a session was stored.
    bool start_session_with(const ObservedObject& object, ActiveSessionForm& form,
                            std::shared_ptr<const planner::Sky> sky);
};
