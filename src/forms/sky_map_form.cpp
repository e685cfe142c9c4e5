/*
 * Runs the non-modal sky chart window: it builds the controls around a SkyMapView, passes option
 * changes into the view and shows the record of whatever the view reports as clicked. The
 * constellation, name, grid and minor-body boxes go through update_options, which rebuilds the
 * whole chart. The deep-sky box and its magnitude limit act on the view's deep-sky layer directly.
 * The last clicked record is kept in current_selected_info, and update_field reads it to place the
 * equipment's field outline, so a selection must be stored before the field is redrawn. record_sky
 * gives the base dialog a planner::Sky built from the same model, or null when the database cannot
 * be opened.
 */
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
#include "store/deep_sky_store.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

#include <optional>

// sim is a reference member, so the model passed in must outlive the form; the view below draws
// from the same model.
SkyMapForm::SkyMapForm(const sim::SolarSystem& model, QWidget* parent)
    : ChartRecordDialog(parent), sim(model) {
    init_ui();
}

// Builds the rows from top to bottom: the options, then the deep-sky and field controls, then the
// chart beside the side panel. The database wait bar is inserted after the others are laid out.
void SkyMapForm::init_ui() {
    setWindowTitle(QStringLiteral("Bóveda Celeste (Vista Geocéntrica)"));
    resize(1000, 600);
    // Non-modal, so other windows of the program keep taking input while the chart is open.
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
    // Each of the four boxes calls update_options, which reads all four states afresh, so toggling
    // any one of them rebuilds the whole chart.
    for (QCheckBox* box : {chk_constellations, chk_names, chk_grid, chk_minor}) {
        top->addWidget(box);
        connect(box, &QCheckBox::stateChanged, this, &SkyMapForm::update_options);
    }
    layout->addLayout(top);

    auto* field_row = new QHBoxLayout;
    chk_deep_sky = new QCheckBox(QStringLiteral("Objetos de Cielo Profundo"), this);
    chk_deep_sky->setObjectName(QStringLiteral("chk_deep_sky"));
    // The box is checked before its handler is connected further down, so this setting sends
    // nothing to the view.
    chk_deep_sky->setChecked(true);
    spin_deep_sky_mag = new QDoubleSpinBox(this);
    spin_deep_sky_mag->setObjectName(QStringLiteral("spin_deep_sky_mag"));
    spin_deep_sky_mag->setRange(0.0, 14.0); // the catalogue holds objects to magnitude 14
    spin_deep_sky_mag->setDecimals(1);
    spin_deep_sky_mag->setSingleStep(0.5);
    spin_deep_sky_mag->setValue(10.0);
    spin_deep_sky_mag->setToolTip(QStringLiteral("Se muestran los objetos de cielo profundo "
                                                 "hasta esta magnitud"));
    auto* lbl_deep_sky_mag = new QLabel(QStringLiteral("Magnitud límite:"), this);
    lbl_deep_sky_mag->setBuddy(spin_deep_sky_mag);
    field_row->addWidget(chk_deep_sky);
    field_row->addWidget(lbl_deep_sky_mag);
    field_row->addWidget(spin_deep_sky_mag);
    field_row->addSpacing(20);
    chk_field = new QCheckBox(QStringLiteral("Campo del equipo"), this);
    chk_field->setObjectName(QStringLiteral("chk_field"));
    chk_field->setToolTip(QStringLiteral("El campo del ocular o de la cámara elegidos en "
                                         "Herramientas > Equipo, sobre el objeto seleccionado o "
                                         "en el centro de la carta"));
    spin_field_turn = new QSpinBox(this);
    spin_field_turn->setObjectName(QStringLiteral("spin_field_turn"));
    spin_field_turn->setRange(0, 359);
    spin_field_turn->setSuffix(QStringLiteral("°"));
    // Wrapping steps 359 up to 0 and 0 down to 359, one full turn.
    spin_field_turn->setWrapping(true);
    lbl_field = new QLabel(this);
    lbl_field->setObjectName(QStringLiteral("lbl_field"));
    field_row->addWidget(chk_field);
    field_row->addWidget(new QLabel(QStringLiteral("Giro de la cámara:"), this));
    field_row->addWidget(spin_field_turn);
    field_row->addWidget(lbl_field, 1);
    layout->addLayout(field_row);
    // Both the box and the turn redraw the field; update_field removes the old outline first, so
    // repeated calls never stack outlines.
    connect(chk_field, &QCheckBox::toggled, this, &SkyMapForm::update_field);
    connect(spin_field_turn, &QSpinBox::valueChanged, this, &SkyMapForm::update_field);

    auto* main_row = new QHBoxLayout;
    view = new SkyMapView(sim, this);
    view->setObjectName(QStringLiteral("view"));
    // Said in the window while the stars are awaited or could not be read.
    layout->insertWidget(layout->indexOf(top) + 1, new DatabaseWaitBar(view->stars_wait(), this));
    // Clicks on the chart arrive here as record maps, each carrying name, type, ra and dec and,
    // for solar-system bodies and stars, mag.
    connect(view, &SkyMapView::object_selected, this, &SkyMapForm::show_object_info);
    // Neither rebuilds the chart: the objects are one layer, shown, hidden or filtered in place.
    connect(chk_deep_sky, &QCheckBox::toggled, this, [this](bool on) {
        view->set_show_deep_sky(on);
        spin_deep_sky_mag->setEnabled(on);
    });
    // The spin box value goes to the view unchanged, as a magnitude limit in the range 0 to 14.
    connect(spin_deep_sky_mag, &QDoubleSpinBox::valueChanged, view,
            &SkyMapView::set_deep_sky_magnitude_limit);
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
    // Close accepts the dialog rather than rejecting it.
    connect(btn_close, &QPushButton::clicked, this, &QDialog::accept);
    side->addWidget(btn_close);
    main_row->addLayout(side, 1);
    layout->addLayout(main_row);
}

// The view reuses the items of moving bodies when the same bodies are drawn with the same options,
// so calling this on every tick only moves them.
void SkyMapForm::update_view() {
    view->update_sky();
}

void SkyMapForm::centre_on(double ra_hours, double dec_deg) {
    // The view's final size first: a later resize keeps its top left corner, not its centre.
    layout()->activate();
    view->centre_on_sky(ra_hours, dec_deg);
}

// clear_chart deletes every item, the field outline included. After it, update_view redraws the
// background and the bodies, and update_field must run last to put the outline back.
void SkyMapForm::update_options() {
    view->show_constellations = chk_constellations->isChecked();
    view->show_names = chk_names->isChecked();
    view->show_grid = chk_grid->isChecked();
    view->show_minor_bodies = chk_minor->isChecked();
    view->clear_chart();
    update_view();
    update_field();
}

// Always starts from an empty outline and label. It returns with nothing drawn when the box is off
// or chosen_field yields no field.
void SkyMapForm::update_field() {
    view->clear_field();
    lbl_field->clear();
    if (!chk_field->isChecked()) {
        return;
    }
    const std::optional<observations::FieldOfView> field = chosen_field(lbl_field);
    if (!field) {
        return;
    }
    // The right ascension is in hours, and ×15 turns it into degrees: a selection at 5.5 h is
    // drawn around 82.5°. With no selection, the chart's current centre is used instead.
    const auto [ra_hours, dec_deg] = current_selected_info.isEmpty()
                                         ? view->centre_sky()
                                         : std::pair{current_selected_info.value("ra").toDouble(),
                                                     current_selected_info.value("dec").toDouble()};
    // Only a camera's rectangle has a side to turn.
    spin_field_turn->setEnabled(field->rectangle);
    // An eyepiece's circle has no side to turn, so 0 is passed whatever the spin box shows.
    const double turn = field->rectangle ? spin_field_turn->value() : 0.0;
    const QString label = QString::fromStdString(field->label);
    // The centre in degrees lets set_field keep every outline point beside it, so a field
    // straddling 0 h stays one polygon.
    view->set_field(observations::field_outline(ra_hours * 15.0, dec_deg, *field, turn),
                    ra_hours * 15.0, label);
    lbl_field->setText(label);
}

// Centres first, so the place is shown even when no row matches. Rows are compared with ==, so a
// row is found only when the exact values it holds are passed in.
void SkyMapForm::show_deep_sky_object(const QString& name, double ra_hours, double dec_deg) {
    centre_on(ra_hours, dec_deg);
    for (std::size_t i = 0; i < view->deep_sky.size(); ++i) {
        // Of two rows sharing a name ("M 8"), the one at the place asked for.
        const store::DeepSkyObject& o = view->deep_sky[i];
        if (o.ra_hours == ra_hours && o.dec_deg == dec_deg &&
            QString::fromStdString(store::deep_sky_name(o)) == name) {
            show_object_info(view->deep_sky_record(i));
            return;
        }
    }
}

namespace {

// A deep-sky object's record: its designations, names (the Spanish first), type, magnitude,
// size and constellation.
QString deep_sky_text(const QVariantMap& info) {
    // Example: designation "M 31" with other "NGC 224" gives "Designación: M 31 (NGC 224)"; an
    // empty other leaves the designation alone.
    QString text;
    QString designation = info.value("designation").toString();
    const QString other = info.value("other").toString();
    if (!other.isEmpty()) {
        designation += QStringLiteral(" (%1)").arg(other);
    }
    text += QStringLiteral("Designación: ") + designation + '\n';
    QStringList names;
    // The Spanish name goes first, and an English name equal to it is skipped, so a shared name
    // appears once.
    for (const char* key : {"name_es", "name_en"}) {
        const QString name = info.value(key).toString();
        if (!name.isEmpty() && !names.contains(name)) {
            names << name;
        }
    }
    if (!names.isEmpty()) {
        text += QStringLiteral("Nombre: ") + names.join(QStringLiteral(" / ")) + '\n';
    }
    text += QStringLiteral("Tipo: ") + info.value("kind").toString() + '\n';
    if (info.contains("mag")) {
        text += QStringLiteral("Magnitud: ") +
                QString::number(info.value("mag").toDouble(), 'f', 1) + '\n';
    }
    // Size appears only when the record has a major axis. Equal axes print one number, e.g. 8.0
    // and 8.0 give "8.0′", while 17.0 and 9.0 give "17.0 × 9.0′".
    if (info.contains("major_arcmin")) {
        const double major = info.value("major_arcmin").toDouble();
        const double minor = info.value("minor_arcmin").toDouble();
        text += QStringLiteral("Tamaño: ") +
                (minor == major ? QString::number(major, 'f', 1)
                                : QString::number(major, 'f', 1) + QStringLiteral(" × ") +
                                      QString::number(minor, 'f', 1)) +
                QStringLiteral("′\n");
    }
    const double ra = info.value("ra").toDouble();
    const double dec = info.value("dec").toDouble();
    text += QString::fromStdString(astro::observer_coordinates(ra, dec)) + '\n';
    text += QStringLiteral("Constelación: ") +
            QString::fromStdString(astro::constellation_es(ra, dec)) + '\n';
    return text;
}

} // namespace

// The selection is stored and the field redrawn before any text, so the outline moves to the newly
// clicked object even when the record is a deep-sky one.
void SkyMapForm::show_object_info(const QVariantMap& info) {
    current_selected_info = info;
    update_field();
    // Deep-sky records are recognised by their type alone; stars and solar-system markers take the
    // general path below.
    if (info.value("type").toString() == QLatin1String(planner::DEEP_SKY_CHART_TYPE)) {
        txt_info->setPlainText(deep_sky_text(info));
        return;
    }
    // The shown name passes through sim::display_name, while the type, A.R. and Dec. come straight
    // from the record, at two decimals.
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
    // The view's solar-system markers carry mag as the string "N/A", and stars carry a number, so
    // only bodies take the else branch.
    if (!(mag.typeId() == QMetaType::QString && mag.toString() == QLatin1String("N/A"))) {
        text += QStringLiteral("Magnitud: ") + QString::number(mag.toDouble(), 'f', 2) + '\n';
    } else {
        // A body of the Solar System: its magnitude at the model's instant, as the information
        // panel gives it; none when it has no law or no photometry.
        std::optional<double> body_mag;
        // body_report is given the body's name and the database path; any std::exception leaves
        // body_mag empty, and no Magnitud line is written.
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
    // Only stars with a B-V index carry "bv"; bodies and stars without one get no line.
    if (info.contains("bv")) {
        text += QStringLiteral("Índice B-V: ") +
                QString::number(info.value("bv").toDouble(), 'f', 2) + '\n';
    }
    // The whole text replaces the previous contents at once, so nothing from the last selection
    // remains.
    txt_info->setPlainText(text);
}

std::shared_ptr<const planner::Sky> SkyMapForm::record_sky() {
    // The chart's own model tells where the object stood and what it is.
    try {
        return std::make_shared<const planner::Sky>(db::get_db_path(), sim);
    } catch (const std::exception&) {
        return nullptr; // the observation is stored without where the object stood
    }
}
