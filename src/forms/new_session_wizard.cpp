#include "forms/new_session_wizard.hpp"

#include "common/clock.hpp"
#include "common/db_error_text.hpp"
#include "common/prompts.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QVBoxLayout>

const QStringList& observation_categories() {
    static const QStringList categories = {QStringLiteral("Planeta"),
                                           QStringLiteral("Estrella"),
                                           QStringLiteral("Cielo Profundo (DSO)"),
                                           QStringLiteral("Cometa"),
                                           QStringLiteral("Asteroide"),
                                           QStringLiteral("Luna")};
    return categories;
}

namespace {

QHBoxLayout* labelled_row(const QString& label, QWidget* field) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(label));
    row->addWidget(field, 1);
    return row;
}

} // namespace

SessionInfoPage::SessionInfoPage(const QString& path, QWidget* parent)
    : QWizardPage(parent), db_path(path) {
    setTitle(QStringLiteral("Detalles de la Sesión"));
    setSubTitle(
        QStringLiteral("Introduzca la ubicación, fecha y notas generales de la observación."));

    auto* layout = new QVBoxLayout(this);

    txt_name = new QLineEdit(QStringLiteral("Sesión ") +
                             now_local().date().toString(QStringLiteral("yyyy-MM-dd")));
    connect(txt_name, &QLineEdit::textChanged, this, &QWizardPage::completeChanged);
    registerField(QStringLiteral("session_name*"), txt_name);
    layout->addLayout(labelled_row(QStringLiteral("Nombre Sesión:"), txt_name));

    cb_loc = new QComboBox;
    load_locations();
    layout->addLayout(labelled_row(QStringLiteral("Ubicación:"), cb_loc));

    txt_date = new QLineEdit(now_utc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    connect(txt_date, &QLineEdit::textChanged, this, &QWizardPage::completeChanged);
    registerField(QStringLiteral("session_date*"), txt_date);
    layout->addLayout(labelled_row(QStringLiteral("Fecha (UTC):"), txt_date));

    layout->addWidget(new QLabel(QStringLiteral("Notas (Clima, Seeing, Transparencia, etc.):")));
    txt_notes = new QTextEdit;
    txt_notes->setAcceptRichText(false);
    layout->addWidget(txt_notes);
}

void SessionInfoPage::load_locations() {
    cb_loc->clear();
    try {
        SQLite::Database conn = db::open_database(db_path.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement q(conn, "SELECT id, name FROM observer_locations ORDER BY name");
        while (q.executeStep()) {
            cb_loc->addItem(QString::fromStdString(q.getColumn(1).getString()),
                            QVariant::fromValue<qlonglong>(q.getColumn(0).getInt64()));
        }
    } catch (const std::exception&) {
        // No place to choose from is not an error: the session is stored without one.
        cb_loc->clear();
    }
}

bool SessionInfoPage::isComplete() const {
    // Any text counts, the prefilled one included: QWizard's own rule would treat an untouched
    // prefilled field as empty.
    return !txt_name->text().isEmpty() && !txt_date->text().isEmpty();
}

bool SessionInfoPage::validatePage() {
    if (parse_typed_utc(txt_date->text())) {
        return true;
    }
    prompts().warning(this, QStringLiteral("Atención"),
                      date_refusal(QStringLiteral("Fecha (UTC)"), txt_date->text()));
    txt_date->setFocus();
    return false;
}

ObservationsPage::ObservationsPage(QWidget* parent) : QWizardPage(parent) {
    setTitle(QStringLiteral("Observaciones (Opcional)"));
    setSubTitle(
        QStringLiteral("Puede añadir un objeto inicial a la sesión. (Podrá añadir más después)."));

    auto* layout = new QVBoxLayout(this);
    txt_obj = new QLineEdit;
    registerField(QStringLiteral("obs_obj"), txt_obj);
    layout->addLayout(labelled_row(QStringLiteral("Nombre del Objeto:"), txt_obj));

    cb_cat = new QComboBox;
    cb_cat->addItems(observation_categories());
    layout->addLayout(labelled_row(QStringLiteral("Categoría:"), cb_cat));

    layout->addWidget(new QLabel(QStringLiteral("Descripción de la observación:")));
    txt_desc = new QTextEdit;
    txt_desc->setAcceptRichText(false);
    layout->addWidget(txt_desc);
}

NewSessionWizard::NewSessionWizard(const QString& path, QWidget* parent)
    : QWizard(parent), db_path(path) {
    setWindowTitle(QStringLiteral("Asistente de Nueva Observación"));
    resize(600, 450);
    // The interface is Spanish whatever translations the system offers.
    setButtonText(QWizard::BackButton, QStringLiteral("< Atrás"));
    setButtonText(QWizard::NextButton, QStringLiteral("Siguiente >"));
    setButtonText(QWizard::FinishButton, QStringLiteral("Finalizar"));
    setButtonText(QWizard::CancelButton, QStringLiteral("Cancelar"));
    page1 = new SessionInfoPage(db_path);
    page2 = new ObservationsPage;
    addPage(page1);
    addPage(page2);
}

void NewSessionWizard::save(const TypedUtc& date_utc) {
    SQLite::Database conn = db::open_database(db_path.toStdString(), SQLite::OPEN_READWRITE);
    conn.setBusyTimeout(busy_timeout_ms);
    // The write lock is taken up front, so the three rows go in together or not at all.
    SQLite::Transaction tx(conn, SQLite::TransactionBehavior::IMMEDIATE);

    const std::string name = page1->txt_name->text().toStdString();
    // Stored in the one text form every other date uses, so the diary sorts and reads it.
    const std::string date = date_utc.text.toStdString();
    const std::string notes = page1->txt_notes->toPlainText().toStdString();
    const QVariant location = page1->cb_loc->currentData();
    const double jd = date_utc.jd;

    SQLite::Statement session(conn,
                              "INSERT INTO obs_sessions(name, location_id, date_utc, date_jd, "
                              "notes) VALUES(?, ?, ?, ?, ?)");
    session.bind(1, name);
    if (location.isValid()) {
        session.bind(2, static_cast<int64_t>(location.toLongLong()));
    } else {
        session.bind(2);
    }
    session.bind(3, date);
    session.bind(4, jd);
    session.bind(5, notes);
    session.exec();
    const int64_t session_id = conn.getLastInsertRowid();

    const QString object_name = page2->txt_obj->text().trimmed();
    if (!object_name.isEmpty()) {
        SQLite::Statement object(
            conn, "INSERT INTO obs_objects(session_id, object_name, description) VALUES(?, ?, ?)");
        object.bind(1, session_id);
        object.bind(2, object_name.toStdString());
        object.bind(3, page2->cb_cat->currentText().toStdString());
        object.exec();
        const int64_t object_id = conn.getLastInsertRowid();

        SQLite::Statement observation(conn, "INSERT INTO obs_observations(session_id, object_id, "
                                            "description, utc, jd) VALUES(?, ?, ?, ?, ?)");
        observation.bind(1, session_id);
        observation.bind(2, object_id);
        observation.bind(3, page2->txt_desc->toPlainText().toStdString());
        observation.bind(4, date);
        observation.bind(5, jd);
        observation.exec();
    }
    tx.commit();
}

void NewSessionWizard::accept() {
    const auto date = parse_typed_utc(page1->txt_date->text());
    if (!date) {
        prompts().warning(this, QStringLiteral("Atención"),
                          date_refusal(QStringLiteral("Fecha (UTC)"), page1->txt_date->text()));
        return; // nothing stored; the wizard stays open
    }
    try {
        save(*date);
    } catch (const std::exception& e) {
        prompts().critical(this, QStringLiteral("Error"),
                           QStringLiteral("Error al guardar la sesión: ") +
                               db_error_text(QString::fromUtf8(e.what())));
        return; // stays open with the user's entries, to finish again or cancel
    }
    prompts().information(this, QStringLiteral("Éxito"),
                          QStringLiteral("Sesión de observación guardada correctamente."));
    QWizard::accept();
}
