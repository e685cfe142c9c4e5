#include "forms/sky_map_form.hpp"

#include "astro/constellation.hpp"
#include "astro/coordinate_text.hpp"
#include "astro/time.hpp"
#include "common/clock.hpp"
#include "common/db_error_text.hpp"
#include "common/prompts.hpp"
#include "common/sql_connection.hpp"
#include "database/database.hpp"
#include "events/body_report.hpp"
#include "forms/active_session_form.hpp"
#include "forms/new_session_wizard.hpp"
#include "observations/equipment_store.hpp"
#include "observations/observing_list.hpp"
#include "planner/session_sky.hpp"
#include "planner/sky.hpp"
#include "planner/targets.hpp"
#include "simulation/body_names.hpp"
#include "simulation/solar_system.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

#include <optional>

SkyMapForm::SkyMapForm(const sim::SolarSystem& model, QWidget* parent)
    : QDialog(parent), sim(model) {
    init_ui();
}

void SkyMapForm::init_ui() {
    setWindowTitle(QStringLiteral("Bóveda Celeste (Vista Geocéntrica)"));
    resize(1000, 600);
    setModal(false);

    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Ascensión Recta (0-24h) horizontal, Declinación "
                                             "(-90° a +90°) vertical. Arrastrar para mover, "
                                             "rueda para zoom."),
                              this));
    chk_constellations = new QCheckBox(QStringLiteral("Líneas Constelaciones"), this);
    chk_constellations->setObjectName(QStringLiteral("chk_constellations"));
    chk_names = new QCheckBox(QStringLiteral("Mostrar Nombres"), this);
    chk_names->setObjectName(QStringLiteral("chk_names"));
    chk_grid = new QCheckBox(QStringLiteral("Cuadrícula AR/Dec"), this);
    chk_grid->setObjectName(QStringLiteral("chk_grid"));
    chk_minor = new QCheckBox(QStringLiteral("Cuerpos Menores"), this);
    chk_minor->setObjectName(QStringLiteral("chk_minor"));
    // Set before connecting, so that building the window triggers no rebuild.
    chk_constellations->setChecked(true);
    chk_names->setChecked(false);
    chk_grid->setChecked(true);
    chk_minor->setChecked(true);
    for (QCheckBox* box : {chk_constellations, chk_names, chk_grid, chk_minor}) {
        top->addWidget(box);
        connect(box, &QCheckBox::stateChanged, this, &SkyMapForm::update_options);
    }
    layout->addLayout(top);

    auto* field_row = new QHBoxLayout;
    chk_field = new QCheckBox(QStringLiteral("Campo del equipo"), this);
    chk_field->setObjectName(QStringLiteral("chk_field"));
    chk_field->setToolTip(QStringLiteral("El campo del ocular o de la cámara elegidos en "
                                         "Herramientas > Equipo, sobre el objeto seleccionado o "
                                         "en el centro de la carta"));
    spin_field_turn = new QSpinBox(this);
    spin_field_turn->setObjectName(QStringLiteral("spin_field_turn"));
    spin_field_turn->setRange(0, 359);
    spin_field_turn->setSuffix(QStringLiteral("°"));
    spin_field_turn->setWrapping(true);
    lbl_field = new QLabel(this);
    lbl_field->setObjectName(QStringLiteral("lbl_field"));
    field_row->addWidget(chk_field);
    field_row->addWidget(new QLabel(QStringLiteral("Giro de la cámara:"), this));
    field_row->addWidget(spin_field_turn);
    field_row->addWidget(lbl_field, 1);
    layout->addLayout(field_row);
    connect(chk_field, &QCheckBox::toggled, this, &SkyMapForm::update_field);
    connect(spin_field_turn, &QSpinBox::valueChanged, this, &SkyMapForm::update_field);

    auto* main_row = new QHBoxLayout;
    view = new SkyMapView(sim, this);
    view->setObjectName(QStringLiteral("view"));
    // Said in the window while the stars are awaited or could not be read.
    layout->insertWidget(layout->indexOf(top) + 1, new DatabaseWaitBar(view->stars_wait(), this));
    connect(view, &SkyMapView::object_selected, this, &SkyMapForm::show_object_info);
    main_row->addWidget(view, 3);

    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel(QStringLiteral("Datos del Objeto Seleccionado:"), this));
    txt_info = new QTextEdit(this);
    txt_info->setObjectName(QStringLiteral("txt_info"));
    txt_info->setReadOnly(true);
    // Wide enough to keep the sexagesimal coordinates of a selection on one line.
    txt_info->setMaximumWidth(300);
    side->addWidget(txt_info);
    btn_add_observation = new QPushButton(QStringLiteral("Añadir a Observación"), this);
    btn_add_observation->setObjectName(QStringLiteral("btn_add_observation"));
    btn_add_observation->setStyleSheet(
        QStringLiteral("font-weight: bold; background-color: #2196F3; color: white;"));
    connect(btn_add_observation, &QPushButton::clicked, this, &SkyMapForm::add_to_observation);
    side->addWidget(btn_add_observation);
    btn_add_tonight = new QPushButton(QStringLiteral("Añadir a Esta Noche"), this);
    btn_add_tonight->setObjectName(QStringLiteral("btn_add_tonight"));
    connect(btn_add_tonight, &QPushButton::clicked, this, &SkyMapForm::add_to_tonight);
    side->addWidget(btn_add_tonight);
    disable_when_read_only({btn_add_observation, btn_add_tonight});
    btn_close = new QPushButton(QStringLiteral("Cerrar"), this);
    btn_close->setObjectName(QStringLiteral("btn_close"));
    connect(btn_close, &QPushButton::clicked, this, &QDialog::accept);
    side->addWidget(btn_close);
    main_row->addLayout(side, 1);
    layout->addLayout(main_row);
}

void SkyMapForm::update_view() {
    view->update_sky();
}

void SkyMapForm::centre_on(double ra_hours, double dec_deg) {
    // The view's final size first: a later resize keeps its top left corner, not its centre.
    layout()->activate();
    view->centre_on_sky(ra_hours, dec_deg);
}

void SkyMapForm::update_options() {
    view->show_constellations = chk_constellations->isChecked();
    view->show_names = chk_names->isChecked();
    view->show_grid = chk_grid->isChecked();
    view->show_minor_bodies = chk_minor->isChecked();
    view->clear_chart();
    update_view();
    update_field();
}

void SkyMapForm::update_field() {
    view->clear_field();
    lbl_field->clear();
    if (!chk_field->isChecked()) {
        return;
    }
    std::optional<observations::FieldOfView> field;
    try {
        const observations::EquipmentStore store(db::get_db_path());
        field = observations::field_of_view(store.inventory(), store.current());
    } catch (const std::exception& e) {
        qWarning("Failed to read the equipment: %s", e.what());
    }
    if (!field) {
        lbl_field->setText(QStringLiteral("Elija en Herramientas > Equipo un telescopio con un "
                                          "ocular o una cámara, o unos prismáticos."));
        return;
    }
    const auto [ra_hours, dec_deg] = current_selected_info.isEmpty()
                                         ? view->centre_sky()
                                         : std::pair{current_selected_info.value("ra").toDouble(),
                                                     current_selected_info.value("dec").toDouble()};
    // Only a camera's rectangle has a side to turn.
    spin_field_turn->setEnabled(field->rectangle);
    const double turn = field->rectangle ? spin_field_turn->value() : 0.0;
    const QString label = QString::fromStdString(field->label);
    view->set_field(observations::field_outline(ra_hours * 15.0, dec_deg, *field, turn),
                    ra_hours * 15.0, label);
    lbl_field->setText(label);
}

void SkyMapForm::show_object_info(const QVariantMap& info) {
    current_selected_info = info;
    update_field();
    QString text;
    text += QStringLiteral("Nombre: ") +
            QString::fromStdString(sim::display_name(info.value("name").toString().toStdString())) +
            '\n';
    text += QStringLiteral("Tipo: ") + info.value("type").toString() + '\n';
    text += QStringLiteral("A.R.: ") + QString::number(info.value("ra").toDouble(), 'f', 2) +
            QStringLiteral(" h\n");
    text += QStringLiteral("Dec.: ") + QString::number(info.value("dec").toDouble(), 'f', 2) +
            QStringLiteral("°\n");
    const double ra = info.value("ra").toDouble();
    const double dec = info.value("dec").toDouble();
    text += QString::fromStdString(astro::observer_coordinates(ra, dec)) + '\n';
    text += QStringLiteral("Constelación: ") +
            QString::fromStdString(astro::constellation_es(ra, dec)) + '\n';
    const QVariant mag = info.value("mag");
    if (!(mag.typeId() == QMetaType::QString && mag.toString() == QLatin1String("N/A"))) {
        text += QStringLiteral("Magnitud: ") + QString::number(mag.toDouble(), 'f', 2) + '\n';
    } else {
        // A body of the Solar System: its magnitude at the model's instant, as the information
        // panel gives it; none when it has no law or no photometry.
        std::optional<double> body_mag;
        try {
            body_mag = events::body_report(sim, info.value("name").toString().toStdString(),
                                           db::get_db_path())
                           .magnitude;
        } catch (const std::exception&) {
            // A database another program holds: the record is shown without it.
        }
        if (body_mag) {
            text += QStringLiteral("Magnitud: ") + QString::number(*body_mag, 'f', 1) + '\n';
        }
    }
    if (info.contains("bv")) {
        text += QStringLiteral("Índice B-V: ") +
                QString::number(info.value("bv").toDouble(), 'f', 2) + '\n';
    }
    txt_info->setPlainText(text);
}

void SkyMapForm::add_to_observation() {
    if (current_selected_info.isEmpty()) {
        prompts().warning(this, QStringLiteral("Atención"),
                          QStringLiteral("Seleccione un objeto de la bóveda celeste primero "
                                         "haciendo clic sobre él."));
        return;
    }
    const QVariantMap& info = current_selected_info;
    ObservedObject object;
    object.name = info.value("name").toString();
    object.category = QString::fromStdString(
        planner::observed_category(info.value("type").toString().toStdString()));
    // The chart gives the right ascension in hours; the log keeps degrees.
    object.ra_deg = info.value("ra").toDouble() * 15.0;
    object.dec_deg = info.value("dec").toDouble();
    open_observation_form(object);
}

void SkyMapForm::add_to_tonight() {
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

bool SkyMapForm::start_session_with(const ObservedObject& object, ActiveSessionForm& form,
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

void SkyMapForm::open_observation_form(const ObservedObject& object) {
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
    // The chart's own model tells where the object stood and what it is.
    std::shared_ptr<const planner::Sky> sky;
    try {
        sky = std::make_shared<const planner::Sky>(path, sim);
        form.set_sky(sky);
    } catch (const std::exception&) {
        // Without it the observation is stored without where the object stood.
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

int SkyMapForm::run_modal(QDialog& dialog) {
    return dialog.exec();
}
