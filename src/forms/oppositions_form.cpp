#include "forms/oppositions_form.hpp"

#include "astro/time.hpp"
#include "common/eliding_combo.hpp"
#include "common/position_setting.hpp"
#include "common/prompts.hpp"
#include "events/oppositions.hpp"
#include "io/year_text.hpp"
#include "simulation/body_names.hpp"
#include "store/model_store.hpp"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <optional>

namespace {

// Rows the object list shows before it scrolls.
constexpr int MAX_LISTED_ROWS = 20;

} // namespace

OppositionsForm::OppositionsForm(double jd, QWidget* parent)
    : QDialog(parent), current_jd(jd), sim(load_model_as_chosen()) {
    try {
        current_year = astro::jd_to_utc(current_jd).year;
    } catch (const astro::TimeRangeError&) {
        current_year = astro::jd_to_utc(astro::J2000_JD).year;
    }
    init_ui();
}

void OppositionsForm::init_ui() {
    setWindowTitle(QStringLiteral("Cálculo de Oposiciones y Conjunciones"));
    resize(600, 400);
    auto* layout = new QVBoxLayout(this);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Objeto:"), this));
    // Hundreds of catalogue bodies with names of any length: the box keeps a modest width and
    // elides with the whole name as tooltip, and its list scrolls within a bounded height instead
    // of filling the screen.
    cb_obj = new ElidingComboBox(this);
    cb_obj->setObjectName(QStringLiteral("cb_obj"));
    cb_obj->setMaxVisibleItems(MAX_LISTED_ROWS);
    cb_obj->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    for (const sim::Body& b : sim.bodies()) {
        if (!events::has_line_ups(b.name)) {
            continue;
        }
        cb_obj->addItem(QString::fromStdString(sim::display_name(b.name)),
                        QString::fromStdString(b.name));
    }
    row->addWidget(cb_obj, 1);
    row->addWidget(new QLabel(QStringLiteral("Año:"), this));
    txt_year = new QLineEdit(QString::number(current_year), this);
    txt_year->setObjectName(QStringLiteral("txt_year"));
    txt_year->setMaximumWidth(80);
    row->addWidget(txt_year);
    btn_calculate = new QPushButton(QStringLiteral("Calcular"), this);
    btn_calculate->setObjectName(QStringLiteral("btn_calculate"));
    btn_calculate->setStyleSheet(
        QStringLiteral("font-weight: bold; background-color: #4CAF50; color: white;"));
    row->addWidget(btn_calculate);
    layout->addLayout(row);

    table = new QTableWidget(0, 3, this);
    table->setObjectName(QStringLiteral("table"));
    table->setHorizontalHeaderLabels({QStringLiteral("Fecha/Hora (UTC)"), QStringLiteral("Evento"),
                                      QStringLiteral("Distancia (UA)")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table);

    btn_close = new QPushButton(QStringLiteral("Cerrar"), this);
    btn_close->setObjectName(QStringLiteral("btn_close"));
    layout->addWidget(btn_close);

    connect(btn_calculate, &QPushButton::clicked, this, &OppositionsForm::calculate);
    connect(btn_close, &QPushButton::clicked, this, &QDialog::accept);
}

void OppositionsForm::calculate() {
    const auto year = io::parse_year(txt_year->text());
    if (!year) {
        prompts().warning(this, QStringLiteral("Error"), QStringLiteral("Año inválido."));
        return;
    }
    if (!events::oppositions_year_supported(*year)) {
        prompts().warning(this, QStringLiteral("Error"),
                          QStringLiteral("El año %1 no se puede calcular: el cálculo admite los "
                                         "años %2 a %3.")
                              .arg(*year)
                              .arg(events::MIN_OPPOSITIONS_YEAR)
                              .arg(events::MAX_OPPOSITIONS_YEAR));
        return;
    }
    const std::string name = cb_obj->currentData().toString().toStdString();
    if (name.empty()) {
        return;
    }
    if (events::last_index_of(sim, sim::body::EARTH) < 0 || events::last_index_of(sim, name) < 0) {
        prompts().warning(this, QStringLiteral("Error"),
                          QStringLiteral("No se encontró la Tierra o el objeto."));
        return;
    }

    std::vector<events::LineUp> found;
    QString failure;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        found = events::find_line_ups(sim, name, *year);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    QApplication::restoreOverrideCursor();
    if (!failure.isEmpty()) {
        prompts().critical(this, QStringLiteral("Error"), failure);
        return;
    }

    table->setRowCount(0);
    for (const events::LineUp& ev : found) {
        const int r = table->rowCount();
        table->insertRow(r);
        table->setItem(
            r, 0, new QTableWidgetItem(QString::fromStdString(events::line_up_time_text(ev.jd))));
        table->setItem(r, 1, new QTableWidgetItem(QString::fromStdString(ev.type)));
        table->setItem(r, 2, new QTableWidgetItem(QString::number(ev.distance_au, 'f', 4)));
    }
    table->resizeColumnsToContents();
}
