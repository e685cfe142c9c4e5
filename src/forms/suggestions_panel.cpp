/*
 * Builds the "Qué observar" panel: a criteria row (limiting-magnitude choice and field, three spin
 * boxes, kind and never-observed check boxes), a ranked table and two buttons. Every criteria
 * control calls recompute. recompute reads criteria(), runs planner::suggest over a catalogue it
 * reads once, keeps the result in answer_ and refills the table from it. set_night stores the
 * place, night and zone; it recomputes at once only while the panel is visible, otherwise it marks
 * the panel stale so showEvent does it. Each table row keeps its index in answer_ under
 * ANSWER_ROW_ROLE, so the chart and list actions can map a sorted view row back to its suggestion.
 */
#include "forms/suggestions_panel.hpp"

#include "astro/time.hpp"
#include "common/db_error_text.hpp"
#include "common/prompts.hpp"
#include "forms/sky_map_form.hpp"
#include "io/number_text.hpp"
#include "observations/equipment_store.hpp"
#include "simulation/body_names.hpp"
#include "simulation/solar_system.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The value a cell sorts by (a number, never the text) and the row's place in the answer.
constexpr int SORT_ROLE = Qt::UserRole + 1;
// Set only on the name cell: the row's index into answer_.rows, so a row still finds its
// suggestion after the proxy has re-sorted the view.
constexpr int ANSWER_ROW_ROLE = Qt::UserRole + 2;

// With no sort value given, the cell sorts by its own text, as the name and type columns do.
QStandardItem* cell(const QString& text, const QVariant& sort_value) {
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    item->setData(sort_value.isValid() ? sort_value : QVariant(text), SORT_ROLE);
    return item;
}

// The cutoff is half a unit of the last shown digit. For example, v = -0.04 with 1 decimal gives a
// cutoff of 0.05, so the value shown is 0.0 and the text is "0.0" rather than "-0.0".
// QString::number ignores the locale.
QString number(double v, int decimals) {
    // Digits and a point whatever the locale; no "-0.0".
    const double shown = std::fabs(v) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : v;
    return QString::number(shown, 'f', decimals);
}

// The choices of the limiting magnitude: the chosen equipment's (when there is one), the naked
// eye's, a small telescope's (the criteria's default).
enum LimitChoice { limit_equipment, limit_naked_eye, limit_small_scope };

} // namespace

// The zone stays UTC until set_night gives one. The equipment's magnitude is read before init_ui,
// which uses it for the first choice's label and for the starting choice.
SuggestionsPanel::SuggestionsPanel(const QString& path, std::shared_ptr<const planner::Sky> s,
                                   std::shared_ptr<const sim::SolarSystem> m, QWidget* parent)
    : QWidget(parent), db_path(path), sky(std::move(s)), model(std::move(m)),
      zone(QTimeZone::utc()) {
    try {
        equipment_mag =
            observations::EquipmentStore(db_path.toStdString()).chosen_limiting_magnitude();
    } catch (const std::exception&) {
        // Without the equipment's tables the small telescope's limit stands.
    }
    init_ui();
}

// chart is a QPointer, so it is null once the chart has deleted itself on close, and then this
// delete does nothing. chart_model is destroyed after this body runs, so the chart always goes
// before the model it draws.
SuggestionsPanel::~SuggestionsPanel() {
    delete chart; // a chart left open closes with the window that opened it
}

void SuggestionsPanel::init_ui() {
    auto* layout = new QVBoxLayout(this);

    auto* limits = new QHBoxLayout;
    limits->addWidget(new QLabel(QStringLiteral("Magnitud límite:"), this));
    cb_limit = new QComboBox(this);
    cb_limit->setObjectName(QStringLiteral("cb_limit"));
    // With no chosen equipment the first item still exists but carries an invalid QVariant; the
    // activated handler ignores such an item.
    const QString equipment_text =
        equipment_mag ? QStringLiteral("Equipo elegido (%1)").arg(number(*equipment_mag, 1))
                      : QStringLiteral("Equipo elegido (ninguno)");
    cb_limit->addItem(equipment_text, equipment_mag ? QVariant(*equipment_mag) : QVariant());
    cb_limit->addItem(QStringLiteral("A simple vista (%1)").arg(number(NAKED_EYE_MAG, 0)),
                      NAKED_EYE_MAG);
    // The small telescope's limit is taken from a default-constructed criteria, so this choice
    // follows the core's default.
    const double scope = planner::SuggestionCriteria{}.limit_mag;
    cb_limit->addItem(QStringLiteral("Telescopio pequeño (%1)").arg(number(scope, 0)), scope);
    limits->addWidget(cb_limit);
    txt_limit_mag = new QLineEdit(this);
    txt_limit_mag->setObjectName(QStringLiteral("txt_limit_mag"));
    txt_limit_mag->setMaximumWidth(70);
    txt_limit_mag->setToolTip(QStringLiteral("Escriba otra magnitud límite (con punto o coma)"));
    limits->addWidget(txt_limit_mag);

    // The range is set before the value; otherwise QSpinBox's default range of 0 to 99 would clamp
    // a larger default such as a minimum time above 99 minutes. The value is truncated to int.
    auto add_spin = [&](const QString& label, const char* name, int lo, int hi, double value,
                        const QString& suffix) {
        limits->addWidget(new QLabel(label, this));
        auto* spin = new QSpinBox(this);
        spin->setObjectName(QString::fromLatin1(name));
        spin->setRange(lo, hi);
        spin->setValue(static_cast<int>(value));
        spin->setSuffix(suffix);
        limits->addWidget(spin);
        return spin;
    };
    // The spin boxes start at the core's default criteria.
    const planner::SuggestionCriteria defaults;
    spin_min_alt = add_spin(QStringLiteral("Altura mínima:"), "spin_min_alt", 0, 89,
                            defaults.min_alt_deg, QStringLiteral("°"));
    spin_min_minutes = add_spin(QStringLiteral("Tiempo mínimo:"), "spin_min_minutes", 0, 720,
                                defaults.min_minutes, QStringLiteral(" min"));
    spin_moon_sep = add_spin(QStringLiteral("Distancia a la Luna:"), "spin_moon_sep", 0, 180,
                             defaults.moon_sep_deg, QStringLiteral("°"));
    limits->addStretch(1);
    layout->addLayout(limits);

    auto* kinds = new QHBoxLayout;
    kinds->addWidget(new QLabel(QStringLiteral("Mostrar:"), this));
    // One check box per kind, in the order suggestion_kinds gives. Its object name is built from
    // kind_key with '-' turned into '_', and it starts checked only when default_kinds lists the
    // kind.
    for (planner::SuggestionKind kind : planner::suggestion_kinds()) {
        auto* box = new QCheckBox(QString::fromStdString(planner::kind_label_es(kind)), this);
        box->setObjectName(QStringLiteral("chk_kind_") +
                           QString::fromStdString(planner::kind_key(kind)).replace('-', '_'));
        const auto& defaults = planner::default_kinds();
        box->setChecked(std::find(defaults.begin(), defaults.end(), kind) != defaults.end());
        chk_kinds[kind] = box;
        kinds->addWidget(box);
    }
    chk_kinds[planner::SuggestionKind::Star]->setToolTip(
        QStringLiteral("Las estrellas con nombre propio (no se muestran de entrada: llenarían "
                       "los primeros puestos)"));
    chk_never_observed = new QCheckBox(QStringLiteral("Solo nunca observados"), this);
    chk_never_observed->setObjectName(QStringLiteral("chk_never_observed"));
    chk_never_observed->setToolTip(QStringLiteral("Oculta lo que ya tiene alguna observación en "
                                                  "el diario"));
    kinds->addSpacing(16);
    kinds->addWidget(chk_never_observed);
    kinds->addStretch(1);
    layout->addLayout(kinds);

    lbl_suggestions = new QLabel(this);
    lbl_suggestions->setObjectName(QStringLiteral("lbl_suggestions"));
    lbl_suggestions->setWordWrap(true);
    layout->addWidget(lbl_suggestions);

    // The headers are filled by Column index, so their order always follows the enum, whatever
    // order the assignments are written in.
    table_model = new QStandardItemModel(0, col_count, this);
    QStringList headers(col_count);
    headers[col_name] = QStringLiteral("Objeto");
    headers[col_type] = QStringLiteral("Tipo");
    headers[col_mag] = QStringLiteral("Mag.");
    headers[col_score] = QStringLiteral("Puntuación");
    headers[col_best] = QStringLiteral("Mejor hora");
    headers[col_alt] = QStringLiteral("Altura");
    headers[col_az] = QStringLiteral("Azimut");
    headers[col_window] = QStringLiteral("Ventana");
    headers[col_minutes] = QStringLiteral("Minutos");
    headers[col_moon] = QStringLiteral("Dist. Luna");
    headers[col_last] = QStringLiteral("Última observación");
    headers[col_score_alt] = QStringLiteral("P. altura");
    headers[col_score_mag] = QStringLiteral("P. magnitud");
    headers[col_score_surface] = QStringLiteral("P. superficie");
    headers[col_score_moon] = QStringLiteral("P. Luna");
    headers[col_surface] = QStringLiteral("Brillo sup.");
    table_model->setHorizontalHeaderLabels(headers);
    const std::pair<Column, const char*> tips[] = {
        {col_surface, "Brillo superficial de los objetos extensos, mag/arcsec²"},
        {col_window, "Tramo por encima de la altura mínima dentro de la oscuridad astronómica"},
        {col_moon, "Distancia a la Luna en la mejor hora (entre paréntesis si está bajo el "
                   "horizonte)"},
        {col_score, "Suma de las cuatro partes"},
        {col_score_alt, "Altura máxima en la ventana: 0 en la altura mínima, 40 en el cénit"},
        {col_score_mag, "Magnitud frente al límite: 40 a diez magnitudes o más por encima"},
        {col_score_surface, "Objetos extensos: hasta -30 por un brillo superficial débil"},
        {col_score_moon, "Luna sobre el horizonte: hasta -20 por su fase y su cercanía"},
    };
    for (const auto& [column, tip] : tips) {
        table_model->horizontalHeaderItem(column)->setToolTip(QString::fromUtf8(tip));
    }
    // Sorting reads SORT_ROLE, so numeric columns compare as numbers, not as text: 9.5 sorts
    // before 10.0.
    sorter = new QSortFilterProxyModel(this);
    sorter->setSourceModel(table_model);
    sorter->setSortRole(SORT_ROLE);
    table = new QTableView(this);
    table->setObjectName(QStringLiteral("table_suggestions"));
    table->setModel(sorter);
    table->setSortingEnabled(true);
    table->sortByColumn(-1, Qt::AscendingOrder); // the score's order until a header is clicked
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btn_show_chart = new QPushButton(QStringLiteral("Ver en la Carta"), this);
    btn_show_chart->setObjectName(QStringLiteral("btn_show_chart"));
    btn_show_chart->setToolTip(QStringLiteral("También con doble clic en la fila"));
    buttons->addWidget(btn_show_chart);
    btn_add_to_list = new QPushButton(QStringLiteral("Añadir a la Lista"), this);
    btn_add_to_list->setObjectName(QStringLiteral("btn_add_to_list"));
    buttons->addWidget(btn_add_to_list);
    // Neither button is an auto-default, so pressing Enter to finish typing a limit in an
    // enclosing dialog does not also press one of them.
    for (QPushButton* b : {btn_show_chart, btn_add_to_list}) {
        b->setAutoDefault(false);
    }
    layout->addLayout(buttons);

    // The limit's field starts at the equipment's, else at a small telescope's.
    cb_limit->setCurrentIndex(equipment_mag ? limit_equipment : limit_small_scope);
    // The field, not the combo box, is what criteria() reads, so it must hold a value from the
    // start; the small telescope's default, for example, is shown with one decimal.
    txt_limit_mag->setText(number(cb_limit->currentData().toDouble(), 1));

    // activated fires only on a user's choice. Choosing the equipment item while no equipment
    // exists (invalid data) leaves the field and the current answer as they were.
    connect(cb_limit, &QComboBox::activated, this, [this](int index) {
        const QVariant v = cb_limit->itemData(index);
        if (v.isValid()) {
            txt_limit_mag->setText(number(v.toDouble(), 1));
            recompute();
        }
    });
    connect(txt_limit_mag, &QLineEdit::editingFinished, this, &SuggestionsPanel::recompute);
    // valueChanged fires on every step of a spin box, so each click recomputes the suggestions.
    for (QSpinBox* spin : {spin_min_alt, spin_min_minutes, spin_moon_sep}) {
        connect(spin, &QSpinBox::valueChanged, this, &SuggestionsPanel::recompute);
    }
    for (const auto& [kind, box] : chk_kinds) {
        connect(box, &QCheckBox::toggled, this, &SuggestionsPanel::recompute);
    }
    connect(chk_never_observed, &QCheckBox::toggled, this, &SuggestionsPanel::recompute);
    // The index is in view (proxy) order; show_on_chart maps it back through suggestion_at.
    connect(table, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { show_on_chart(index.row()); });
    // With several rows selected, only the first one in the selection model is charted.
    connect(btn_show_chart, &QPushButton::clicked, this, [this] {
        const QModelIndexList rows = table->selectionModel()->selectedRows();
        if (rows.isEmpty()) {
            prompts().information(this, QStringLiteral("Info"),
                                  QStringLiteral("Seleccione un objeto de la tabla."));
            return;
        }
        show_on_chart(rows.front().row());
    });
    connect(btn_add_to_list, &QPushButton::clicked, this, &SuggestionsPanel::add_selected_to_list);
}

// stale is set even while the panel is visible; recompute clears it right away.
void SuggestionsPanel::set_night(const std::optional<planner::ObserverSite>& s,
                                 const events::NightSummary& n, const QTimeZone& z) {
    site = s;
    night = n;
    zone = z;
    stale = true;
    if (isVisible()) {
        recompute();
    }
}

// Catches up on a night set while the panel was hidden; a panel shown with nothing new does not
// compute again.
void SuggestionsPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (stale) {
        recompute();
    }
}

// Returns none when the field does not parse or lies outside -30 to 30. The kinds list is rebuilt
// from the check boxes in map order and stays empty when none is checked. The spin values are
// whole numbers.
std::optional<planner::SuggestionCriteria> SuggestionsPanel::criteria() const {
    planner::SuggestionCriteria c;
    const auto limit = io::parse_decimal(txt_limit_mag->text().toStdString());
    if (!limit || *limit < -30.0 || *limit > 30.0) {
        return std::nullopt;
    }
    c.limit_mag = *limit;
    c.min_alt_deg = spin_min_alt->value();
    c.min_minutes = spin_min_minutes->value();
    c.moon_sep_deg = spin_moon_sep->value();
    c.kinds.clear();
    for (const auto& [kind, box] : chk_kinds) {
        if (box->isChecked()) {
            c.kinds.push_back(kind);
        }
    }
    c.never_observed = chk_never_observed->isChecked();
    return c;
}

// answer_ is reset first, so every early return below fills an empty table rather than leaving the
// last answer in view.
void SuggestionsPanel::recompute() {
    stale = false;
    answer_ = planner::SuggestionNight{};
    const auto c = criteria();
    if (!c) {
        // Only the first 20 characters of the typed text are quoted back.
        lbl_suggestions->setText(QStringLiteral("La magnitud límite «%1» no es un número entre -30 "
                                                "y 30: escríbala con punto o coma (p. ej. 11,5).")
                                     .arg(txt_limit_mag->text().left(20)));
        fill_table();
        return;
    }
    // An empty night span (to_jd not after from_jd) is treated the same as having no place to
    // compute with.
    if (!site || !sky || night.to_jd <= night.from_jd) {
        lbl_suggestions->setText(QStringLiteral("Elija un lugar que se pueda calcular para ver "
                                                "qué observar."));
        fill_table();
        return;
    }
    try {
        // The catalogue is built on first use and reused afterwards. If its construction throws,
        // it stays null and the next recompute tries again.
        if (!catalogue) {
            catalogue = std::make_unique<planner::SuggestionCatalogue>(db_path.toStdString(),
                                                                       sky->ephemeris());
        }
        // The diary's logged objects are read again on every recompute, so the never-observed
        // filter and the last-observation column follow new entries.
        answer_ = planner::suggest(*catalogue, sky->ephemeris(), *site, night, *c,
                                   planner::logged_objects(db_path.toStdString()));
    } catch (const std::exception& e) {
        answer_ = planner::SuggestionNight{};
        lbl_suggestions->setText(QStringLiteral("No se pudieron calcular las sugerencias: ") +
                                 db_error_text(QString::fromUtf8(e.what())));
        fill_table();
        return;
    }
    if (!answer_.has_dark) {
        lbl_suggestions->setText(QStringLiteral(
            "Esta noche no hay oscuridad astronómica en este lugar (el Sol no baja de -18°): no "
            "hay sugerencias. Elija otra fecha o lugar."));
    } else {
        // The count is the number of rows in the answer; the dark interval's start and end are
        // shown on the panel's clock, followed by the zone's id.
        lbl_suggestions->setText(
            QStringLiteral("%1 objetos sugeridos para la oscuridad astronómica de %2 a %3 (%4), "
                           "del mejor al peor; doble clic para verlo en la carta.")
                .arg(answer_.rows.size())
                .arg(clock_text(answer_.dark.start_jd, QStringLiteral("HH:mm")),
                     clock_text(answer_.dark.end_jd, QStringLiteral("HH:mm")),
                     QString::fromUtf8(zone.id())));
    }
    fill_table();
}

// Turns a Julian day into Unix milliseconds and then into a date-time in the panel's zone; format
// uses Qt's date-time patterns.
QString SuggestionsPanel::clock_text(double jd, const QString& format) const {
    return QDateTime::fromMSecsSinceEpoch(astro::unix_ms_of_jd(jd), zone).toString(format);
}

// Builds one table row per answer row, in answer order, which is the order the view shows while no
// column is sorted.
void SuggestionsPanel::fill_table() {
    sorter->setSortRole(SORT_ROLE);
    table_model->removeRows(0, table_model->rowCount());
    const QString hhmm = QStringLiteral("HH:mm");
    for (std::size_t i = 0; i < answer_.rows.size(); ++i) {
        const planner::Suggestion& s = answer_.rows[i];
        auto* name = cell(QString::fromStdString(sim::display_name(s.name)), {});
        name->setData(static_cast<int>(i), ANSWER_ROW_ROLE);
        QStringList others;
        // The names after the first one go to the tooltip, joined with " · ".
        for (std::size_t k = 1; k < s.names.size(); ++k) {
            others << QString::fromStdString(s.names[k]);
        }
        if (!others.isEmpty()) {
            name->setToolTip(others.join(QStringLiteral(" · ")));
        }
        // Sort keys for the last-observation column: a real Julian day (large and positive) for a
        // dated entry, 0 for an entry with no date, -1 for never observed. Sorted ascending, that
        // puts never first, then undated, then the oldest date.
        QString last;
        QVariant last_sort;
        if (s.last_observed_jd) {
            last = clock_text(*s.last_observed_jd, QStringLiteral("yyyy-MM-dd"));
            last_sort = *s.last_observed_jd;
        } else if (s.observed) {
            last = QStringLiteral("sin fecha");
            last_sort = 0.0;
        } else {
            last = QStringLiteral("nunca");
            last_sort = -1.0;
        }
        // No distance for the Moon itself; in brackets while the Moon is down.
        const QString moon =
            s.kind == planner::SuggestionKind::Moon ? QString()
            : s.moon_up ? number(s.moon_sep_deg, 0) + QStringLiteral("°")
                        : QStringLiteral("(") + number(s.moon_sep_deg, 0) + QStringLiteral("°)");
        // An azimuth that rounds up to 360° is shown as 0°.
        const double az = std::fmod(std::round(s.best_az_deg), 360.0);
        QList<QStandardItem*> row(col_count);
        row[col_name] = name;
        row[col_type] = cell(QString::fromStdString(s.type_es), {});
        row[col_mag] = cell(number(s.magnitude, 1), s.magnitude);
        row[col_score] = cell(number(s.score.total(), 1), s.score.total());
        row[col_best] = cell(clock_text(s.best_jd, hhmm), s.best_jd);
        row[col_alt] = cell(number(s.best_alt_deg, 1) + QStringLiteral("°"), s.best_alt_deg);
        row[col_az] = cell(number(az, 0) + QStringLiteral("°"), az);
        row[col_window] =
            cell(clock_text(s.start_jd, hhmm) + QStringLiteral("–") + clock_text(s.end_jd, hhmm),
                 s.start_jd);
        row[col_minutes] = cell(number(s.minutes, 0), s.minutes);
        // The Moon distance sorts by its number even when the text is in brackets or empty.
        row[col_moon] = cell(moon, s.moon_sep_deg);
        row[col_last] = cell(last, last_sort);
        row[col_score_alt] = cell(number(s.score.altitude, 1), s.score.altitude);
        row[col_score_mag] = cell(number(s.score.magnitude, 1), s.score.magnitude);
        row[col_score_surface] = cell(number(s.score.surface, 1), s.score.surface);
        row[col_score_moon] = cell(number(s.score.moon, 1), s.score.moon);
        // Objects without a surface brightness sort as 99.0, which is fainter than any real value,
        // so ascending order puts them after every real one.
        row[col_surface] =
            cell(s.surface_brightness ? number(*s.surface_brightness, 1) : QString(),
                 s.surface_brightness ? QVariant(*s.surface_brightness) : QVariant(99.0));
        table_model->appendRow(row);
    }
}

// Maps a view row to its suggestion. It returns null when the row does not exist in the proxy or
// the stored index falls outside answer_.rows, for example after answer_ has been replaced.
const planner::Suggestion* SuggestionsPanel::suggestion_at(int view_row) const {
    const QModelIndex index = sorter->index(view_row, col_name);
    if (!index.isValid()) {
        return nullptr;
    }
    const int i = index.data(ANSWER_ROW_ROLE).toInt();
    return i >= 0 && static_cast<std::size_t>(i) < answer_.rows.size()
               ? &answer_.rows[static_cast<std::size_t>(i)]
               : nullptr;
}

// Returns null when the row has no suggestion or there is no model. The chart is created once,
// parented to the top window and deleted on close; after a close the QPointer is null, so the next
// call builds a new chart from a fresh copy of the model.
SkyMapForm* SuggestionsPanel::show_on_chart(int view_row) {
    const planner::Suggestion* s = suggestion_at(view_row);
    if (!s || !model) {
        return nullptr;
    }
    if (!chart) {
        // The chart's own copy of the model, placed at the object's best time below: the bodies
        // on the chart stand where the table says.
        chart_model = std::make_unique<sim::SolarSystem>(*model);
        chart = new SkyMapForm(*chart_model, window());
        chart->setAttribute(Qt::WA_DeleteOnClose);
    }
    // Runs on every call, so a reused chart moves its bodies to the newly chosen object's best
    // time before the view is redrawn.
    chart_model->update_positions_utc(s->best_jd);
    chart->show();
    chart->update_view();
    // Deep-sky objects take the chart's own lookup and return here; every other kind goes on to be
    // centred and gets its record from the fields of the suggestion.
    if (s->kind == planner::SuggestionKind::DeepSky) {
        // The chart's own record of the object, with its designations, size and log category.
        chart->show_deep_sky_object(QString::fromStdString(s->name), s->ra_hours, s->dec_deg);
        chart->raise();
        chart->activateWindow();
        return chart;
    }
    chart->centre_on(s->ra_hours, s->dec_deg);
    // Its record beside the chart, as a click on it gives one: the types the chart itself uses
    // for its stars and bodies, the Spanish type for the others.
    const QString type = s->kind == planner::SuggestionKind::Star ? QStringLiteral("Estrella")
                         : s->kind == planner::SuggestionKind::DeepSky
                             ? QString::fromStdString(s->type_es)
                             : QStringLiteral("Objeto Sistema Solar");
    chart->show_object_info({{"name", QString::fromStdString(s->name)},
                             {"type", type},
                             {"ra", s->ra_hours},
                             {"dec", s->dec_deg},
                             {"mag", s->magnitude}});
    chart->raise();
    chart->activateWindow();
    return chart;
}

// Does nothing beyond collecting names when add_to_list is unset. With several rows selected, the
// names are added in the order the selection model returns them.
void SuggestionsPanel::add_selected_to_list() {
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        prompts().information(this, QStringLiteral("Info"),
                              QStringLiteral("Seleccione en la tabla los objetos que quiere "
                                             "añadir a la lista."));
        return;
    }
    // Names first: adding refreshes "Esta Noche", which recomputes this table.
    QStringList names;
    for (const QModelIndex& index : rows) {
        if (const planner::Suggestion* s = suggestion_at(index.row())) {
            names << QString::fromStdString(s->name);
        }
    }
    for (const QString& name : names) {
        // The loop stops at the first name the list refuses, so the names after it are not added.
        if (add_to_list && !add_to_list(name)) {
            break;
        }
    }
}
