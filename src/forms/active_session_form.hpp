#pragma once
// The form used at the telescope: pick a stored session, correct its name, date and notes, and
// record observations one object at a time, each optionally with one attached capture that is
// copied into the program's image folder.

#include "database/database.hpp"
#include "planner/sky.hpp"

#include <QDialog>
#include <QString>
#include <memory>
#include <optional>

class ObservationEquipmentBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

class ActiveSessionForm : public QDialog {
    Q_OBJECT
public:
    /// Builds the form and fills and selects the session list before returning, so that a caller
    /// may prefill the next observation before showing it. A session id of none or 0, or one no
    /// longer stored, selects the newest session.
    ActiveSessionForm(const QString& db_path, std::optional<qlonglong> session_id = std::nullopt,
                      QWidget* parent = nullptr);

    /// Rebuilds the session list, newest first, selecting the session given at construction when
    /// it is listed and the newest otherwise; then loads the selected session's fields.
    void populate_sessions();
    /// Shows the selected session's name, date and notes.
    void load_session_data();
    /// Stores the edited name, date and notes of the selected session; an impossible date is
    /// refused and nothing is stored.
    void save_session();
    /// Asks for a capture to attach to the next observation.
    void select_image();
    /// Stores the object, the observation (at the "Hora (UTC)" instant) and the attached capture
    /// together, or nothing.
    void add_observation();

    /// The id of the session shown in the list, if any.
    std::optional<qlonglong> selected_session() const;
    /// The session given at construction.
    std::optional<qlonglong> session_id() const { return session_id_; }
    /// The capture attached to the next observation, if any.
    const std::optional<QString>& current_img_path() const { return current_img_path_; }

    /// Fills in the next observation's object, category and description, as the sky map does for
    /// the object picked there; they stay until the observation is saved. Its right ascension and
    /// declination (degrees), when given, are stored with it if its object is still this one.
    void prefill_observation(const QString& object, const QString& category,
                             const QString& description,
                             std::optional<double> ra_deg = std::nullopt,
                             std::optional<double> dec_deg = std::nullopt);

    /// The sky the observations' altitude, azimuth and category are told from; without one the
    /// database's own is loaded when first needed.
    void set_sky(std::shared_ptr<const planner::Sky> sky);

    /// How long a save waits for another connection's write lock before it fails.
    int busy_timeout_ms = db::BUSY_TIMEOUT_MS;

private:
    void init_ui();
    void show_attachment();
    /// The sky, loaded on first use; null when the database's model cannot be read.
    const planner::Sky* sky();
    /// The log's category of the object the name field means, when the sky knows it.
    std::optional<QString> inferred_category();

    QString db_path;
    std::optional<qlonglong> session_id_;
    std::optional<QString> current_img_path_;
    /// The object prefill_observation named, with its coordinates.
    QString prefilled_object_;
    std::optional<double> prefilled_ra_deg_;
    std::optional<double> prefilled_dec_deg_;
    std::shared_ptr<const planner::Sky> sky_;
    bool sky_failed_ = false;
    /// Whether the category shown was chosen (by the user or a prefill) for the object named.
    bool category_chosen_ = false;

    QComboBox* cb_sessions = nullptr;
    QLineEdit* txt_name = nullptr;
    QLineEdit* txt_date = nullptr;
    QTextEdit* txt_notes = nullptr;
    QLineEdit* txt_obj_name = nullptr;
    QComboBox* cb_cat = nullptr;
    /// "Hora (UTC)" of the next observation: when a session is chosen, the current time if it
    /// lies within the session's night, else the session's date; then whatever the observer
    /// types, kept while observations are added.
    QLineEdit* txt_obs_time = nullptr;
    QLabel* lbl_img_path = nullptr;
    QTextEdit* txt_obs_desc = nullptr;
    /// What the next observation is made with; the combination used last at the start.
    ObservationEquipmentBox* box_equipment = nullptr;
    QPushButton* btn_save_session = nullptr;
    QPushButton* btn_attach = nullptr;
    QPushButton* btn_add_observation = nullptr;
    QPushButton* btn_close = nullptr;
};
