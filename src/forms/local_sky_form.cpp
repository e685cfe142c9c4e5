#include "forms/local_sky_form.hpp"

#include "astro/angles.hpp"
#include "astro/constellation.hpp"
#include "astro/coordinate_text.hpp"
#include "astro/time.hpp"
#include "common/clock.hpp"
#include "common/date_field.hpp"
#include "common/db_error_text.hpp"
#include "common/last_place.hpp"
#include "common/simulation_clock.hpp"
#include "common/sql_connection.hpp"
#include "database/database.hpp"
#include "events/night_planner.hpp"
#include "observations/equipment_store.hpp"
#include "planner/magnitudes.hpp"
#include "planner/night.hpp"
#include "planner/places_store.hpp"
#include "planner/sky.hpp"
#include "simulation/body_names.hpp"
#include "simulation/solar_system.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr double MINUTE_DAYS = 1.0 / 1440.0;
constexpr double HOUR_DAYS = 1.0 / 24.0;

const char* const COMPASS[] = {"N", "NE", "E", "SE", "S", "SO", "O", "NO"};

QString degrees_text(double deg) {
    return QString::number(deg, 'f', 1) + QStringLiteral("°");
}

// "112.5° (SE)": the azimuth and the nearest of the eight points.
QString azimuth_text(double az_deg) {
    const int k = static_cast<int>(std::lround(astro::wrap_deg_360(az_deg) / 45.0)) % 8;
    return degrees_text(az_deg) + QStringLiteral(" (") + QLatin1String(COMPASS[k]) + ')';
}

QDateTime utc_of(double jd) {
    return QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(std::llround(astro::unix_seconds_of_jd(jd) * 1000.0)), Qt::UTC);
}

double jd_of(const QDateTime& t) {
    return astro::jd_of_unix_ms(t.toMSecsSinceEpoch());
}

} // namespace

LocalSkyForm::LocalSkyForm(const sim::SolarSystem& model, const SimulationClock* main_clock,
                           QWidget* parent)
    : ChartRecordDialog(parent), clock(main_clock) {
    const std::string path = db::get_db_path();
    try {
        sky = std::make_shared<const planner::Sky>(path, model);
    } catch (const std::exception&) {
        // Without a sky only the stars are drawn; the record says nothing of rise and set.
    }
    init_ui();

    if (sky) {
        view->set_bodies(local_sky_bodies(model, sky->ephemeris()));
    }
    try {
        view->set_catalogue(LocalSkyCatalogue::read(path));
    } catch (const std::exception& e) {
        lbl_status->setText(QStringLiteral("No se pudieron leer las estrellas: ") +
                            db_error_text(QString::fromUtf8(e.what())));
        lbl_status->show();
    }
    load_places();
    apply_place();
    if (clock) {
        connect(clock, &SimulationClock::instant_changed, this, [this](double jd) {
            if (chk_follow->isChecked()) {
                apply_instant(jd);
            }
        });
        apply_instant(clock->instant_jd());
    } else {
        chk_follow->setChecked(false);
        chk_follow->setEnabled(false);
        apply_instant(jd_of(now_utc()));
    }
}

LocalSkyForm::~LocalSkyForm() = default;

void LocalSkyForm::init_ui() {
    setWindowTitle(QStringLiteral("Cielo Local"));
    resize(1200, 800);
    setModal(false);
    auto* layout = new QVBoxLayout(this);

    auto* time_row = new QHBoxLayout;
    time_row->addWidget(new QLabel(QStringLiteral("Lugar:"), this));
    cb_place = new QComboBox(this);
    cb_place->setObjectName(QStringLiteral("cb_place"));
    cb_place->setMinimumContentsLength(14);
    time_row->addWidget(cb_place, 1);
    time_row->addWidget(new QLabel(QStringLiteral("Hora (UTC):"), this));
    dt_time = new QDateTimeEdit(this);
    dt_time->setObjectName(QStringLiteral("dt_time"));
    dt_time->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    dt_time->setTimeSpec(Qt::UTC);
    accept_typing_over_selection(dt_time);
    time_row->addWidget(dt_time);
    const std::pair<const char*, double> steps[] = {
        {"−1 día", -1.0},        {"−1 h", -HOUR_DAYS}, {"−1 min", -MINUTE_DAYS},
        {"+1 min", MINUTE_DAYS}, {"+1 h", HOUR_DAYS},  {"+1 día", 1.0}};
    const char* const step_names[] = {"btn_minus_day",   "btn_minus_hour", "btn_minus_minute",
                                      "btn_plus_minute", "btn_plus_hour",  "btn_plus_day"};
    for (std::size_t k = 0; k < std::size(steps); ++k) {
        if (k == 3) {
            btn_now = new QPushButton(QStringLiteral("Ahora"), this);
            btn_now->setObjectName(QStringLiteral("btn_now"));
            connect(btn_now, &QPushButton::clicked, this, &LocalSkyForm::show_now);
            time_row->addWidget(btn_now);
        }
        auto* b = new QPushButton(QString::fromUtf8(steps[k].first), this);
        b->setObjectName(QLatin1String(step_names[k]));
        b->setAutoDefault(false);
        const double days = steps[k].second;
        connect(b, &QPushButton::clicked, this, [this, days] { step(days); });
        time_row->addWidget(b);
    }
    chk_follow = new QCheckBox(QStringLiteral("Seguir el reloj principal"), this);
    chk_follow->setObjectName(QStringLiteral("chk_follow"));
    chk_follow->setChecked(true);
    time_row->addWidget(chk_follow);
    layout->addLayout(time_row);
    lbl_local = new QLabel(this);
    lbl_local->setObjectName(QStringLiteral("lbl_local"));
    layout->addWidget(lbl_local);

    auto* options_row = new QHBoxLayout;
    auto box = [&](const char* name, const char* text, bool on) {
        auto* b = new QCheckBox(QString::fromUtf8(text), this);
        b->setObjectName(QLatin1String(name));
        b->setChecked(on);
        options_row->addWidget(b);
        return b;
    };
    const LocalSkyView::Options defaults;
    chk_grid = box("chk_grid", "Cuadrícula alt/az", defaults.grid);
    chk_equator = box("chk_equator", "Ecuador", defaults.equator);
    chk_ecliptic = box("chk_ecliptic", "Eclíptica", defaults.ecliptic);
    chk_figures = box("chk_figures", "Figuras", defaults.figures);
    chk_constellation_names =
        box("chk_constellation_names", "Constelaciones", defaults.constellation_names);
    chk_star_names = box("chk_star_names", "Nombres de estrellas", defaults.star_names);
    chk_milky_way = box("chk_milky_way", "Vía Láctea", defaults.milky_way);
    chk_deep_sky = box("chk_deep_sky", "Cielo profundo", defaults.deep_sky);
    chk_minor = box("chk_minor", "Cuerpos del catálogo", defaults.minor_bodies);
    chk_dim_below = box("chk_dim_below", "Atenuar bajo el horizonte", defaults.dim_below);
    chk_dim_below->setToolTip(
        QStringLiteral("Sin marcar, lo que está bajo el horizonte se oculta"));
    chk_field = box("chk_field", "Campo del equipo", false);
    chk_field->setToolTip(QStringLiteral("El campo del ocular o de la cámara elegidos en "
                                         "Herramientas > Equipo, sobre el objeto seleccionado o "
                                         "en el centro de la vista"));
    options_row->addStretch(1);
    btn_zenith = new QPushButton(QStringLiteral("Cenit"), this);
    btn_zenith->setObjectName(QStringLiteral("btn_zenith"));
    btn_zenith->setToolTip(QStringLiteral("Todo el cielo con el cenit en el centro (Inicio)"));
    options_row->addWidget(btn_zenith);
    layout->addLayout(options_row);

    lbl_status = new QLabel(this);
    lbl_status->setObjectName(QStringLiteral("lbl_status"));
    lbl_status->setWordWrap(true);
    lbl_status->hide();
    layout->addWidget(lbl_status);

    auto* main_row = new QHBoxLayout;
    view = new LocalSkyView(sky, this);
    view->setObjectName(QStringLiteral("view"));
    view->setToolTip(QStringLiteral("Arrastrar o flechas para mirar a otro lado, rueda o +/− "
                                    "para acercar, Inicio para todo el cielo"));
    main_row->addWidget(view, 4);
    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel(QStringLiteral("Datos del Objeto Seleccionado:"), this));
    txt_info = new QTextEdit(this);
    txt_info->setObjectName(QStringLiteral("txt_info"));
    txt_info->setReadOnly(true);
    txt_info->setMaximumWidth(320);
    side->addWidget(txt_info, 1);
    lbl_field = new QLabel(this);
    lbl_field->setObjectName(QStringLiteral("lbl_field"));
    lbl_field->setWordWrap(true);
    lbl_field->setMaximumWidth(320);
    side->addWidget(lbl_field);
    btn_add_observation = new QPushButton(QStringLiteral("Añadir a Observación"), this);
    btn_add_observation->setObjectName(QStringLiteral("btn_add_observation"));
    side->addWidget(btn_add_observation);
    btn_add_tonight = new QPushButton(QStringLiteral("Añadir a Esta Noche"), this);
    btn_add_tonight->setObjectName(QStringLiteral("btn_add_tonight"));
    side->addWidget(btn_add_tonight);
    disable_when_read_only({btn_add_observation, btn_add_tonight});
    btn_close = new QPushButton(QStringLiteral("Cerrar"), this);
    btn_close->setObjectName(QStringLiteral("btn_close"));
    side->addWidget(btn_close);
    main_row->addLayout(side, 1);
    layout->addLayout(main_row, 1);

    for (QPushButton* b : {btn_now, btn_zenith, btn_add_observation, btn_add_tonight, btn_close}) {
        b->setAutoDefault(false);
    }
    connect(dt_time, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& t) {
        chk_follow->setChecked(false);
        apply_instant(jd_of(t));
    });
    connect(chk_follow, &QCheckBox::toggled, this, &LocalSkyForm::follow_clock);
    connect(cb_place, &QComboBox::currentIndexChanged, this, [this] { apply_place(); });
    for (QCheckBox* b : {chk_grid, chk_equator, chk_ecliptic, chk_figures, chk_constellation_names,
                         chk_star_names, chk_milky_way, chk_deep_sky, chk_minor, chk_dim_below}) {
        connect(b, &QCheckBox::toggled, this, &LocalSkyForm::apply_options);
    }
    connect(chk_field, &QCheckBox::toggled, this, &LocalSkyForm::update_field);
    connect(btn_zenith, &QPushButton::clicked, view, &LocalSkyView::look_at_zenith);
    connect(view, &LocalSkyView::object_selected, this, &LocalSkyForm::show_object_info);
    connect(view, &LocalSkyView::view_changed, this, [this] {
        if (chk_field->isChecked() && current_selected_info.isEmpty()) {
            update_field();
        }
    });
    connect(btn_add_observation, &QPushButton::clicked, this,
            &ChartRecordDialog::add_to_observation);
    connect(btn_add_tonight, &QPushButton::clicked, this, &ChartRecordDialog::add_to_tonight);
    connect(btn_close, &QPushButton::clicked, this, &QDialog::accept);
}

void LocalSkyForm::load_places() {
    try {
        places = planner::PlacesStore(db::get_db_path()).located();
    } catch (const std::exception& e) {
        lbl_status->setText(QStringLiteral("No se pudieron leer los lugares: ") +
                            db_error_text(QString::fromUtf8(e.what())));
        lbl_status->show();
    }
    const QSignalBlocker block(cb_place);
    for (const planner::ObserverSite& site : places) {
        cb_place->addItem(QString::fromStdString(sim::display_name(site.name)));
    }
    follow_last_place(cb_place);
    if (places.empty()) {
        lbl_status->setText(
            QStringLiteral("No hay ningún lugar guardado: se muestra el cielo desde "
                           "latitud 0°, longitud 0°."));
        lbl_status->show();
    }
}

bool LocalSkyForm::set_place_id(std::int64_t id) {
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (places[i].id == id) {
            cb_place->setCurrentIndex(static_cast<int>(i));
            apply_place();
            return true;
        }
    }
    return false;
}

std::optional<planner::ObserverSite> LocalSkyForm::place() const {
    const int i = cb_place->currentIndex();
    if (i < 0 || i >= static_cast<int>(places.size())) {
        return std::nullopt;
    }
    return places[static_cast<std::size_t>(i)];
}

void LocalSkyForm::apply_place() {
    const std::optional<planner::ObserverSite> site = place();
    view->set_site(site.value_or(planner::ObserverSite{}));
    // The place's own skyline hides what is behind its trees and roofs; a place without one (or
    // a skyline that cannot be read) shows the flat horizon.
    planner::HorizonProfile skyline;
    if (site) {
        try {
            skyline = planner::PlacesStore(db::get_db_path()).horizon(site->id);
        } catch (const std::exception& e) {
            lbl_status->setText(QStringLiteral("No se pudo leer el horizonte local del lugar: ") +
                                db_error_text(QString::fromUtf8(e.what())));
            lbl_status->show();
        }
    }
    view->set_horizon_profile(std::move(skyline));
    apply_instant(view->instant());
}

double LocalSkyForm::instant() const {
    return view->instant();
}

void LocalSkyForm::apply_instant(double utc_jd) {
    {
        const QSignalBlocker block(dt_time);
        dt_time->setDateTime(utc_of(utc_jd));
    }
    view->set_instant(utc_jd);
    const planner::ObserverSite site = view->site();
    const planner::Zone zone = planner::local_zone_of(site);
    lbl_local->setText(QStringLiteral("Hora local en %1 (%2): %3 · Sol a %4 de altura")
                           .arg(QString::fromStdString(sim::display_name(site.name)),
                                QString::fromStdString(zone.name()),
                                QString::fromStdString(zone.local_text(utc_jd)).left(16),
                                degrees_text(view->sun_alt_deg())));
    if (!current_selected_info.isEmpty()) {
        show_object_info(view->refreshed(current_selected_info));
    }
}

void LocalSkyForm::set_instant(double utc_jd) {
    chk_follow->setChecked(false);
    apply_instant(utc_jd);
}

void LocalSkyForm::step(double days) {
    set_instant(view->instant() + days);
}

void LocalSkyForm::show_now() {
    set_instant(jd_of(now_utc()));
}

void LocalSkyForm::follow_clock(bool on) {
    if (chk_follow->isChecked() != on) {
        chk_follow->setChecked(on); // comes back here through toggled
        return;
    }
    if (on && clock) {
        apply_instant(clock->instant_jd());
    }
}

void LocalSkyForm::apply_options() {
    LocalSkyView::Options o;
    o.grid = chk_grid->isChecked();
    o.equator = chk_equator->isChecked();
    o.ecliptic = chk_ecliptic->isChecked();
    o.figures = chk_figures->isChecked();
    o.constellation_names = chk_constellation_names->isChecked();
    o.star_names = chk_star_names->isChecked();
    o.milky_way = chk_milky_way->isChecked();
    o.deep_sky = chk_deep_sky->isChecked();
    o.minor_bodies = chk_minor->isChecked();
    o.dim_below = chk_dim_below->isChecked();
    view->set_options(o);
}

void LocalSkyForm::update_field() {
    view->set_field({}, {});
    lbl_field->clear();
    if (!chk_field->isChecked()) {
        return;
    }
    const std::optional<observations::FieldOfView> field = chosen_field(lbl_field);
    if (!field) {
        return;
    }
    double ra_hours = 0.0;
    double dec_deg = 0.0;
    if (!current_selected_info.isEmpty()) {
        ra_hours = current_selected_info.value("ra").toDouble();
        dec_deg = current_selected_info.value("dec").toDouble();
    } else {
        const astro::Vec3 c = view->turn().to_j2000(
            planner::horizon_vector({view->centre_alt_deg(), view->centre_az_deg()}));
        const astro::Equatorial eq = astro::cartesian_to_equatorial(c.x, c.y, c.z);
        ra_hours = eq.ra_hours;
        dec_deg = eq.dec_deg;
    }
    const QString label = QString::fromStdString(field->label);
    view->set_field(observations::field_outline(ra_hours * 15.0, dec_deg, *field, 0.0), label);
    lbl_field->setText(label);
}

QString LocalSkyForm::day_events_text(const QVariantMap& info) const {
    if (!sky) {
        return {};
    }
    const planner::ObserverSite site = view->site();
    const events::SkyTarget target = LocalSkyView::target_of(info);
    // The local day that holds the instant shown, midnight to midnight on the place's clock.
    const planner::Zone zone = planner::local_zone_of(site);
    const std::string local = zone.local_text(view->instant());
    astro::CalendarTime day;
    day.year = std::stoi(local.substr(0, 4));
    day.month = std::stoi(local.substr(5, 2));
    day.day = std::stoi(local.substr(8, 2));
    day.hour = 12;
    const astro::CalendarTime next = astro::jd_to_utc(astro::utc_to_jd(day) + 1.0);
    const double from = zone.jd_of_local(day, 0);
    const double to = zone.jd_of_local(next, 0);
    events::RiseTransitSet rts;
    try {
        rts = events::rise_transit_set(sky->ephemeris(), target, site, from, to);
    } catch (const std::exception& e) {
        return QStringLiteral("Salida y puesta: ") + QString::fromUtf8(e.what()) + '\n';
    }
    auto clock_text = [&](double jd) {
        return QString::fromStdString(zone.local_text(jd)).mid(11, 5);
    };
    QString text =
        QStringLiteral("Hoy (%1, hora local):\n").arg(QString::fromStdString(local.substr(0, 10)));
    if (rts.circumpolar) {
        return text + QStringLiteral("  Circumpolar: no se pone\n");
    }
    if (rts.never_rises) {
        return text + QStringLiteral("  No sale sobre el horizonte\n");
    }
    text += QStringLiteral("  Salida: ") +
            (rts.rise ? clock_text(rts.rise->jd) + QStringLiteral(", acimut ") +
                            azimuth_text(rts.rise->az_deg)
                      : QStringLiteral("—")) +
            '\n';
    text += QStringLiteral("  Tránsito: ") +
            (rts.transit ? clock_text(rts.transit->jd) + QStringLiteral(", altura ") +
                               degrees_text(rts.transit->alt_deg)
                         : QStringLiteral("—")) +
            '\n';
    text += QStringLiteral("  Puesta: ") +
            (rts.set ? clock_text(rts.set->jd) + QStringLiteral(", acimut ") +
                           azimuth_text(rts.set->az_deg)
                     : QStringLiteral("—")) +
            '\n';
    return text;
}

void LocalSkyForm::show_object_info(const QVariantMap& info) {
    current_selected_info = info;
    view->set_selection(info);
    if (chk_field->isChecked()) {
        update_field();
    }
    const QString name = info.value("name").toString();
    const auto kind = static_cast<events::TargetKind>(info.value("kind").toInt());
    QString text;
    text +=
        QStringLiteral("Nombre: ") +
        (info.contains("names") ? info.value("names").toString()
                                : QString::fromStdString(sim::display_name(name.toStdString()))) +
        '\n';
    text += QStringLiteral("Tipo: ") + info.value("type").toString() + '\n';
    const QVariant mag = info.value("mag");
    std::optional<double> magnitude;
    if (mag.typeId() == QMetaType::Double) {
        magnitude = mag.toDouble();
    } else if (sky && kind != events::TargetKind::Star) {
        try {
            if (!magnitudes) {
                magnitudes = std::make_unique<planner::TargetMagnitudes>(db::get_db_path());
            }
            events::SkyTarget target = kind == events::TargetKind::Sun ? events::sun_target()
                                       : kind == events::TargetKind::Moon
                                           ? events::moon_target()
                                           : events::body_target(name.toStdString());
            magnitude = magnitudes->of(sky->ephemeris(), target, view->instant());
        } catch (const std::exception&) {
            // A database another program holds: the record is shown without it.
        }
    }
    if (magnitude) {
        text += QStringLiteral("Magnitud: ") + QString::number(*magnitude, 'f', 1) + '\n';
    }
    if (info.contains("bv")) {
        text += QStringLiteral("Índice B-V: ") +
                QString::number(info.value("bv").toDouble(), 'f', 2) + '\n';
    }
    text += QStringLiteral("Altura: ") + degrees_text(info.value("alt").toDouble()) +
            QStringLiteral("  Acimut: ") + azimuth_text(info.value("az").toDouble()) + '\n';
    const double ra = info.value("ra").toDouble();
    const double dec = info.value("dec").toDouble();
    text += QStringLiteral("J2000: ") +
            QString::fromStdString(astro::observer_coordinates(ra, dec)) + '\n';
    text += QStringLiteral("Constelación: ") +
            QString::fromStdString(astro::constellation_es(ra, dec)) + '\n';
    if (kind == events::TargetKind::Moon) {
        text += QStringLiteral("Iluminada: ") +
                QString::number(std::lround(view->moon_fraction() * 100.0)) +
                QStringLiteral(" %\n");
    }
    text += day_events_text(info);
    txt_info->setPlainText(text);
}
