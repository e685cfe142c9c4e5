#include "forms/search_form.hpp"

#include "database/database.hpp"
#include "io/console.hpp"
#include "io/number_text.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

// A bound typed by the user: a number of 0 or more turns it on; empty or other text leaves it off.
double read_bound(const QLineEdit* field) {
    // "," or "." as the decimal separator: users in Spanish locales type a comma.
    return io::parse_decimal(field->text().toStdString()).value_or(-1);
}

std::optional<double> real_column(const SQLite::Column& c) {
    if (c.isNull() || c.isText() || c.isBlob()) {
        return std::nullopt;
    }
    return c.getDouble();
}

void collect(SQLite::Database& db, const char* sql, const std::string& pattern,
             std::vector<std::string>& names) {
    SQLite::Statement q(db, sql);
    q.bind(1, pattern);
    while (q.executeStep()) {
        names.push_back(q.getColumn(0).getString());
    }
}

} // namespace

QStringList search_names(const std::string& db_path, const QString& fragment, const QString& cls,
                         double a_min, double a_max, double e_max) {
    const std::string pattern = "%" + fragment.trimmed().toStdString() + "%";
    const bool all = cls == QStringLiteral("Todos");
    std::vector<std::string> names;
    try {
        SQLite::Database db = db::open_database(db_path, SQLite::OPEN_READONLY);
        if (all || cls == QStringLiteral("Planeta")) {
            collect(db, "SELECT name FROM system_orbits WHERE name LIKE ?", pattern, names);
        }
        if (all || cls == QStringLiteral("Satélite")) {
            collect(db, "SELECT name FROM satellites WHERE name LIKE ?", pattern, names);
        }
        const bool asteroids = cls == QStringLiteral("Asteroide");
        const bool comets = cls == QStringLiteral("Cometa");
        if (all || asteroids || comets) {
            SQLite::Statement q(db, "SELECT name, a_au, e, class FROM catalog WHERE name LIKE ?");
            q.bind(1, pattern);
            while (q.executeStep()) {
                const std::string kind = q.getColumn(3).isNull() ? "" : q.getColumn(3).getString();
                if ((asteroids && kind != "asteroid") || (comets && kind != "comet")) {
                    continue;
                }
                const auto a = real_column(q.getColumn(1));
                const auto e = real_column(q.getColumn(2));
                if (a_min >= 0 && !(a && *a >= a_min)) {
                    continue;
                }
                if (a_max >= 0 && !(a && *a <= a_max)) {
                    continue;
                }
                if (e_max >= 0 && !(e && *e <= e_max)) {
                    continue;
                }
                names.push_back(q.getColumn(0).getString());
            }
        }
    } catch (const std::exception& e) {
        console::report("Error en búsqueda", e);
    }
    // UTF-8 byte order is code-point order: capitals, then small letters, then accented ones.
    std::sort(names.begin(), names.end());
    QStringList out;
    out.reserve(static_cast<qsizetype>(names.size()));
    for (const auto& n : names) {
        out.append(QString::fromStdString(n));
    }
    return out;
}

SearchForm::SearchForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Buscador Rápido de Objetos"));
    resize(500, 400);
    init_ui();
    run_search();
}

void SearchForm::init_ui() {
    auto* layout = new QVBoxLayout(this);

    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(QStringLiteral("Nombre:"), this));
    txt_name = new QLineEdit(this);
    txt_name->setObjectName(QStringLiteral("txt_name"));
    connect(txt_name, &QLineEdit::textChanged, this, &SearchForm::run_search);
    row->addWidget(txt_name);
    row->addWidget(new QLabel(QStringLiteral("Clase:"), this));
    cb_class = new QComboBox(this);
    cb_class->setObjectName(QStringLiteral("cb_class"));
    cb_class->addItems({QStringLiteral("Todos"), QStringLiteral("Planeta"),
                        QStringLiteral("Satélite"), QStringLiteral("Asteroide"),
                        QStringLiteral("Cometa")});
    connect(cb_class, &QComboBox::currentIndexChanged, this, &SearchForm::run_search);
    row->addWidget(cb_class);
    layout->addLayout(row);

    chk_filters = new QCheckBox(QStringLiteral("Usar filtros orbitales"), this);
    chk_filters->setObjectName(QStringLiteral("chk_filters"));
    connect(chk_filters, &QCheckBox::stateChanged, this, &SearchForm::toggle_filters);
    layout->addWidget(chk_filters);

    grid_filters = new QGridLayout();
    txt_amin = new QLineEdit(this);
    txt_amin->setObjectName(QStringLiteral("txt_amin"));
    txt_amax = new QLineEdit(this);
    txt_amax->setObjectName(QStringLiteral("txt_amax"));
    txt_emax = new QLineEdit(this);
    txt_emax->setObjectName(QStringLiteral("txt_emax"));
    grid_filters->addWidget(new QLabel(QStringLiteral("a_min (UA):"), this), 0, 0);
    grid_filters->addWidget(txt_amin, 0, 1);
    grid_filters->addWidget(new QLabel(QStringLiteral("a_max (UA):"), this), 0, 2);
    grid_filters->addWidget(txt_amax, 0, 3);
    grid_filters->addWidget(new QLabel(QStringLiteral("e_max (Exc):"), this), 0, 4);
    grid_filters->addWidget(txt_emax, 0, 5);
    layout->addLayout(grid_filters);

    btn_apply = new QPushButton(QStringLiteral("Aplicar Filtros"), this);
    btn_apply->setObjectName(QStringLiteral("btn_apply"));
    connect(btn_apply, &QPushButton::clicked, this, &SearchForm::run_search);
    layout->addWidget(btn_apply);

    list_results = new QListWidget(this);
    list_results->setObjectName(QStringLiteral("list_results"));
    connect(list_results, &QListWidget::itemDoubleClicked, this, &SearchForm::select_object);
    layout->addWidget(list_results);

    auto* buttons = new QHBoxLayout();
    btn_select = new QPushButton(QStringLiteral("Centrar y Seleccionar"), this);
    btn_select->setObjectName(QStringLiteral("btn_select"));
    btn_select->setStyleSheet(
        QStringLiteral("font-weight: bold; background-color: #2196F3; color: white;"));
    connect(btn_select, &QPushButton::clicked, this, &SearchForm::select_object);
    buttons->addWidget(btn_select);
    btn_close = new QPushButton(QStringLiteral("Cerrar"), this);
    btn_close->setObjectName(QStringLiteral("btn_close"));
    connect(btn_close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(btn_close);
    layout->addLayout(buttons);

    toggle_filters();
}

void SearchForm::toggle_filters() {
    const bool on = chk_filters->isChecked();
    txt_amin->setEnabled(on);
    txt_amax->setEnabled(on);
    txt_emax->setEnabled(on);
}

void SearchForm::run_search() {
    list_results->clear();
    double a_min = -1;
    double a_max = -1;
    double e_max = -1;
    if (chk_filters->isChecked()) {
        a_min = read_bound(txt_amin);
        a_max = read_bound(txt_amax);
        e_max = read_bound(txt_emax);
    }
    list_results->addItems(search_names(db::get_db_path(), txt_name->text(),
                                        cb_class->currentText(), a_min, a_max, e_max));
}

void SearchForm::select_object() {
    const QList<QListWidgetItem*> chosen = list_results->selectedItems();
    if (chosen.isEmpty()) {
        return;
    }
    emit object_chosen(chosen.first()->text());
    accept();
}
