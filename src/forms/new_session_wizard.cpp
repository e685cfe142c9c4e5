#include "forms/new_session_wizard.hpp"

#include "common/clock.hpp"
#include "common/db_error_text.hpp"
#include "common/eliding_combo.hpp"
#include "common/last_place.hpp"
#include "common/observation_equipment_box.hpp"
#include "common/prompts.hpp"
#include "planner/places_store.hpp"
#include "planner/session_sky.hpp"
#include "planner/targets.hpp"
#include "simulation/body_names.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QVBoxLayout>

const QStringList& observation_categories() {
    static const QStringList categories = [] {
        QStringList out;
        for (const std::string& category : planner::observation_categories()) {
            out << QString::fromStdString(category);
        }
        return out;
    }();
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
    txt_name->setObjectName(QStringLiteral("txt_name"));
    connect(txt_name, &QLineEdit::textChanged, this, &QWizardPage::completeChanged);
    registerField(QStringLiteral("session_name*"), txt_name);
    layout->addLayout(labelled_row(QStringLiteral("Nombre Sesión:"), txt_name));

    cb_loc = new ElidingComboBox;
    cb_loc->setObjectName(QStringLiteral("cb_loc"));
    load_locations();
    follow_last_place(cb_loc);
    layout->addLayout(labelled_row(QStringLiteral("Ubicación:"), cb_loc));

    txt_date = new QLineEdit(now_utc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    txt_date->setObjectName(QStringLiteral("txt_date"));
    connect(txt_date, &QLineEdit::textChanged, this, &QWizardPage::completeChanged);
    registerField(QStringLiteral("session_date*"), txt_date);
    layout->addLayout(labelled_row(QStringLiteral("Fecha (UTC):"), txt_date));

    layout->addWidget(new QLabel(QStringLiteral("Notas (Clima, Seeing, Transparencia, etc.):")));
    txt_notes = new QTextEdit;
    txt_notes->setObjectName(QStringLiteral("txt_notes"));
    txt_notes->setAcceptRichText(false);
    layout->addWidget(txt_notes);
}

void SessionInfoPage::load_locations() {
    cb_loc->clear();
    try {
        for (const planner::ObserverSite& place :
             planner::PlacesStore(db_path.toStdString()).all()) {
            cb_loc->addItem(QString::fromStdString(sim::display_name(place.name)),
                            QVariant::fromValue<qlonglong>(place.id));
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

observations::NewSession SessionInfoPage::session(const TypedUtc& date) const {
    observations::NewSession out;
    out.name = txt_name->text();
    if (const auto location = location_id()) {
        out.location_id = *location;
    }
    // Stored in the one text form every other date uses, so the diary sorts and reads it.
    out.date_utc = date.text;
    out.date_jd = date.jd;
    out.notes = txt_notes->toPlainText();
    return out;
}

QString SessionInfoPage::date_text() const {
    return txt_date->text();
}

std::optional<qlonglong> SessionInfoPage::location_id() const {
    const QVariant location = cb_loc->currentData();
    if (!location.isValid()) {
        return std::nullopt;
    }
    return location.toLongLong();
}

void SessionInfoPage::select_location(qlonglong id) {
    const int index = cb_loc->findData(QVariant::fromValue<qlonglong>(id));
    if (index >= 0) {
        cb_loc->setCurrentIndex(index);
    }
}

void SessionInfoPage::set_date_text(const QString& text) {
    txt_date->setText(text);
}

void SessionInfoPage::set_session_name(const QString& name) {
    txt_name->setText(name);
}

ObservationsPage::ObservationsPage(QWidget* parent) : QWizardPage(parent) {
    setTitle(QStringLiteral("Observaciones (Opcional)"));
    setSubTitle(
        QStringLiteral("Puede añadir un objeto inicial a la sesión. (Podrá añadir más después)."));

    auto* layout = new QVBoxLayout(this);
    txt_obj = new QLineEdit;
    txt_obj->setObjectName(QStringLiteral("txt_obj"));
    registerField(QStringLiteral("obs_obj"), txt_obj);
    layout->addLayout(labelled_row(QStringLiteral("Nombre del Objeto:"), txt_obj));

    cb_cat = new QComboBox;
    cb_cat->setObjectName(QStringLiteral("cb_cat"));
    cb_cat->addItems(observation_categories());
    layout->addLayout(labelled_row(QStringLiteral("Categoría:"), cb_cat));

    layout->addWidget(new QLabel(QStringLiteral("Descripción de la observación:")));
    txt_desc = new QTextEdit;
    txt_desc->setObjectName(QStringLiteral("txt_desc"));
    txt_desc->setAcceptRichText(false);
    layout->addWidget(txt_desc);
    box_equipment = new ObservationEquipmentBox(this);
    layout->addWidget(box_equipment);
}

void ObservationsPage::prefill(const QString& object, const QString& category,
                               const QString& description) {
    txt_obj->setText(object);
    if (observation_categories().contains(category)) {
        cb_cat->setCurrentText(category);
    }
    txt_desc->setPlainText(description);
}

std::optional<observations::NewObservation>
ObservationsPage::first_observation(const TypedUtc& date) const {
    const QString object_name = txt_obj->text().trimmed();
    if (object_name.isEmpty()) {
        return std::nullopt; // no object, no observation, whatever the other fields hold
    }
    observations::NewObservation out;
    out.object_name = object_name;
    out.category = cb_cat->currentText();
    out.description = txt_desc->toPlainText(); // as typed
    out.utc = date.text;
    out.jd = date.jd;
    return out;
}

NewSessionWizard::NewSessionWizard(const QString& path, QWidget* parent)
    : QWizard(parent), db_path(path) {
    setWindowTitle(QStringLiteral("Asistente de Nueva Observación"));
    resize(720, 600);
    // The interface is Spanish whatever translations the system offers.
    setButtonText(QWizard::BackButton, QStringLiteral("< Atrás"));
    setButtonText(QWizard::NextButton, QStringLiteral("Siguiente >"));
    setButtonText(QWizard::FinishButton, QStringLiteral("Finalizar"));
    setButtonText(QWizard::CancelButton, QStringLiteral("Cancelar"));
    page1 = new SessionInfoPage(db_path);
    page1->setObjectName(QStringLiteral("page1"));
    page2 = new ObservationsPage;
    page2->setObjectName(QStringLiteral("page2"));
    page2->equipment_box()->load(db_path.toStdString());
    addPage(page1);
    addPage(page2);
}

void NewSessionWizard::prefill(const SessionPrefill& values) {
    prefilled_ = values;
    if (!values.session_name.isEmpty()) {
        page1->set_session_name(values.session_name);
    }
    if (values.location_id) {
        page1->select_location(*values.location_id);
    }
    if (!values.date_utc.isEmpty()) {
        page1->set_date_text(values.date_utc);
    }
    if (!values.object_name.isEmpty()) {
        page2->prefill(values.object_name, values.category, values.description);
    }
}

void NewSessionWizard::set_sky(std::shared_ptr<const planner::Sky> value) {
    sky = std::move(value);
}

std::optional<observations::SkyPosition> NewSessionWizard::position_of(const QString& object,
                                                                       double jd) const {
    const auto location = page1->location_id();
    if (!sky || !location) {
        return std::nullopt;
    }
    try {
        return planner::seen_from_place(*sky, *location, object.trimmed().toStdString(), jd);
    } catch (const std::exception&) {
        return std::nullopt; // the observation is stored without it
    }
}

void NewSessionWizard::accept() {
    const auto date = parse_typed_utc(page1->date_text());
    if (!date) {
        prompts().warning(this, QStringLiteral("Atención"),
                          date_refusal(QStringLiteral("Fecha (UTC)"), page1->date_text()));
        return; // nothing stored; the wizard stays open
    }
    auto first = page2->first_observation(*date);
    std::optional<observations::SkyPosition> position;
    if (first && first->object_name == prefilled_.object_name.trimmed()) {
        first->ra_deg = prefilled_.ra_deg;
        first->dec_deg = prefilled_.dec_deg;
    }
    if (first) {
        QString problem;
        const auto equipment = page2->equipment_box()->equipment(&problem);
        if (!equipment) {
            prompts().warning(this, QStringLiteral("Atención"), problem);
            return;
        }
        first->equipment = *equipment;
        // Where the object stood when the session says it was seen, from the chosen place.
        position = position_of(first->object_name, date->jd);
    }
    try {
        // The session and its first observation go in together or not at all.
        observations::ObservationLog(db_path.toStdString(), busy_timeout_ms)
            .create_session(page1->session(*date), first, position);
        stored_first_observation_ = first.has_value();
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
