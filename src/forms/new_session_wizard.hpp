#pragma once
// Creates an observing session in two steps: the session's name, place, date and notes, then,
// optionally, a first observed object with its category and a description.

#include "database/database.hpp"
#include "io/date_text.hpp"
#include "observations/observation_log.hpp"

#include <QString>
#include <QWizard>
#include <QWizardPage>

#include <optional>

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
    observations::NewSession session(const io::TypedUtc& date) const;
    /// The typed date, as it stands.
    QString date_text() const;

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

    /// Fills in the first observation, as the sky map does for the object picked there.
    void prefill(const QString& object, const QString& category, const QString& description);
    /// The first observation as typed, at `date`; none when no object is named.
    std::optional<observations::NewObservation> first_observation(const io::TypedUtc& date) const;

private:
    QLineEdit* txt_obj = nullptr;
    QComboBox* cb_cat = nullptr;
    QTextEdit* txt_desc = nullptr;
};

class NewSessionWizard : public QWizard {
    Q_OBJECT
public:
    NewSessionWizard(const QString& db_path, QWidget* parent = nullptr);

    /// Finish: stores the session and, when an object is named, its first object and observation,
    /// all in one transaction. On failure, an impossible date included, the user is told why,
    /// nothing is stored and the wizard stays open.
    void accept() override;

    /// Fills in the first observation of the new session.
    void prefill_first_observation(const QString& object, const QString& category,
                                   const QString& description);
    /// Whether the last Finish stored a first observation with the session.
    bool stored_first_observation() const { return stored_first_observation_; }

    /// How long a save waits for another connection's write lock before it fails.
    int busy_timeout_ms = db::BUSY_TIMEOUT_MS;

private:
    QString db_path;
    bool stored_first_observation_ = false;
    SessionInfoPage* page1 = nullptr;
    ObservationsPage* page2 = nullptr;
};
