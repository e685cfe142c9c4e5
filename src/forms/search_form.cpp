#include "forms/search_form.hpp"

#include "common/prompts.hpp"
#include "database/database.hpp"
#include "io/number_text.hpp"
#include "simulation/body_names.hpp"
#include "store/catalogue_search.hpp"

#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// A bound typed by the user: a number of 0 or more turns it on; empty or other text leaves it off.
std::optional<double> read_bound(const QLineEdit* field) {
    // "," or "." as the decimal separator: users in Spanish locales type a comma.
    const auto v = io::parse_decimal(field->text().toStdString());
    return v && *v >= 0 ? v : std::nullopt;
}

struct KindLabel {
    const char* label;
    store::BodyKind kind;
};
constexpr KindLabel KINDS[] = {
    {"Todos", store::BodyKind::any},          {"Planeta", store::BodyKind::planet},
    {"Satélite", store::BodyKind::satellite}, {"Asteroide", store::BodyKind::asteroid},
    {"Cometa", store::BodyKind::comet},       {"Cielo Profundo", store::BodyKind::deep_sky},
};

} // namespace

SearchForm::SearchForm(QWidget* parent)
    : QDialog(parent),
      names(std::make_unique<store::NameIndex>(store::body_index(db::get_db_path()))) {
    setWindowTitle(QStringLiteral("Buscador Rápido de Objetos"));
    resize(500, 400);
    init_ui();
    run_search();
}

SearchForm::~SearchForm() = default;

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
    for (const KindLabel& k : KINDS) {
        cb_class->addItem(QString::fromUtf8(k.label), static_cast<int>(k.kind));
    }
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
    store::OrbitFilter filter;
    if (chk_filters->isChecked()) {
        filter = {read_bound(txt_amin), read_bound(txt_amax), read_bound(txt_emax)};
    }
    const auto kind = static_cast<store::BodyKind>(cb_class->currentData().toInt());
    // Shown by their Spanish names (a deep-sky object with its common name), in Spanish order
    // (an accented letter with its base letter, "ñ" after "n") whatever the process locale; each
    // entry keeps its stored name.
    std::vector<std::pair<QString, store::NameIndex::EntryId>> shown;
    for (const store::NameIndex::EntryId id :
         store::search_entries(*names, txt_name->text().trimmed().toStdString(), kind, filter)) {
        const store::NamedEntry& e = names->entry(id);
        QString text = QString::fromStdString(sim::display_name(e.name));
        if (!e.common_name.empty()) {
            text += QStringLiteral(" (%1)").arg(QString::fromStdString(e.common_name));
        }
        shown.emplace_back(text, id);
    }
    QCollator spanish(QLocale(QLocale::Spanish, QLocale::Spain));
    spanish.setNumericMode(true); // "M 2" before "M 10"
    std::stable_sort(shown.begin(), shown.end(),
                     [&](const auto& a, const auto& b) { return spanish(a.first, b.first); });
    list_results->setUpdatesEnabled(false);
    for (const auto& [text, id] : shown) {
        auto* item = new QListWidgetItem(text, list_results);
        item->setData(Qt::UserRole, QString::fromStdString(names->entry(id).name));
        item->setData(Qt::UserRole + 1, static_cast<qulonglong>(id));
    }
    list_results->setUpdatesEnabled(true);
}

void SearchForm::select_object() {
    const QList<QListWidgetItem*> chosen = list_results->selectedItems();
    if (chosen.isEmpty()) {
        prompts().information(this, QStringLiteral("Atención"),
                              QStringLiteral("Seleccione primero un objeto de la lista."));
        return;
    }
    const QString name = chosen.first()->data(Qt::UserRole).toString();
    const store::NamedEntry& e = names->entry(static_cast<store::NameIndex::EntryId>(
        chosen.first()->data(Qt::UserRole + 1).toULongLong()));
    if (e.kind == store::NamedKind::deep_sky) {
        emit sky_object_chosen(name, e.ra_hours, e.dec_deg);
    } else {
        emit object_chosen(name);
    }
    accept();
}
