#include "forms/chart_record.hpp"

#include "astro/time.hpp"
#include "common/clock.hpp"
#include "common/db_error_text.hpp"
#include "common/prompts.hpp"
#include "database/database.hpp"
#include "forms/active_session_form.hpp"
#include "forms/new_session_wizard.hpp"
#include "observations/equipment_store.hpp"
#include "observations/observing_list.hpp"
#include "planner/session_sky.hpp"
#include "planner/sky.hpp"
#include "planner/targets.hpp"

#include <QLabel>

#include <optional>

void ChartRecordDialog::add_to_observation() {
    if (current_selected_info.isEmpty()) {
        prompts().warning(this, QStringLiteral("Atención"),
                          QStringLiteral("Seleccione un objeto de la bóveda celeste primero "
                                         "haciendo clic sobre él."));
        return;
    }
    const QVariantMap& info = current_selected_info;
    ObservedObject object;
    object.name = info.value("name").toString();
    // A chart may name the log's category itself (a deep-sky object); else its type tells.
    object.category = info.contains("category") ? info.value("category").toString()
                                                : QString::fromStdString(planner::observed_category(
                                                      info.value("type").toString().toStdString()));
    // The chart gives the right ascension in hours; the log keeps degrees.
    object.ra_deg = info.value("ra").toDouble() * 15.0;
    object.dec_deg = info.value("dec").toDouble();
    open_observation_form(object);
}

void ChartRecordDialog::add_to_tonight() {
    if (current_selected_info.isEmpty()) {
        prompts().warning(this, QStringLiteral("Atención"),
                          QStringLiteral("Seleccione un objeto de la bóveda celeste primero "
                                         "haciendo clic sobre él."));
        return;
    }
    const QString name = current_selected_info.value("name").toString();
    const std::string path = db::get_db_path();
    try {
        const bool added = observations::ObservingList(path).add(name);
        prompts().information(this, QStringLiteral("Esta Noche"),
                              added ? name + QStringLiteral(" añadido a la lista de Esta Noche.")
                                    : name + QStringLiteral(" ya está en la lista de Esta Noche."));
    } catch (const std::exception& e) {
        prompts().critical(this, QStringLiteral("Error"),
                           QStringLiteral("No se pudo guardar la lista: ") +
                               db_error_text(QString::fromUtf8(e.what())));
    }
}

bool ChartRecordDialog::start_session_with(const ObservedObject& object, ActiveSessionForm& form,
                                           std::shared_ptr<const planner::Sky> sky) {
    const QString db = QString::fromStdString(db::get_db_path());
    NewSessionWizard wizard(db, this);
    SessionPrefill first;
    first.object_name = object.name;
    first.category = object.category;
    first.ra_deg = object.ra_deg;
    first.dec_deg = object.dec_deg;
    wizard.prefill(first);
    wizard.set_sky(sky);
    if (run_modal(wizard) != QDialog::Accepted) {
        return false;
    }
    form.populate_sessions(); // the new session, the newest, is selected
    if (wizard.stored_first_observation()) {
        run_modal(form); // the object is already logged: the next observation is blank
        return true;
    }
    form.prefill_observation(object.name, object.category, QString(), object.ra_deg,
                             object.dec_deg);
    run_modal(form);
    return true;
}

void ChartRecordDialog::open_observation_form(const ObservedObject& object) {
    const std::string path = db::get_db_path();
    const QString db = QString::fromStdString(path);
    const double now_jd = astro::jd_of_unix_ms(now_utc().toMSecsSinceEpoch());
    std::optional<std::int64_t> current;
    try {
        current = planner::current_session(path, now_jd);
    } catch (const std::exception& e) {
        prompts().warning(this, QStringLiteral("Error"),
                          db_error_text(QString::fromUtf8(e.what())));
        return;
    }
    // Tonight's object goes into tonight's session; an older one is never chosen silently.
    ActiveSessionForm form(db, current, this);
    // The chart's own sky tells where the object stood and what it is.
    const std::shared_ptr<const planner::Sky> sky = record_sky();
    if (sky) {
        form.set_sky(sky);
    }
    if (!current) {
        if (!form.selected_session()) {
            // A fresh log has no session to add to: the object can open a new one.
            if (prompts().question(this, QStringLiteral("Nueva Sesión"),
                                   QStringLiteral("No hay ninguna sesión de observación. ¿Desea "
                                                  "iniciar una nueva sesión con este objeto?"),
                                   QMessageBox::Yes | QMessageBox::No,
                                   QMessageBox::Yes) == QMessageBox::Yes) {
                start_session_with(object, form, sky);
            }
            return;
        }
        const int choice = prompts().choose(
            this, QMessageBox::Question, QStringLiteral("Añadir a Observación"),
            QStringLiteral("Ninguna sesión del diario es de esta noche. ¿Desea iniciar una sesión "
                           "nueva con %1 o añadirlo a una sesión existente, que elegirá en la "
                           "lista?")
                .arg(object.name),
            {QStringLiteral("Nueva Sesión..."), QStringLiteral("Elegir Sesión Existente..."),
             QStringLiteral("Cancelar")});
        if (choice == 0) {
            start_session_with(object, form, sky);
            return;
        }
        if (choice != 1) {
            return;
        }
    }
    form.prefill_observation(object.name, object.category, QString(), object.ra_deg,
                             object.dec_deg);
    run_modal(form);
}

int ChartRecordDialog::run_modal(QDialog& dialog) {
    return dialog.exec();
}

std::optional<observations::FieldOfView> ChartRecordDialog::chosen_field(QLabel* note) {
    std::optional<observations::FieldOfView> field;
    try {
        const observations::EquipmentStore store(db::get_db_path());
        field = observations::field_of_view(store.inventory(), store.current());
    } catch (const std::exception& e) {
        qWarning("Failed to read the equipment: %s", e.what());
    }
    if (!field) {
        note->setText(QStringLiteral("Elija en Herramientas > Equipo un telescopio con un "
                                     "ocular o una cámara, o unos prismáticos."));
    }
    return field;
}
