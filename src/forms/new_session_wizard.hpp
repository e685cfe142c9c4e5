#pragma once
// Creates an observing session in two steps: the session's name, place, date and notes, then,
// optionally, a first observed object with its category and a description.

#include "common/date_text.hpp"
#include "database/database.hpp"
#include "observations/observation_log.hpp"
#include "planner/sky.hpp"

#include <QString>
#include <QWizard>
#include <QWizardPage>

#include <memory>
#include <optional>

class ObservationEquipmentBox;
class QComboBox;
class QLineEdit;
class QTextEdit;

/// The observation categories, in the order the lists offer them.
const QStringList& observation_categories();

class SessionInfoPage : public QWizardPage {
    Q_OBJECT
public:
    explicit SessionInfoPage(const QString& db_path, QWidget* parent = nullptr);

    /// Fills cb_loc with the observer locations by name; a database error leaves it empty.
    void load_locations();
    /// Complete while both the name and the date hold some text (blanks count).
    bool isComplete() const override;
    /// Next: refuses, naming the field, a date that is not a real "AAAA-MM-DD HH:MM:SS" instant.
    bool validatePage() override;

    /// The session as typed on this page, dated `date`.
    observations::NewSession session(const TypedUtc& date) const;
    /// The typed date, as it stands.
    QString date_text() const;
    /// The chosen location's id; none when the list is empty.
    std::optional<qlonglong> location_id() const;
    /// Chooses the location with this id when it is listed; otherwise the choice stays.
    void select_location(qlonglong id);
    /// Replaces the typed date.
    void set_date_text(const QString& text);
    /// Replaces the session's name.
    void set_session_name(const QString& name);

private:
    QString db_path;
    QLineEdit* txt_name = nullptr;
    QComboBox* cb_loc = nullptr;
    QLineEdit* txt_date = nullptr;
    QTextEdit* txt_notes = nullptr;
};

class ObservationsPage : public QWizardPage {
    Q_OBJECT
public:
    explicit ObservationsPage(QWidget* parent = nullptr);

    /// Fills in the first observation; a category the list does not hold is left as it is.
    void prefill(const QString& object, const QString& category, const QString& description);
    /// The first observation as typed, at `date`; none when no object is named.
    std::optional<observations::NewObservation> first_observation(const TypedUtc& date) const;
    /// What it was made with (see ObservationEquipmentBox).
    ObservationEquipmentBox* equipment_box() const { return box_equipment; }

private:
    ObservationEquipmentBox* box_equipment = nullptr;
    QLineEdit* txt_obj = nullptr;
    QComboBox* cb_cat = nullptr;
    QTextEdit* txt_desc = nullptr;
};

/// What a plan made elsewhere fills in before the wizard is shown.
struct SessionPrefill {
    QString session_name;
    std::optional<qlonglong> location_id;
    QString date_utc; ///< "AAAA-MM-DD HH:MM:SS"
    QString object_name;
    QString category; ///< one of observation_categories()
    QString description;
    /// The object's right ascension and declination, degrees, when known: stored with the first
    /// observation if its object is still this one.
    std::optional<double> ra_deg;
    std::optional<double> dec_deg;
};

class NewSessionWizard : public QWizard {
    Q_OBJECT
public:
    NewSessionWizard(const QString& db_path, QWidget* parent = nullptr);

    /// Fills in the place, the date and the first object; the user may still change them.
    void prefill(const SessionPrefill& values);
    /// With a sky, the first observation is stored with the observed altitude and azimuth of its
    /// object at the session's date, seen from the chosen location (without them when the object
    /// or the location cannot be told).
    void set_sky(std::shared_ptr<const planner::Sky> sky);

    /// Finish: stores the session and, when an object is named, its first object and observation,
    /// all in one transaction. On failure, an impossible date included, the user is told why,
    /// nothing is stored and the wizard stays open.
    void accept() override;

    /// Whether the last Finish stored a first observation with the session.
    bool stored_first_observation() const { return stored_first_observation_; }

    /// How long a save waits for another connection's write lock before it fails.
    int busy_timeout_ms = db::BUSY_TIMEOUT_MS;

private:
    /// Where the object stood at jd from the chosen location; none without a sky or a location.
    std::optional<observations::SkyPosition> position_of(const QString& object, double jd) const;

    QString db_path;
    bool stored_first_observation_ = false;
    /// The prefilled object and its coordinates, for the first observation.
    SessionPrefill prefilled_;
    SessionInfoPage* page1 = nullptr;
    ObservationsPage* page2 = nullptr;
    std::shared_ptr<const planner::Sky> sky;
};
