#include "forms/tonight_form.hpp"

#include "astro/time.hpp"
#include "common/clock.hpp"
#include "common/database_wait.hpp"
#include "common/date_field.hpp"
#include "common/db_error_text.hpp"
#include "common/eliding_combo.hpp"
#include "common/last_place.hpp"
#include "common/plot_theme.hpp"
#include "common/position_setting.hpp"
#include "common/prompts.hpp"
#include "common/settings.hpp"
#include "common/sql_connection.hpp"
#include "events/annual_events.hpp"
#include "events/local_eclipses.hpp"
#include "forms/horizon_editor.hpp"
#include "forms/local_sky_form.hpp"
#include "forms/new_session_wizard.hpp"
#include "forms/search_form.hpp"
#include "forms/suggestions_panel.hpp"
#include "observations/observing_list.hpp"
#include "planner/magnitudes.hpp"
#include "planner/night.hpp"
#include "planner/places_store.hpp"
#include "planner/targets.hpp"
#include "simulation/body_names.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace {

// The zone chosen last in the window, kept between runs.
const QString ZONE_KEY = QStringLiteral("esta_noche/zona");

using events::SkyTarget;
using events::TargetKind;

// The value a row sorts by in a column: the instant or the angle itself, never the text.
constexpr int SORT_ROLE = Qt::UserRole + 1;
// Which list entry a row shows (0 for the Sun, the Moon and the planets).
constexpr int LIST_ID_ROLE = Qt::UserRole + 2;
// The stored name of a row's object; the cell shows its Spanish spelling.
constexpr int STORED_NAME_ROLE = Qt::UserRole + 3;

qint64 msecs_of_jd(double jd) {
    return astro::unix_ms_of_jd(jd);
}

// The plot's keys are seconds since 1970, as QCustomPlot's date-time ticker reads them.
double plot_key(double jd) {
    return astro::unix_seconds_of_jd(jd);
}

QString degrees_text(const std::optional<double>& deg) {
    return deg ? QString::number(*deg, 'f', 1) + QStringLiteral("°") : QString();
}

// Rows with a value come before rows without one, whichever way the column is sorted; rows with
// values compare by them.
class NightSorter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        const QVariant a = left.data(SORT_ROLE);
        const QVariant b = right.data(SORT_ROLE);
        if (left.column() == TonightForm::col_name || (!a.isValid() && !b.isValid())) {
            return QString::compare(left.data().toString(), right.data().toString(),
                                    Qt::CaseSensitive) < 0;
        }
        const bool ascending = sortOrder() == Qt::AscendingOrder;
        if (!a.isValid()) {
            return !ascending; // the empty one ends up last
        }
        if (!b.isValid()) {
            return ascending;
        }
        return a.toDouble() < b.toDouble();
    }
};

QStandardItem* cell(const QString& text, const std::optional<double>& sort_value) {
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    if (sort_value) {
        item->setData(*sort_value, SORT_ROLE);
    }
    return item;
}

// Far apart in hue, so that neighbouring curves stay told apart.
const QColor CURVE_COLOURS[] = {
    QColor("#ffb300"), QColor("#4fc3f7"), QColor("#e57373"), QColor("#81c784"), QColor("#ba68c8"),
    QColor("#f06292"), QColor("#4db6ac"), QColor("#dce775"), QColor("#a1887f"), QColor("#90a4ae")};

// The skyline seen behind a curve: its altitude at the object's azimuth through the night, shaded
// down to the bottom of the plot in the curve's colour, so the curve shows when the object clears
// it. Not in the legend.
void shade_skyline(QCustomPlot* plot, const events::SkyEphemeris& eph, const SkyTarget& target,
                   const planner::ObserverSite& site, const planner::HorizonProfile& skyline,
                   double first_jd, double last_jd, QColor colour) {
    QVector<double> keys;
    QVector<double> heights;
    QVector<double> floor;
    // Every two minutes: the skyline's steps show sharp where the azimuth runs fast.
    for (const events::AltAzSample& p :
         events::altitude_track(eph, target, site, first_jd, last_jd, 2.0)) {
        keys.append(plot_key(p.jd));
        heights.append(skyline.altitude_at(p.az_deg));
        floor.append(plot->yAxis->range().lower);
    }
    QCPGraph* base = plot->addGraph();
    base->setData(keys, floor, true);
    base->setPen(Qt::NoPen);
    base->removeFromLegend();
    base->setLayer(QStringLiteral("grid"));
    QCPGraph* shade = plot->addGraph();
    shade->setName(QStringLiteral("Horizonte local"));
    shade->setData(keys, heights, true);
    QColor edge = colour.darker(140);
    shade->setPen(QPen(edge, 1.0));
    colour.setAlpha(70);
    shade->setBrush(colour);
    shade->setChannelFillGraph(base);
    shade->removeFromLegend();
    shade->setLayer(QStringLiteral("grid")); // under the curves, over the twilights
}

QString name_of(const SkyTarget& target) {
    return QString::fromStdString(target.name);
}

// Why a typed zone is not computed with (Spanish), with the nearest names; empty for a zone.
QString zone_refusal(const QString& typed) {
    const std::string text = typed.toStdString();
    if (planner::Zone::named(text)) {
        return {};
    }
    QString shown = typed.left(40);
    if (shown.size() < typed.size()) {
        shown += QStringLiteral("…");
    }
    QString out = QStringLiteral("Zona horaria desconocida: «%1».").arg(shown);
    QStringList nearest;
    for (const std::string& name : planner::Zone::suggestions(text)) {
        nearest << QString::fromStdString(name);
    }
    if (!nearest.isEmpty()) {
        out +=
            QStringLiteral(" Quizá: ") + nearest.join(QStringLiteral(", ")) + QStringLiteral(".");
    }
    return out + QStringLiteral(" Elija una zona de la lista o escriba UTC+hh:mm.");
}

} // namespace

TonightForm::TonightForm(const QString& path, QWidget* parent) : QDialog(parent), db_path(path) {
    setWindowTitle(QStringLiteral("Esta Noche"));
    resize(1200, 860);
    auto* layout = new QVBoxLayout(this);
    // The model, the places and the night are read once the database answers: another program
    // may hold it for a while, and the window says so instead of freezing.
    build_when_database_answers(
        this, layout, path.toStdString(), QStringLiteral("los lugares y los cuerpos"),
        "Failed to read the database for tonight", [this] {
            sim::SolarSystem model = load_model_as_chosen(db_path.toStdString());
            sky = std::make_shared<planner::Sky>(db_path.toStdString(), model);
            eclipse_model = std::make_shared<const sim::SolarSystem>(std::move(model));
            init_ui();
            refresh();
        });
}

TonightForm::~TonightForm() = default;

void TonightForm::init_ui() {
    auto* layout = qobject_cast<QVBoxLayout*>(this->layout());

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Lugar:"), this));
    cb_place = new ElidingComboBox(this); // a place name may be of any length
    cb_place->setObjectName(QStringLiteral("cb_place"));
    top->addWidget(cb_place, 1);
    top->addWidget(new QLabel(QStringLiteral("Fecha:"), this));
    date_edit = new QDateEdit(this);
    date_edit->setObjectName(QStringLiteral("date_edit"));
    date_edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date_edit->setCalendarPopup(true);
    accept_typing_over_selection(date_edit);
    {
        // At 02:30 the observer means the night in progress, not the coming one.
        const astro::CalendarTime night_date =
            planner::night_date_at(astro::jd_of_unix_ms(now_utc().toMSecsSinceEpoch()),
                                   planner::Zone::of(QTimeZone::systemTimeZone()));
        date_edit->setDate(QDate(night_date.year, night_date.month, night_date.day));
    }
    top->addWidget(date_edit);
    top->addWidget(new QLabel(QStringLiteral("Zona horaria:"), this));
    cb_zone = new QComboBox(this);
    cb_zone->setObjectName(QStringLiteral("cb_zone"));
    cb_zone->setEditable(true); // typing a zone's name is quicker than scrolling six hundred
    cb_zone->setInsertPolicy(QComboBox::NoInsert);
    top->addWidget(cb_zone, 1);
    // Rises and sets over the place's skyline (trees, roofs, hills), edited with "Horizonte...".
    chk_local_horizon = new QCheckBox(QStringLiteral("Sobre el horizonte local"), this);
    chk_local_horizon->setObjectName(QStringLiteral("chk_local_horizon"));
    top->addWidget(chk_local_horizon);
    btn_horizon = new QPushButton(QStringLiteral("Horizonte..."), this);
    btn_horizon->setObjectName(QStringLiteral("btn_horizon"));
    btn_horizon->setAutoDefault(false);
    top->addWidget(btn_horizon);
    layout->addLayout(top);

    lbl_summary = new QLabel(this);
    lbl_summary->setObjectName(QStringLiteral("lbl_summary"));
    lbl_summary->setWordWrap(true);
    lbl_summary->setTextFormat(Qt::PlainText); // a refusal quotes a stored name as it is
    lbl_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(lbl_summary);
    // An eclipse of the night or of the next day, with a link to what is seen from the place.
    lbl_eclipse = new QLabel(this);
    lbl_eclipse->setObjectName(QStringLiteral("lbl_eclipse"));
    lbl_eclipse->setWordWrap(true);
    lbl_eclipse->setTextFormat(Qt::RichText);
    lbl_eclipse->setTextInteractionFlags(Qt::TextBrowserInteraction);
    lbl_eclipse->hide();
    connect(lbl_eclipse, &QLabel::linkActivated, this, [this] { show_eclipse_details(); });
    layout->addWidget(lbl_eclipse);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("split_table_plot"));
    table_model = new QStandardItemModel(0, 9, this);
    table_model->setHorizontalHeaderLabels(
        {QStringLiteral("Objeto"), QStringLiteral("Mag."), QStringLiteral("Salida"),
         QStringLiteral("Az. Salida"), QStringLiteral("Tránsito"), QStringLiteral("Alt. Tránsito"),
         QStringLiteral("Puesta"), QStringLiteral("Az. Puesta"), QStringLiteral("Nota")});
    sorter = new NightSorter(this);
    sorter->setSourceModel(table_model);
    table = new QTableView(split);
    table->setObjectName(QStringLiteral("table"));
    table->setModel(sorter);
    table->setSortingEnabled(true);
    table->sortByColumn(-1, Qt::AscendingOrder); // the table's own order until a header is clicked
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    plot = new QCustomPlot(split);
    plot->setObjectName(QStringLiteral("plot"));
    plot->setLocale(QLocale::c()); // tick labels never follow the process locale
    plot->setMinimumHeight(260);
    split->addWidget(table);
    split->addWidget(plot);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    tabs->addTab(split, QStringLiteral("La Noche"));
    suggestions = new SuggestionsPanel(db_path, sky, eclipse_model, tabs);
    suggestions->setObjectName(QStringLiteral("suggestions"));
    suggestions->add_to_list = [this](const QString& name) { return add_by_name(name); };
    tabs->addTab(suggestions, QStringLiteral("Qué observar"));
    layout->addWidget(tabs, 1);

    auto* list_row = new QHBoxLayout;
    list_row->addWidget(new QLabel(QStringLiteral("Añadir a la lista:"), this));
    txt_object = new QLineEdit(this);
    txt_object->setObjectName(QStringLiteral("txt_object"));
    txt_object->setPlaceholderText(QStringLiteral("Estrella, planeta u objeto del catálogo"));
    list_row->addWidget(txt_object, 1);
    btn_add = new QPushButton(QStringLiteral("Añadir"), this);
    btn_add->setObjectName(QStringLiteral("btn_add"));
    list_row->addWidget(btn_add);
    btn_search = new QPushButton(QStringLiteral("Buscar Objeto..."), this);
    btn_search->setObjectName(QStringLiteral("btn_search"));
    list_row->addWidget(btn_search);
    btn_remove = new QPushButton(QStringLiteral("Quitar de la Lista"), this);
    btn_remove->setObjectName(QStringLiteral("btn_remove"));
    list_row->addWidget(btn_remove);
    layout->addLayout(list_row);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    // The sky of the chosen place as the dark hours begin, in a window of its own.
    auto* btn_local_sky = new QPushButton(QStringLiteral("Cielo Local"), this);
    btn_local_sky->setObjectName(QStringLiteral("btn_local_sky"));
    btn_local_sky->setAutoDefault(false);
    connect(btn_local_sky, &QPushButton::clicked, this, [this] {
        auto* window = new LocalSkyForm(*eclipse_model, nullptr, this);
        window->setAttribute(Qt::WA_DeleteOnClose);
        if (const auto site = chosen_site()) {
            window->set_place_id(site->id);
        }
        window->set_instant(session_start_jd());
        window->show();
    });
    bottom->addWidget(btn_local_sky);
    btn_start_session = new QPushButton(QStringLiteral("Iniciar Sesión"), this);
    btn_start_session->setObjectName(QStringLiteral("btn_start_session"));
    btn_start_session->setStyleSheet(
        QStringLiteral("font-weight: bold; background-color: #2196F3; color: white;"));
    bottom->addWidget(btn_start_session);
    btn_close = new QPushButton(QStringLiteral("Cerrar"), this);
    btn_close->setObjectName(QStringLiteral("btn_close"));
    bottom->addWidget(btn_close);
    layout->addLayout(bottom);

    // Enter in the name field adds the name; it must not also press a button of the window.
    for (QPushButton* button : {btn_add, btn_search, btn_remove, btn_start_session, btn_close}) {
        button->setAutoDefault(false);
    }
    disable_when_read_only({btn_add, btn_search, btn_remove, btn_start_session});

    load_places();
    follow_last_place(cb_place);
    load_zones();

    // Connected after the first values are set: building the window computes once, in refresh.
    connect(cb_place, &QComboBox::currentIndexChanged, this, &TonightForm::refresh);
    connect(date_edit, &QDateEdit::dateChanged, this, &TonightForm::refresh);
    connect(cb_zone, &QComboBox::currentIndexChanged, this, &TonightForm::refresh);
    connect(chk_local_horizon, &QCheckBox::toggled, this, &TonightForm::refresh);
    connect(btn_horizon, &QPushButton::clicked, this, &TonightForm::edit_horizon);
    connect(cb_zone, &QComboBox::activated, this,
            [this](int index) { settings::set_value(ZONE_KEY, cb_zone->itemText(index)); });
    // A typed name that is not one of the list's leaves the index where it was: it is checked
    // when the typing ends.
    connect(cb_zone->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (cb_zone->currentText() != cb_zone->itemText(cb_zone->currentIndex())) {
            refresh();
        }
    });
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TonightForm::draw_plot);
    connect(txt_object, &QLineEdit::returnPressed, this, &TonightForm::add_from_field);
    connect(btn_add, &QPushButton::clicked, this, &TonightForm::add_from_field);
    connect(btn_search, &QPushButton::clicked, this, [this] { run_modal(*new_search_form()); });
    connect(btn_remove, &QPushButton::clicked, this, &TonightForm::remove_selected);
    connect(btn_start_session, &QPushButton::clicked, this, &TonightForm::start_session);
    connect(btn_close, &QPushButton::clicked, this, &QDialog::accept);
}

void TonightForm::load_places() {
    cb_place->clear();
    places.clear();
    const planner::PlacesStore store(db_path.toStdString());
    try {
        // Every place, those out of bounds too: choosing one says why it is refused.
        places = store.all();
        for (const auto& place : places) {
            cb_place->addItem(QString::fromStdString(sim::display_name(place.name)));
        }
    } catch (const std::exception& e) {
        prompts().warning(this, QStringLiteral("Error BD"),
                          QStringLiteral("No se pudieron leer los lugares: ") +
                              db_error_text(QString::fromUtf8(e.what())));
        return;
    }
    try {
        // The current observer's place first, when it is one of the stored places.
        if (const auto current = store.current_name()) {
            cb_place->setCurrentIndex(std::max(
                0, cb_place->findText(QString::fromStdString(sim::display_name(*current)))));
        }
    } catch (const std::exception&) {
        // Without a current observer the first place by name will do.
    }
}

void TonightForm::load_zones() {
    QStringList zones;
    for (const QByteArray& id : QTimeZone::availableTimeZoneIds()) {
        zones.append(QString::fromUtf8(id));
    }
    zones.sort();
    cb_zone->addItems(zones);
    // The zone chosen last; else the system's zone, daylight saving included; UTC when the
    // system names none.
    int index = cb_zone->findText(settings::value(ZONE_KEY).toString());
    if (index < 0) {
        index = cb_zone->findText(QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    }
    if (index < 0) {
        index = cb_zone->findText(QStringLiteral("UTC"));
    }
    cb_zone->setCurrentIndex(std::max(index, 0));
}

std::optional<planner::ObserverSite> TonightForm::chosen_site() const {
    const int index = cb_place->currentIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= places.size()) {
        return std::nullopt;
    }
    planner::ObserverSite site = places[static_cast<std::size_t>(index)];
    site.zone_id = chosen_zone().id().toStdString();
    return site;
}

QTimeZone TonightForm::chosen_zone() const {
    QTimeZone zone(cb_zone->currentText().toUtf8());
    return zone.isValid() ? zone : QTimeZone::utc();
}

QString TonightForm::time_text(const std::optional<double>& jd) const {
    if (!jd) {
        return QString();
    }
    // The day of the month with the time: a set after midnight or the next noon is not read as
    // one before a rise. Digits and a colon only: the same text in every locale.
    return QDateTime::fromMSecsSinceEpoch(msecs_of_jd(*jd), chosen_zone())
        .toString(QStringLiteral("dd HH:mm"));
}

void TonightForm::refresh() {
    if (!sky) {
        return; // still waiting for the database: the window computes once it answers
    }
    night = events::NightTable{};
    eclipses.clear();
    row_list_ids.clear();
    row_up.clear();
    row_mag.clear();
    skyline_profile = planner::HorizonProfile{};
    const auto site = chosen_site();
    refusal.clear();
    if (site) {
        if (const auto fault = planner::place_fault(*site)) {
            refusal = QString::fromStdString(fault->message);
        } else {
            refusal = zone_refusal(cb_zone->currentText());
        }
    }
    if (site && refusal.isEmpty()) {
        const QDate date = date_edit->date();
        astro::CalendarTime day;
        day.year = date.year();
        day.month = date.month();
        day.day = date.day();
        try {
            const events::TimeInterval window =
                planner::night_window(day, planner::Zone::of_site(*site));
            std::vector<SkyTarget> extra;
            std::vector<qlonglong> extra_ids;
            for (const auto& entry : observations::ObservingList(db_path.toStdString()).entries()) {
                if (planner::is_observers_body(entry.name.toStdString())) {
                    continue; // listed by other means; never a row of the night
                }
                const auto target = sky->resolve(entry.name.toStdString());
                if (target) { // an object no longer in the database drops out of the table
                    extra.push_back(*target);
                    extra_ids.push_back(entry.id);
                }
            }
            if (chk_local_horizon->isChecked()) {
                skyline_profile = planner::PlacesStore(db_path.toStdString()).horizon(site->id);
            }
            const std::optional<events::LocalHorizon> skyline =
                skyline_profile.empty()
                    ? std::nullopt
                    : std::optional<events::LocalHorizon>(planner::local_horizon(skyline_profile));
            night = skyline ? events::plan_night(sky->ephemeris(), *site, window, extra, *skyline)
                            : events::plan_night(sky->ephemeris(), *site, window, extra);
            const planner::TargetMagnitudes magnitudes(db_path.toStdString());
            const double mag_jd = planner::session_start_jd(night.summary);
            // The eclipses of the night and of the day after it.
            eclipses =
                events::eclipses_between(*eclipse_model, window.start_jd, window.end_jd + 1.0);
            for (const events::NightRow& row : night.rows) {
                row_mag.push_back(magnitudes.of(sky->ephemeris(), row.target, mag_jd));
                const auto up = skyline ? planner::up_in_the_night(sky->ephemeris(), row.target,
                                                                   *site, night.summary, *skyline)
                                        : planner::up_in_the_night(sky->ephemeris(), row.target,
                                                                   *site, night.summary);
                row_up.push_back(!up || *up); // a night with no dark part greys nothing
            }
            // A listed object is its own row, or the row of the Sun, the Moon or the planet it
            // names (plan_night gives each target one row).
            row_list_ids.assign(night.rows.size(), 0);
            for (std::size_t k = 0; k < extra.size(); ++k) {
                for (std::size_t i = 0; i < night.rows.size(); ++i) {
                    if (night.rows[i].target == extra[k] && row_list_ids[i] == 0) {
                        row_list_ids[i] = extra_ids[k];
                        break;
                    }
                }
            }
        } catch (const std::exception& e) {
            night = events::NightTable{};
            skyline_profile = planner::HorizonProfile{};
            row_list_ids.clear();
            row_up.clear();
            row_mag.clear();
            prompts().warning(this, QStringLiteral("Error BD"),
                              QStringLiteral("No se pudo calcular la noche: ") +
                                  db_error_text(QString::fromUtf8(e.what())));
        }
    }
    fill_summary();
    fill_table();
    draw_plot();
    suggestions->set_night(refusal.isEmpty() ? site : std::nullopt, night.summary, chosen_zone());
}

void TonightForm::fill_summary() {
    if (!chosen_site()) {
        lbl_summary->setText(QStringLiteral("No hay lugares de observación en la base de datos."));
        return;
    }
    if (!refusal.isEmpty()) {
        lbl_summary->setText(refusal);
        return;
    }
    auto event = [this](const QString& what, const std::optional<double>& jd) {
        return what + QStringLiteral(" ") + (jd ? time_text(jd) : QStringLiteral("—"));
    };
    const events::NightSummary& sum = night.summary;
    QStringList parts;
    parts << event(QStringLiteral("Puesta del Sol"), sum.sunset_jd)
          << event(QStringLiteral("Fin del crepúsculo astronómico"), sum.astronomical_dusk_jd)
          << event(QStringLiteral("Salida de la Luna"), sum.moonrise_jd)
          << event(QStringLiteral("Puesta de la Luna"), sum.moonset_jd)
          << QStringLiteral("Luna iluminada ") +
                 QString::number(std::lround(sum.moon_illumination * 100.0)) + QStringLiteral(" %")
          << QStringLiteral("Horas oscuras ") + QString::number(sum.dark_hours(), 'f', 1) +
                 QStringLiteral(" h (sin Luna ") + QString::number(sum.moonless_hours(), 'f', 1) +
                 QStringLiteral(" h)");
    if (chk_local_horizon->isChecked()) {
        parts << (skyline_profile.empty()
                      ? QStringLiteral("El lugar no tiene perfil del horizonte: "
                                       "salidas y puestas sobre el horizonte "
                                       "astronómico")
                      : QStringLiteral("Salidas y puestas sobre el horizonte local"));
    }
    lbl_summary->setText(parts.join(QStringLiteral("  ·  ")));
    fill_eclipse_line();
}

namespace {

// "Eclipse total de Sol", "Eclipse parcial de Luna".
QString eclipse_name(const events::Eclipse& e) {
    QString kind = QString::fromStdString(e.subtype).toLower();
    if (kind == QLatin1String("híbrido")) {
        kind = QStringLiteral("híbrido");
    }
    return QStringLiteral("Eclipse %1 de %2")
        .arg(kind, e.solar ? QStringLiteral("Sol") : QStringLiteral("Luna"));
}

} // namespace

QString TonightForm::eclipse_sentence(const events::Eclipse& e) const {
    const auto site = chosen_site();
    if (!site) {
        return QString();
    }
    const std::string name = sim::display_name(site->name);
    return QString::fromStdString(
        e.solar ? events::local_solar_sentence(
                      events::local_solar_eclipse(sky->ephemeris(), e, *site), name)
                : events::local_lunar_sentence(
                      e, events::local_lunar_eclipse(sky->ephemeris(), e, *site), name));
}

void TonightForm::fill_eclipse_line() {
    if (eclipses.empty() || !refusal.isEmpty()) {
        lbl_eclipse->clear();
        lbl_eclipse->hide();
        return;
    }
    QStringList lines;
    for (const events::Eclipse& e : eclipses) {
        lines << (eclipse_name(e) + QStringLiteral(" (máximo ") + time_text(e.max_jd) +
                  QStringLiteral("): ") + eclipse_sentence(e))
                     .toHtmlEscaped();
    }
    // A mid blue that reads on the dark theme as on the light one (the palette's link colour is
    // a dark blue).
    lbl_eclipse->setText(lines.join(QStringLiteral("<br>")) +
                         QStringLiteral(" · <a href=\"detalles\" style=\"color: #42A5F5;\">"
                                        "Detalles del eclipse</a>"));
    lbl_eclipse->show();
}

QString TonightForm::eclipse_details() const {
    const auto site = chosen_site();
    if (!site || eclipses.empty()) {
        return QString();
    }
    auto when = [this](double jd) {
        return QDateTime::fromMSecsSinceEpoch(msecs_of_jd(jd), chosen_zone())
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    auto place_of = [](const astro::Horizontal& h) {
        return QStringLiteral(" (altura %1°, azimut %2°)")
            .arg(QString::number(h.alt_deg, 'f', 1), QString::number(h.az_deg, 'f', 0));
    };
    QStringList out;
    for (const events::Eclipse& e : eclipses) {
        out << eclipse_name(e) + QStringLiteral(" — ") + eclipse_sentence(e) + QLatin1Char('.');
        out << QStringLiteral("Horas en %1:").arg(cb_zone->currentText());
        if (e.solar) {
            const events::LocalSolarEclipse l =
                events::local_solar_eclipse(sky->ephemeris(), e, *site);
            const std::pair<QString, std::optional<events::SolarContact>> contacts[] = {
                {QStringLiteral("Comienzo del eclipse parcial"), l.c1},
                {QStringLiteral("Comienzo de la fase total o anular"), l.c2},
                {QStringLiteral("Máximo"), l.c1 ? std::optional(l.maximum) : std::nullopt},
                {QStringLiteral("Fin de la fase total o anular"), l.c3},
                {QStringLiteral("Fin del eclipse parcial"), l.c4},
            };
            for (const auto& [what, c] : contacts) {
                if (c) {
                    out << QStringLiteral("  %1: %2%3%4")
                               .arg(what, when(c->jd), place_of(c->sun),
                                    c->sun_up ? QString()
                                              : QStringLiteral(", Sol bajo el horizonte"));
                }
            }
            if (l.c1) {
                out << QStringLiteral("  Magnitud %1, %2 % del disco del Sol cubierto")
                           .arg(QString::number(l.magnitude, 'f', 3),
                                QString::number(std::lround(l.obscuration * 100.0)));
            }
        } else {
            const events::LocalLunarEclipse l =
                events::local_lunar_eclipse(sky->ephemeris(), e, *site);
            for (const events::LunarContact& c : l.contacts) {
                out << QStringLiteral("  %1: %2%3%4")
                           .arg(QString::fromStdString(c.name), when(c.jd), place_of(c.moon),
                                c.moon_up ? QString() : QStringLiteral(", Luna bajo el horizonte"));
            }
        }
        out << QString::fromStdString(events::eclipse_description(e));
        out << QString();
    }
    return out.join(QLatin1Char('\n')).trimmed();
}

void TonightForm::show_eclipse_details() {
    prompts().information(this, QStringLiteral("Eclipse"), eclipse_details());
}

void TonightForm::fill_table() {
    table_model->removeRows(0, table_model->rowCount());
    for (std::size_t i = 0; i < night.rows.size(); ++i) {
        const events::RiseTransitSet& ev = night.rows[i].events;
        std::optional<double> rise_jd, rise_az, transit_jd, transit_alt, set_jd, set_az;
        if (ev.rise) {
            rise_jd = ev.rise->jd;
            rise_az = ev.rise->az_deg;
        }
        if (ev.transit) {
            transit_jd = ev.transit->jd;
            transit_alt = planner::observed_alt_deg(ev.transit->alt_deg);
        }
        if (ev.set) {
            set_jd = ev.set->jd;
            set_az = ev.set->az_deg;
        }
        auto* name = cell(QString::fromStdString(sim::display_name(night.rows[i].target.name)),
                          std::nullopt);
        name->setData(QVariant::fromValue<qlonglong>(row_list_ids[i]), LIST_ID_ROLE);
        name->setData(name_of(night.rows[i].target), STORED_NAME_ROLE);
        // A body that neither rises nor sets says so where its rise and set would be.
        const QString no_event = ev.circumpolar   ? QStringLiteral("circumpolar")
                                 : ev.never_rises ? QStringLiteral("no sale")
                                                  : QString();
        const std::optional<double> mag = i < row_mag.size() ? row_mag[i] : std::nullopt;
        const QList<QStandardItem*> row = {
            name,
            cell(mag ? QString::number(*mag, 'f', 1) : QString(), mag),
            cell(rise_jd ? time_text(rise_jd) : no_event, rise_jd),
            cell(degrees_text(rise_az), rise_az),
            cell(time_text(transit_jd), transit_jd),
            cell(degrees_text(transit_alt), transit_alt),
            cell(set_jd ? time_text(set_jd) : no_event, set_jd),
            cell(degrees_text(set_az), set_az),
            cell(QString(), std::nullopt)};
        if (i < row_up.size() && !row_up[i]) {
            // Below the horizon all through the dark hours: greyed, and said in words.
            const QString note = QStringLiteral("No visible esta noche");
            row.back()->setText(note);
            for (QStandardItem* item : row) {
                item->setForeground(QColor(0x9e, 0x9e, 0x9e));
                item->setToolTip(note);
            }
        }
        table_model->appendRow(row);
    }
}

QStringList TonightForm::plotted_names() const {
    QStringList names;
    if (table == nullptr) {
        return names;
    }
    const QModelIndexList selected = table->selectionModel()->selectedRows(col_name);
    for (const QModelIndex& index : selected) {
        names << index.data(STORED_NAME_ROLE).toString();
    }
    if (names.isEmpty()) {
        // Nothing chosen: the Moon and the observer's own list, the night's usual questions.
        for (std::size_t i = 0; i < night.rows.size(); ++i) {
            if (night.rows[i].target.kind == TargetKind::Moon || row_list_ids[i] > 0) {
                names << name_of(night.rows[i].target);
            }
        }
    }
    return names;
}

void TonightForm::draw_plot() {
    plot->clearGraphs();
    plot->clearItems();
    apply_plot_theme(plot);
    const auto site = chosen_site();
    const events::NightSummary& sum = night.summary;
    if (!site || sum.to_jd <= sum.from_jd) {
        plot->replot();
        return;
    }

    // From an hour before sunset to an hour after sunrise; the whole window when the Sun does
    // not set or rise in it.
    const double first_jd = sum.sunset_jd ? *sum.sunset_jd - 1.0 / 24.0 : sum.from_jd;
    const double last_jd = sum.sunrise_jd ? *sum.sunrise_jd + 1.0 / 24.0 : sum.to_jd;

    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeFormat(QStringLiteral("HH:mm"));
    ticker->setTimeZone(chosen_zone());
    plot->xAxis->setTicker(ticker);
    plot->xAxis->setRange(plot_key(first_jd), plot_key(last_jd));
    plot->xAxis->setLabel(QStringLiteral("Hora (") + cb_zone->currentText() + QStringLiteral(")"));
    plot->yAxis->setRange(-20.0, 90.0);
    plot->yAxis->setLabel(QStringLiteral("Altitud (°)"));

    // Twilight bands, darker as the Sun sinks: civil, nautical, astronomical, then the night.
    struct Band {
        std::optional<double> from, to;
        QColor colour;
    };
    const Band bands[] = {
        {sum.sunset_jd, sum.civil_dusk_jd, QColor(70, 90, 140, 90)},
        {sum.civil_dusk_jd, sum.nautical_dusk_jd, QColor(45, 60, 110, 110)},
        {sum.nautical_dusk_jd, sum.astronomical_dusk_jd, QColor(25, 35, 80, 130)},
        {sum.astronomical_dusk_jd, sum.astronomical_dawn_jd, QColor(5, 8, 30, 160)},
        {sum.astronomical_dawn_jd, sum.nautical_dawn_jd, QColor(25, 35, 80, 130)},
        {sum.nautical_dawn_jd, sum.civil_dawn_jd, QColor(45, 60, 110, 110)},
        {sum.civil_dawn_jd, sum.sunrise_jd, QColor(70, 90, 140, 90)},
    };
    for (const Band& band : bands) {
        if (!band.from || !band.to || *band.to <= *band.from) {
            continue;
        }
        auto* rect = new QCPItemRect(plot);
        rect->setLayer(QStringLiteral("background"));
        rect->topLeft->setCoords(plot_key(*band.from), 90.0);
        rect->bottomRight->setCoords(plot_key(*band.to), -20.0);
        rect->setPen(Qt::NoPen);
        rect->setBrush(band.colour);
    }

    auto* horizon = new QCPItemStraightLine(plot);
    horizon->point1->setCoords(plot_key(first_jd), 0.0);
    horizon->point2->setCoords(plot_key(last_jd), 0.0);
    horizon->setPen(QPen(QColor(0x9e, 0x9e, 0x9e), 1.5, Qt::DashLine));

    // Every ten minutes: smooth enough for a curve a few hundred pixels wide.
    const QStringList names = plotted_names();
    // The first row of each name, found once: a list of hundreds is not searched per curve.
    QHash<QString, const events::NightRow*> row_of_name;
    for (const events::NightRow& r : night.rows) {
        const QString name = name_of(r.target);
        if (!row_of_name.contains(name)) {
            row_of_name.insert(name, &r);
        }
    }
    // The legend names the curves in order, as many as its rows could ever show: one row per
    // curve, at least the icon's height, beside a plot no taller than the screen. A list of
    // hundreds would make hundreds of rows nobody sees, and the legend's grid is rebuilt on
    // every entry added or removed.
    const QScreen* screen = plot->screen();
    const int legend_rows = (screen ? screen->availableGeometry().height() : 2160) /
                            std::max(1, plot->legend->iconSize().height());
    plot->setAutoAddPlottableToLegend(false);
    int colour = 0;
    for (const QString& name : names) {
        const auto found = row_of_name.constFind(name);
        if (found == row_of_name.constEnd()) {
            continue;
        }
        const events::NightRow* row = *found;
        QVector<double> keys;
        QVector<double> alts;
        for (const events::AltAzSample& p : events::altitude_track(
                 sky->ephemeris(), row->target, *site, first_jd, last_jd, 10.0)) {
            keys.append(plot_key(p.jd));
            alts.append(planner::plotted_alt_deg(p.alt_deg));
        }
        QCPGraph* graph = plot->addGraph();
        graph->setName(QString::fromStdString(sim::display_name(name.toStdString())));
        const QColor curve_colour = CURVE_COLOURS[colour++ % std::size(CURVE_COLOURS)];
        graph->setPen(QPen(curve_colour, 2.0));
        graph->setData(keys, alts, true);
        if (colour <= legend_rows) {
            graph->addToLegend();
        }
        if (!skyline_profile.empty()) {
            shade_skyline(plot, sky->ephemeris(), row->target, *site, skyline_profile, first_jd,
                          last_jd, curve_colour);
        }
    }
    plot->legend->setVisible(colour > 0);
    plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
    plot->replot();
}

void TonightForm::edit_horizon() {
    const auto site = chosen_site();
    if (!site) {
        return;
    }
    HorizonEditor editor(db_path, *site, this);
    if (run_modal(editor) == QDialog::Accepted) {
        refresh();
    }
}

void TonightForm::add_from_field() {
    if (txt_object->text().trimmed().isEmpty()) {
        prompts().information(this, QStringLiteral("Info"),
                              QStringLiteral("Escriba el nombre de una estrella, un planeta o un "
                                             "objeto del catálogo para añadirlo a la lista."));
        return;
    }
    if (add_by_name(txt_object->text())) {
        txt_object->clear();
    }
}

bool TonightForm::add_by_name(const QString& typed) {
    if (!sky) {
        return false;
    }
    std::optional<SkyTarget> target;
    try {
        target = sky->resolve(typed.trimmed().toStdString());
    } catch (const planner::ObserversBody& e) {
        prompts().warning(this, QStringLiteral("Atención"), QString::fromUtf8(e.what()));
        return false;
    } catch (const std::exception& e) {
        prompts().warning(this, QStringLiteral("Error BD"),
                          db_error_text(QString::fromUtf8(e.what())));
        return false;
    }
    if (!target) {
        QString text = QStringLiteral("«%1» no está en el catálogo: no se conoce ninguna "
                                      "estrella, planeta ni objeto con ese nombre.")
                           .arg(typed.trimmed());
        QStringList near;
        try {
            for (const std::string& n : sky->names().suggestions(typed.trimmed().toStdString())) {
                near << QString::fromStdString(n);
            }
        } catch (const std::exception&) {
            // Without the stars' names there is nothing to suggest; the refusal stands.
        }
        if (!near.isEmpty()) {
            text += QStringLiteral(" ¿Quería decir ") + near.join(QStringLiteral(", ")) +
                    QStringLiteral("?");
        }
        prompts().warning(this, QStringLiteral("Atención"), text);
        return false;
    }
    try {
        // Stored by the name the database gives it, so it is found again next time.
        observations::ObservingList(db_path.toStdString()).add(name_of(*target));
    } catch (const std::exception& e) {
        prompts().critical(this, QStringLiteral("Error"),
                           QStringLiteral("No se pudo guardar la lista: ") +
                               db_error_text(QString::fromUtf8(e.what())));
        return false;
    }
    refresh();
    return true;
}

void TonightForm::remove_selected() {
    if (!sky) {
        return;
    }
    std::vector<qlonglong> ids;
    for (const QModelIndex& index : table->selectionModel()->selectedRows(col_name)) {
        const qlonglong id = index.data(LIST_ID_ROLE).toLongLong();
        if (id > 0) {
            ids.push_back(id);
        }
    }
    if (ids.empty()) {
        prompts().information(this, QStringLiteral("Info"),
                              QStringLiteral("Seleccione objetos de su lista para quitarlos "
                                             "(el Sol, la Luna y los planetas siempre están)."));
        return;
    }
    try {
        observations::ObservingList list(db_path.toStdString());
        for (qlonglong id : ids) {
            list.remove(id);
        }
    } catch (const std::exception& e) {
        prompts().critical(this, QStringLiteral("Error"),
                           QStringLiteral("No se pudo guardar la lista: ") +
                               db_error_text(QString::fromUtf8(e.what())));
    }
    refresh();
}

std::unique_ptr<SearchForm> TonightForm::new_search_form() {
    auto form = std::make_unique<SearchForm>(this);
    connect(form.get(), &SearchForm::object_chosen, this,
            [this](const QString& name) { add_by_name(name); });
    return form;
}

double TonightForm::session_start_jd() const {
    return planner::session_start_jd(night.summary);
}

SessionPrefill TonightForm::session_plan() const {
    SessionPrefill out;
    if (!sky) {
        return out;
    }
    // Named after the night, as the wizard names a session after its day.
    out.session_name =
        QStringLiteral("Sesión ") + date_edit->date().toString(QStringLiteral("yyyy-MM-dd"));
    if (const auto site = chosen_site()) {
        out.location_id = site->id;
    }
    // Whole seconds, as the wizard's date field takes them.
    const qint64 msecs = msecs_of_jd(session_start_jd());
    out.date_utc = QDateTime::fromMSecsSinceEpoch(msecs - msecs % 1000, Qt::UTC)
                       .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    for (std::size_t i = 0; i < night.rows.size(); ++i) {
        if (row_list_ids[i] > 0) {
            out.object_name = name_of(night.rows[i].target);
            out.category =
                QString::fromStdString(planner::observed_category(night.rows[i].target.kind));
            break;
        }
    }
    return out;
}

void TonightForm::start_session() {
    if (!sky) {
        return;
    }
    NewSessionWizard wizard(db_path, this);
    wizard.prefill(session_plan());
    wizard.set_sky(sky);
    run_modal(wizard);
}

int TonightForm::run_modal(QDialog& dialog) {
    return dialog.exec();
}
