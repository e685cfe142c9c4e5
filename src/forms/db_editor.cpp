#include "forms/db_editor.hpp"

#include "common/database_wait.hpp"
#include "common/equipment_model.hpp"
#include "common/prompts.hpp"
#include "common/settings.hpp"
#include "common/sql_connection.hpp"
#include "common/table_page.hpp"
#include "database/database.hpp"
#include "database/file_check.hpp"
#include "forms/window_module.hpp"
#include "io/csv.hpp"
#include "io/location_import.hpp"
#include "io/number_text.hpp"
#include "io/place_bounds.hpp"
#include "io/save_file.hpp"
#include "observations/equipment_store.hpp"
#include "simulation/orbit_bounds.hpp"
#include "store/location_import_store.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressDialog>
#include <QPushButton>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <optional>

namespace {

QPushButton* make_button(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    // Enter while editing a cell must not press a button.
    b->setAutoDefault(false);
    return b;
}

// The element columns of the tables that hold orbits, in the order a, e, i, node, perihelion,
// mean anomaly, epoch; and what the orbit is about.
struct OrbitColumns {
    const char* table;
    std::array<const char*, 7> columns;
    sim::OrbitCentre centre;
};
constexpr OrbitColumns ORBIT_TABLES[] = {
    {"catalog",
     {"a_au", "e", "i_deg", "Omega_deg", "arg_peri_deg", "M0_deg", "epoch_jd"},
     sim::OrbitCentre::sun},
    {"system_orbits",
     {"a", "e", "i_deg", "Omega_deg", "arg_peri_deg", "M0_deg", "epoch_jd"},
     sim::OrbitCentre::sun},
    {"satellites",
     {"a_rel", "e", "i_deg", "Omega_deg", "arg_peri_deg", "M0_deg", "epoch_jd"},
     sim::OrbitCentre::planet},
};

const OrbitColumns* orbit_columns(const QString& table) {
    for (const OrbitColumns& t : ORBIT_TABLES) {
        if (table == QLatin1String(t.table)) {
            return &t;
        }
    }
    return nullptr;
}

// A value the grid is given for a real cell: text as typed (with "," or "."), else the number.
std::optional<double> typed_number(const QVariant& value) {
    return value.typeId() == QMetaType::QString
               ? io::parse_decimal(value.toString().toStdString())
               : (value.canConvert<double>() ? std::optional<double>(value.toDouble())
                                             : std::nullopt);
}

// Why the row would no longer hold a physical orbit if `value` went into `column`, or empty. The
// value itself must be a finite number; the whole orbit is checked once the row has all seven
// elements (a new row is filled in one cell at a time).
QString orbit_edit_problem(const QSqlTableModel& model, const OrbitColumns& t, int row, int column,
                           const QVariant& value) {
    const QSqlRecord rec = model.record(row);
    const QString edited = rec.fieldName(column);
    double v[7];
    bool touches = false;
    bool complete = true;
    for (std::size_t k = 0; k < t.columns.size(); ++k) {
        const QString name = QLatin1String(t.columns[k]);
        if (name == edited) {
            touches = true;
            if (value.isNull()) {
                complete = false;
                continue;
            }
            const std::optional<double> typed = typed_number(value);
            if (!typed || !std::isfinite(*typed)) {
                return QStringLiteral("«%1» no es un número finito").arg(value.toString());
            }
            v[k] = *typed;
            continue;
        }
        bool ok = false;
        const QVariant cell = rec.value(name);
        v[k] = cell.toDouble(&ok);
        complete = complete && !cell.isNull() && ok;
    }
    if (!touches || !complete) {
        return {};
    }
    sim::OrbitalEl el;
    el.a = v[0];
    el.e = v[1];
    el.i_deg = v[2];
    el.Omega_deg = v[3];
    el.omega_deg = v[4];
    el.M0_deg = v[5];
    el.epoch_jd = v[6];
    return QString::fromStdString(sim::orbit_problem(el, t.centre));
}

// The grid model of a table of orbits: an edit that would leave a row without a physical orbit is
// refused before it is written, the grid keeps the old value and the user is told why.
class OrbitTableModel : public WholeTableModel {
public:
    OrbitTableModel(QWidget* window, const QSqlDatabase& db, const OrbitColumns& columns)
        : WholeTableModel(window, db), columns_(columns) {}

protected:
    QString edit_problem(const QModelIndex& index, const QVariant& value) const override {
        const QString problem =
            orbit_edit_problem(*this, columns_, index.row(), index.column(), value);
        if (problem.isEmpty()) {
            return {};
        }
        return QStringLiteral("Órbita no válida: ") + problem +
               QStringLiteral(". No se ha guardado el cambio.");
    }

private:
    const OrbitColumns& columns_;
};

// The grid model of observer_locations: a name, latitude, longitude or offset outside the bounds
// every place must meet is refused before it is written. Empty cells stay allowed, since a new
// row is filled in one cell at a time; a place left without its numbers is refused where it
// would be computed with.
class PlaceTableModel : public WholeTableModel {
public:
    using WholeTableModel::WholeTableModel;

protected:
    QString edit_problem(const QModelIndex& index, const QVariant& value) const override {
        const QString column = record().fieldName(index.column());
        const QString refused =
            QStringLiteral("Ubicación no válida: %1. No se ha guardado el cambio.");
        if (column == QLatin1String("name")) {
            if (!io::place_name_fits(value.toString().toStdString())) {
                return refused.arg(QStringLiteral("el nombre tiene más de %1 caracteres")
                                       .arg(io::MAX_LOCATION_NAME_CHARS));
            }
            return {};
        }
        const io::PlaceBound* bound = io::place_bound(column.toStdString());
        if (!bound || value.isNull()) {
            return {};
        }
        const std::optional<double> typed = typed_number(value);
        if (!typed || !io::within(*bound, *typed)) {
            return refused.arg(QStringLiteral("la %1 «%2» no está entre %3 y %4")
                                   .arg(QString::fromUtf8(bound->label), value.toString())
                                   .arg(bound->low)
                                   .arg(bound->high));
        }
        return {};
    }
};

} // namespace

DatabaseEditorForm::DatabaseEditorForm(QWidget* parent, std::function<void()> apply_to_engine)
    : QDialog(parent), apply_callback_(std::move(apply_to_engine)) {
    setWindowTitle(QStringLiteral("Editor de Base de Datos"));
    resize(800, 600);
    db_path = QString::fromStdString(db::get_db_path());
    db = named_connection(QLatin1String(CONNECTION_NAME), db_path);
    const auto cannot_open = [this] {
        prompts().critical(this, QStringLiteral("Error"),
                           QStringLiteral("No se pudo abrir la base de datos."));
    };
    if (!db.isOpen() && !db.open()) {
        cannot_open();
        return;
    }
    auto* layout = new QVBoxLayout(this);
    // Opening a database file succeeds lazily: its schema is read to be sure it is one, and the
    // grids are built once it answers, since another program may hold it for a while.
    const DatabaseWait* wait = build_when_database_answers(
        this, layout, db_path.toStdString(), QStringLiteral("las tablas"),
        "Failed to read the database for the editor", [this] { init_ui(); });
    if (wait->state() == DatabaseWait::State::Failed) {
        cannot_open(); // not a lock: something else is wrong with the file
    }
}

DatabaseEditorForm::~DatabaseEditorForm() {
    close_connection();
}

void DatabaseEditorForm::init_ui() {
    auto* layout = qobject_cast<QVBoxLayout*>(this->layout());
    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    layout->addWidget(tabs);
    const std::pair<const char*, const char*> tables[] = {
        {"Objetos (Catálogo)", "catalog"},
        {"Órbitas Sistema", "system_orbits"},
        {"Satélites", "satellites"},
        {"Características", "features"},
        {"Ubicaciones", "observer_locations"},
        {"Eventos Generales", "ephemerides"},
        {"Eclipses", "eclipses_global"},
        {"Fases Lunares", "lunar_phases"},
        {"Eventos Solares", "sun_events"},
        {"Estaciones", "seasons"},
        {"Estrellas", "stars"},
    };
    for (const auto& [title, table] : tables) {
        add_page(QString::fromUtf8(title), QString::fromUtf8(table));
    }
    // The equipment's tables, added to an older database first (read-only: shown when present).
    observations::EquipmentStore equipment(db_path.toStdString());
    bool have_equipment = false;
    try {
        if (!db::read_only()) {
            equipment.ensure_tables();
        }
        have_equipment = equipment.has_tables();
    } catch (const std::exception& e) {
        qWarning("Failed to add the equipment tables: %s", e.what());
    }
    if (have_equipment) {
        for (const auto& t : observations::equipment_tables()) {
            add_page(QString::fromUtf8(t.title), QString::fromUtf8(t.table));
        }
    }

    auto* row = new QHBoxLayout;
    btn_apply = make_button(QStringLiteral("Aplicar al motor"), this);
    btn_apply->setObjectName(QStringLiteral("btn_apply"));
    btn_import_jpl = make_button(QStringLiteral("Importar de JPL"), this);
    btn_import_jpl->setObjectName(QStringLiteral("btn_import_jpl"));
    disable_when_read_only({btn_import_jpl});
    row->addWidget(btn_apply);
    row->addWidget(btn_import_jpl);
    row->addStretch();
    btn_close = make_button(QStringLiteral("Cerrar"), this);
    btn_close->setObjectName(QStringLiteral("btn_close"));
    row->addWidget(btn_close);
    layout->addLayout(row);
    connect(btn_apply, &QPushButton::clicked, this, &DatabaseEditorForm::apply_to_engine);
    connect(btn_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(btn_import_jpl, &QPushButton::clicked, this, &DatabaseEditorForm::import_jpl);
}

void DatabaseEditorForm::add_page(const QString& title, const QString& table) {
    QSqlTableModel* model = nullptr;
    if (const OrbitColumns* orbit = orbit_columns(table)) {
        // The orbit check stands in front of every edit.
        model = set_up_table_model(new OrbitTableModel(this, db, *orbit), table);
    } else if (table == QLatin1String("observer_locations")) {
        model = set_up_table_model(new PlaceTableModel(this, db), table);
    } else if (observations::find_equipment_table(table.toStdString())) {
        model = make_equipment_model(this, db, table);
    } else {
        model = make_table_model(this, db, table);
    }
    const TablePage tab = add_table_page(tabs, title, model);
    QWidget* widget = tab.page;
    QTableView* view = tab.view;
    view->setObjectName(QStringLiteral("view_") + table);
    QHBoxLayout* buttons = tab.buttons;
    auto* btn_add = make_button(QStringLiteral("Añadir Fila"), widget);
    auto* btn_del = make_button(QStringLiteral("Borrar Fila"), widget);
    buttons->addWidget(btn_add);
    buttons->addWidget(btn_del);
    btn_add->setObjectName(QStringLiteral("btn_add_") + table);
    btn_del->setObjectName(QStringLiteral("btn_del_") + table);
    disable_when_read_only({btn_add, btn_del});
    connect(btn_add, &QPushButton::clicked, this, [this, model] { add_row(model); });
    connect(btn_del, &QPushButton::clicked, this, [this, view, model] { del_row(view, model); });
    if (table == QLatin1String("observer_locations")) {
        auto* btn_export = make_button(QStringLiteral("Exportar CSV"), widget);
        auto* btn_import = make_button(QStringLiteral("Importar CSV"), widget);
        disable_when_read_only({btn_import});
        buttons->addWidget(btn_export);
        buttons->addWidget(btn_import);
        connect(btn_export, &QPushButton::clicked, this, [this, model] { export_csv(model); });
        connect(btn_import, &QPushButton::clicked, this, [this, model] { import_csv(model); });
    }
    buttons->addStretch();
    pages_.push_back({model, view});
}

void DatabaseEditorForm::add_row(QSqlTableModel* model) {
    // The model holds the whole table, so this is after the table's last row.
    const int row = model->rowCount();
    if (!model->insertRow(row)) {
        return;
    }
    for (const Page& p : pages_) {
        if (p.model == model) {
            p.view->scrollToBottom();
            p.view->setCurrentIndex(model->index(row, model->columnCount() > 1 ? 1 : 0));
        }
    }
}

void DatabaseEditorForm::del_row(QTableView* view, QSqlTableModel* model) {
    const QModelIndex current = view->currentIndex();
    if (!current.isValid()) {
        prompts().information(this, QStringLiteral("Atención"),
                              QStringLiteral("Seleccione primero la fila que desea borrar."));
        return;
    }
    if (prompts().question(
            this, QStringLiteral("Confirmar"),
            QStringLiteral("¿Borrar la fila seleccionada?\n\n") + row_label(*model, current.row()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    // A refused delete is taken back and reported by the model.
    model->removeRow(current.row());
    model->select();
}

void DatabaseEditorForm::apply_to_engine() {
    if (!apply_callback_) {
        return;
    }
    try {
        apply_callback_();
    } catch (const std::exception& e) {
        prompts().critical(this, QStringLiteral("Error"), QString::fromStdString(e.what()));
        return;
    }
    prompts().information(this, QStringLiteral("Aplicado"),
                          QStringLiteral("Los cambios han sido aplicados a la simulación."));
}

void DatabaseEditorForm::import_jpl() {
    const windows::Api* windows = windows::api_or_say(this);
    if (!windows || windows->jpl_import(this)->exec() != QDialog::Accepted || !tabs) {
        return;
    }
    const int current = tabs->currentIndex();
    if (current >= 0 && current < static_cast<int>(pages_.size())) {
        pages_[static_cast<std::size_t>(current)].model->select();
    }
}

void DatabaseEditorForm::export_csv(QSqlTableModel* model) {
    const QString file =
        prompts().save_file(this, QStringLiteral("Exportar a CSV"),
                            settings::export_start(QStringLiteral("csv"), QString()),
                            QStringLiteral("Archivos CSV (*.csv)"));
    if (file.isEmpty()) {
        return;
    }
    settings::remember_export(QStringLiteral("csv"), file);
    const QByteArray text = model_to_csv(*model);
    if (const QString failed = io::save_file(file, text); !failed.isEmpty()) {
        prompts().critical(this, QStringLiteral("Error"),
                           QStringLiteral("No se pudo exportar: ") + failed);
        return;
    }
    prompts().information(this, QStringLiteral("Éxito"),
                          QStringLiteral("Datos exportados correctamente."));
}

void DatabaseEditorForm::import_csv(QSqlTableModel* model) {
    const QString file = prompts().open_file(this, QStringLiteral("Importar de CSV"), QString(),
                                             QStringLiteral("Archivos CSV (*.csv)"));
    if (file.isEmpty()) {
        return;
    }
    auto refuse = [this](const QString& why) {
        prompts().critical(this, QStringLiteral("Error"),
                           QStringLiteral("No se pudo importar: ") + why);
    };
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        refuse(in.errorString());
        return;
    }
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        refuse(in.errorString());
        return;
    }
    // The dialog shows from the start: reading and checking a long file takes as long as storing
    // it, and either can be cancelled. Its range is per mille: the first half reads and checks,
    // the second half stores.
    constexpr int STEPS = 1000;
    QProgressDialog progress(QStringLiteral("Leyendo y comprobando el archivo..."),
                             QStringLiteral("Cancelar"), 0, STEPS, this);
    progress.setWindowTitle(QStringLiteral("Importación"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setValue(0);
    progress.show();
    QCoreApplication::processEvents(); // painted now, not after the first step
    auto step = [&progress](double share) {
        progress.setValue(std::clamp(static_cast<int>(share * STEPS), 0, STEPS - 1));
        return !progress.wasCanceled();
    };

    // The whole file is read and checked before the first row is written: a bad line imports
    // nothing at all and is named in the message.
    std::optional<std::vector<std::vector<csv::Cell>>> rows;
    QString error;
    try {
        rows = io::read_locations_csv(bytes.toStdString(),
                                      store::location_columns(db_path.toStdString()),
                                      [&](double share) { return step(0.5 * share); });
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    bool cancelled = error.isEmpty() && (!rows || progress.wasCanceled());
    if (error.isEmpty() && !cancelled && !rows->empty()) {
        progress.setLabelText(QStringLiteral("Guardando las ubicaciones..."));
        const double total = static_cast<double>(rows->size());
        try {
            cancelled =
                store::insert_locations(db_path.toStdString(), *rows, [&](std::size_t done) {
                    return step(0.5 + 0.5 * static_cast<double>(done) / total);
                }) == store::ImportOutcome::cancelled;
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
    }
    progress.reset();
    model->select();
    if (!error.isEmpty()) {
        refuse(error);
        return;
    }
    if (cancelled) {
        prompts().information(this, QStringLiteral("Importación"),
                              QStringLiteral("Importación cancelada: no se ha guardado nada."));
        return;
    }
    prompts().information(this, QStringLiteral("Éxito"),
                          QStringLiteral("Datos importados correctamente."));
}

void DatabaseEditorForm::close_connection() {
    // The models hold the connection: they go first, then the connection leaves the registry.
    for (const Page& p : pages_) {
        // A row still being typed is written rather than lost.
        if (p.model->isDirty()) {
            p.model->submitAll();
        }
        p.view->setModel(nullptr);
        delete p.model;
    }
    pages_.clear();
    if (!db.isValid()) {
        return;
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QLatin1String(CONNECTION_NAME));
}

void DatabaseEditorForm::done(int result) {
    close_connection();
    QDialog::done(result);
}

void DatabaseEditorForm::closeEvent(QCloseEvent* event) {
    close_connection();
    QDialog::closeEvent(event);
}
