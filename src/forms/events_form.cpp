#include "forms/events_form.hpp"

#include "astro/time.hpp"
#include "common/column_titles.hpp"
#include "common/database_wait.hpp"
#include "common/db_error_text.hpp"
#include "common/eliding_combo.hpp"
#include "common/last_place.hpp"
#include "common/position_setting.hpp"
#include "common/prompts.hpp"
#include "common/settings.hpp"
#include "common/sql_connection.hpp"
#include "common/table_page.hpp"
#include "database/database.hpp"
#include "events/annual_events.hpp"
#include "io/save_file.hpp"
#include "io/year_text.hpp"
#include "planner/night.hpp"
#include "planner/places_store.hpp"
#include "simulation/body_names.hpp"
#include "simulation/solar_system.hpp"
#include "store/model_store.hpp"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <charconv>
#include <climits>
#include <cmath>
#include <optional>
#include <string>

namespace {

// A place's coordinates as stored in the combo box: the pair (lat, lon), both null when the
// table holds no usable numbers there.
QVariant coordinates(const planner::ObserverSite& place) {
    if (!place.has_coordinates) {
        const QVariant none(QMetaType::fromType<double>());
        return QVariantList{none, none};
    }
    return QVariantList{place.lat_deg, place.lon_deg};
}

// The combo box's role holding why a place is refused (empty when it is not).
constexpr int REFUSAL_ROLE = Qt::UserRole + 1;

struct TabInfo {
    const char* title;
    const char* table;
};
constexpr TabInfo TABS[] = {
    {"Fases Lunares", "lunar_phases"},
    {"Eventos Solares", "sun_events"},
    {"Eclipses", "eclipses_global"},
    {"Estaciones", "seasons"},
};

// The local columns of the eclipse table, which the grid titles "Desde <lugar>: ...".
bool is_local_column(const QString& name) {
    return name.startsWith(QLatin1String("local_")) && name != QLatin1String("local_place");
}

} // namespace

QString SunTimeDelegate::shown_text(const QModelIndex& index) const {
    const QVariant value = index.data(Qt::DisplayRole);
    if (!value.isNull() && !value.toString().isEmpty()) {
        return displayText(value, QLocale::c());
    }
    const auto* model = qobject_cast<const QSqlTableModel*>(index.model());
    if (model == nullptr) {
        return {};
    }
    const QVariant lat =
        model->index(index.row(), model->fieldIndex(QStringLiteral("lat_deg"))).data();
    const QVariant noon =
        model->index(index.row(), model->fieldIndex(QStringLiteral("solar_noon_jd"))).data();
    if (lat.isNull() || noon.isNull()) {
        return {};
    }
    return QString::fromStdString(events::sun_day_note(lat.toDouble(), noon.toDouble()));
}

void SunTimeDelegate::initStyleOption(QStyleOptionViewItem* option,
                                      const QModelIndex& index) const {
    FloatDelegate::initStyleOption(option, index);
    const QVariant value = index.data(Qt::DisplayRole);
    if (value.isNull() || value.toString().isEmpty()) {
        option->text = shown_text(index);
        option->features |= QStyleOptionViewItem::HasDisplay;
        option->font.setItalic(true);
    }
}

EventsForm::EventsForm(double jd, QWidget* parent) : QDialog(parent), current_jd(jd) {
    try {
        current_year = astro::jd_to_utc(current_jd).year;
    } catch (const astro::TimeRangeError&) {
        current_year = astro::jd_to_utc(astro::J2000_JD).year;
    }
    db_path = QString::fromStdString(db::get_db_path());
    db = named_connection(QString::fromLatin1(CONNECTION), db_path);
    if (!db.isOpen()) {
        db.open(); // a failure shows as empty grids; the computation reports it
    }
    setWindowTitle(QStringLiteral("Efemérides y Eventos Anuales"));
    resize(700, 500);
    auto* layout = new QVBoxLayout(this);
    // The places and the grids are read once the database answers: another program may hold it
    // for a while, and the window says so instead of freezing.
    build_when_database_answers(this, layout, db_path.toStdString(),
                                QStringLiteral("los lugares y los eventos"),
                                "Failed to read the database for events", [this] { init_ui(); });
}

void EventsForm::init_ui() {
    auto* layout = qobject_cast<QVBoxLayout*>(this->layout());

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Ubicación:"), this));
    cb_loc = new ElidingComboBox(this);
    cb_loc->setObjectName(QStringLiteral("cb_loc"));
    row->addWidget(cb_loc, 1);
    load_locations();
    follow_last_place(cb_loc);
    row->addWidget(new QLabel(QStringLiteral("Año:"), this));
    txt_year = new QLineEdit(QString::number(current_year), this);
    txt_year->setObjectName(QStringLiteral("txt_year"));
    txt_year->setMaximumWidth(80);
    // Room for a four-digit year and the frame, however the row is squeezed.
    txt_year->setMinimumWidth(txt_year->fontMetrics().horizontalAdvance(QStringLiteral("00000")) +
                              12);
    row->addWidget(txt_year);
    btn_current_year = new QPushButton(QStringLiteral("Año actual"), this);
    btn_current_year->setObjectName(QStringLiteral("btn_current_year"));
    row->addWidget(btn_current_year);
    btn_calculate = new QPushButton(QStringLiteral("Calcular Eventos"), this);
    btn_calculate->setObjectName(QStringLiteral("btn_calculate"));
    btn_calculate->setStyleSheet(
        QStringLiteral("font-weight: bold; background-color: #4CAF50; color: white;"));
    row->addWidget(btn_calculate);
    btn_clear = new QPushButton(QStringLiteral("Limpiar Datos"), this);
    btn_clear->setObjectName(QStringLiteral("btn_clear"));
    btn_clear->setStyleSheet(
        QStringLiteral("font-weight: bold; background-color: #F44336; color: white;"));
    row->addWidget(btn_clear);
    disable_when_read_only({btn_calculate, btn_clear});
    layout->addLayout(row);

    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    for (const TabInfo& tab : TABS) {
        const QString title = QString::fromUtf8(tab.title);
        const QString table = QString::fromLatin1(tab.table);
        QSqlTableModel* model = make_table_model(this, db, table);
        const TablePage page = add_table_page(tabs, title, model);
        page.view->setObjectName(QStringLiteral("view_") + table);
        auto* export_button = new QPushButton(
            QStringLiteral("Exportar ") + title + QStringLiteral(" a CSV"), page.page);
        export_button->setObjectName(QStringLiteral("btn_export_") + table);
        page.buttons->addWidget(export_button);
        connect(export_button, &QPushButton::clicked, this,
                [this, model, title] { export_to_csv(model, title); });
        if (table == QLatin1String("sun_events")) {
            auto* notes = new SunTimeDelegate(page.view);
            for (const char* column : {"sunrise_utc", "sunset_utc"}) {
                page.view->setItemDelegateForColumn(model->fieldIndex(QLatin1String(column)),
                                                    notes);
            }
        }
        if (table == QLatin1String("eclipses_global")) {
            title_local_columns(model);
        }
        models.append(model);
    }
    layout->addWidget(tabs);

    btn_close = new QPushButton(QStringLiteral("Cerrar"), this);
    btn_close->setObjectName(QStringLiteral("btn_close"));
    layout->addWidget(btn_close);

    connect(btn_current_year, &QPushButton::clicked, this, &EventsForm::set_current_year);
    connect(btn_calculate, &QPushButton::clicked, this, &EventsForm::calculate);
    connect(btn_clear, &QPushButton::clicked, this, &EventsForm::clear_data);
    connect(btn_close, &QPushButton::clicked, this, &QDialog::accept);
}

void EventsForm::load_locations() {
    try {
        for (const planner::ObserverSite& place :
             planner::PlacesStore(db_path.toStdString()).all()) {
            cb_loc->addItem(QString::fromStdString(sim::display_name(place.name)),
                            coordinates(place));
            places.push_back(place);
            if (const auto fault = planner::place_fault(place)) {
                cb_loc->setItemData(cb_loc->count() - 1, QString::fromStdString(fault->message),
                                    REFUSAL_ROLE);
            }
        }
    } catch (const std::exception&) {
        // An unreadable places table leaves the list as it is; the computation then uses 0, 0.
    }
    if (cb_loc->count() > 0) {
        cb_loc->setCurrentIndex(0);
    }
}

void EventsForm::set_current_year() {
    if (tabs == nullptr) {
        return; // still waiting for the database
    }
    txt_year->setText(QString::number(current_year));
}

void EventsForm::reselect_all() {
    for (QSqlTableModel* m : models) {
        if (m->tableName() == QLatin1String("eclipses_global") &&
            m->record().count() != db.record(m->tableName()).count()) {
            // The table gained its local columns in the computation just made: read it anew.
            m->setTable(m->tableName());
        }
        m->select(); // the views fit their columns to the new rows
        if (m->tableName() == QLatin1String("eclipses_global")) {
            title_local_columns(m);
        }
    }
}

void EventsForm::title_local_columns(QSqlTableModel* model) {
    const int place_column = model->fieldIndex(QStringLiteral("local_place"));
    QString place;
    for (int row = 0; place_column >= 0 && row < model->rowCount() && place.isEmpty(); ++row) {
        place = model->index(row, place_column).data().toString();
    }
    const QSqlRecord columns = model->record();
    for (int c = 0; c < columns.count(); ++c) {
        const QString name = columns.fieldName(c);
        QString title = column_title(model->tableName(), name);
        if (title.isEmpty()) {
            title = name;
        }
        if (is_local_column(name) && !place.isEmpty()) {
            title = QStringLiteral("Desde %1: %2").arg(place, title);
        }
        model->setHeaderData(c, Qt::Horizontal, title);
    }
}

void EventsForm::calculate() {
    if (tabs == nullptr) {
        return; // still waiting for the database
    }
    const auto year = io::parse_year(txt_year->text());
    if (!year) {
        prompts().warning(this, QStringLiteral("Error"),
                          QStringLiteral("Formato de Año inválido."));
        return;
    }
    if (!events::events_year_supported(*year)) {
        prompts().warning(this, QStringLiteral("Error"),
                          QStringLiteral("El año %1 no se puede calcular: los eventos se calculan "
                                         "para los años %2 a %3.")
                              .arg(*year)
                              .arg(events::MIN_EVENTS_YEAR)
                              .arg(events::MAX_EVENTS_YEAR));
        return;
    }
    double lat = 0.0;
    double lon = 0.0;
    if (cb_loc->count() > 0) {
        const QVariantList pair = cb_loc->currentData().toList();
        if (pair.size() != 2 || pair[0].isNull() || pair[1].isNull()) {
            prompts().warning(this, QStringLiteral("Error"),
                              QStringLiteral("La ubicación \"%1\" no tiene latitud o longitud. "
                                             "Complete sus coordenadas en el editor de la base de "
                                             "datos.")
                                  .arg(cb_loc->currentText()));
            return;
        }
        lat = pair[0].toDouble();
        lon = pair[1].toDouble();
        if (std::fabs(lat) > 90.0) {
            prompts().warning(this, QStringLiteral("Error"),
                              QStringLiteral("La latitud de la ubicación \"%1\" (%2) no está "
                                             "entre -90 y 90 grados.")
                                  .arg(cb_loc->currentText())
                                  .arg(lat));
            return;
        }
        if (const QString why = cb_loc->currentData(REFUSAL_ROLE).toString(); !why.isEmpty()) {
            prompts().warning(this, QStringLiteral("Error"), why);
            return;
        }
    }

    QString failure;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            // The same rows and the same write as the command-line companion's. Everything is
            // computed before the write lock is taken, so other windows wait only for the writes.
            const std::string path = db_path.toStdString();
            const sim::SolarSystem model = load_model_as_chosen(path);
            // The eclipse rows also carry what is seen from the chosen place, on its clock.
            std::optional<events::EclipsePlace> local;
            const int chosen = cb_loc->currentIndex();
            if (chosen >= 0 && static_cast<std::size_t>(chosen) < places.size()) {
                local.emplace();
                local->site = places[static_cast<std::size_t>(chosen)];
                local->site.name = sim::display_name(local->site.name);
                local->local_text = [zone = planner::local_zone_of(local->site)](double jd) {
                    return zone.local_text(jd);
                };
            }
            const events::YearEvents ev = events::compute_year_events(
                *year, lat, lon, model, events::PhaseRows::ExactAndDaily, events::Evaluation::Fast,
                local ? &*local : nullptr);
            events::store_year_events(path, ev);
        } catch (const std::exception& e) {
            failure = db_error_text(QString::fromUtf8(e.what()));
        }
        QApplication::restoreOverrideCursor();
    }
    reselect_all();
    if (!failure.isEmpty()) {
        prompts().critical(this, QStringLiteral("Error"),
                           QStringLiteral("No se pudieron calcular los eventos del año %1; la base "
                                          "de datos no ha cambiado.\n")
                                   .arg(*year) +
                               failure);
        return;
    }
    prompts().information(this, QStringLiteral("Eventos"),
                          QStringLiteral("Eventos del año %1 calculados y añadidos a la base de "
                                         "datos.")
                              .arg(*year));
}

void EventsForm::clear_data() {
    const auto answer = prompts().question(
        this, QStringLiteral("Confirmar"),
        QStringLiteral("¿Está seguro de que quiere borrar TODOS los datos de eventos de la base "
                       "de datos (Fases lunares, Eclipses, Sol, Estaciones)?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        return;
    }
    if (!db.isOpen() && !db.open()) {
        prompts().critical(this, QStringLiteral("Error"),
                           QStringLiteral("Fallo al borrar: ") +
                               db_error_text(db.lastError().text()));
        return;
    }
    try {
        events::clear_all_events(db_path.toStdString());
    } catch (const std::exception& e) {
        reselect_all();
        prompts().critical(this, QStringLiteral("Error"),
                           QStringLiteral("Fallo al borrar (Posible bloqueo): ") +
                               db_error_text(QString::fromUtf8(e.what())));
        return;
    }
    reselect_all();
    prompts().information(this, QStringLiteral("Éxito"),
                          QStringLiteral("Todos los datos han sido borrados."));
}

void EventsForm::export_to_csv(QSqlTableModel* model, const QString& title) {
    const QString path =
        prompts().save_file(this, QStringLiteral("Exportar ") + title,
                            settings::export_start(QStringLiteral("csv"), QString()),
                            QStringLiteral("Archivos CSV (*.csv)"));
    if (path.isEmpty()) {
        return;
    }
    settings::remember_export(QStringLiteral("csv"), path);
    if (const QString failed = io::save_file(path, model_to_csv(*model)); !failed.isEmpty()) {
        prompts().critical(this, QStringLiteral("Error"),
                           QStringLiteral("No se pudo exportar el archivo:\n") + failed);
        return;
    }
    prompts().information(this, QStringLiteral("Éxito"),
                          QStringLiteral("Datos exportados correctamente a:\n") + path);
}
