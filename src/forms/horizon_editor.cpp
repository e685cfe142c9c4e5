#include "forms/horizon_editor.hpp"

#include "common/db_error_text.hpp"
#include "common/plot_theme.hpp"
#include "common/prompts.hpp"
#include "common/sql_connection.hpp"
#include "io/number_text.hpp"
#include "planner/places_store.hpp"
#include "simulation/body_names.hpp"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>
#include <optional>
#include <set>

namespace {

// The number a cell holds: a decimal point or comma, whatever the locale; none when it holds
// something else.
std::optional<double> cell_number(const QTableWidgetItem* item) {
    return item ? io::parse_decimal(item->text().toStdString()) : std::nullopt;
}

bool blank(const QTableWidgetItem* item) {
    return item == nullptr || item->text().trimmed().isEmpty();
}

// A number as a cell shows it: the shortest text that reads back to it, with a point.
QString number_cell_text(double v) {
    return QString::fromStdString(io::number_text(v));
}

} // namespace

HorizonEditor::HorizonEditor(const QString& path, const planner::ObserverSite& site,
                             QWidget* parent)
    : QDialog(parent), db_path(path), place(site) {
    const QString name = QString::fromStdString(sim::display_name(place.name));
    setWindowTitle(QStringLiteral("Horizonte local de %1").arg(name));
    resize(860, 560);
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QStringLiteral("Árboles, tejados y montes que tapan el cielo desde «%1»: un punto por "
                       "fila, acimut desde el norte por el este (0…360°) y altura vista "
                       "(-5…90°). Entre dos puntos la altura varía linealmente, también a "
                       "través del norte.")
            .arg(name),
        this);
    intro->setWordWrap(true);
    intro->setTextFormat(Qt::PlainText);
    layout->addWidget(intro);

    auto* body = new QHBoxLayout;
    table_points = new QTableWidget(0, 2, this);
    table_points->setObjectName(QStringLiteral("table_points"));
    table_points->setHorizontalHeaderLabels(
        {QStringLiteral("Acimut (°)"), QStringLiteral("Altura (°)")});
    table_points->verticalHeader()->setVisible(true);
    table_points->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_points->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_points->setMinimumWidth(240);
    body->addWidget(table_points);
    plot_profile = new QCustomPlot(this);
    plot_profile->setObjectName(QStringLiteral("plot_profile"));
    plot_profile->setLocale(QLocale::c()); // tick labels never follow the process locale
    plot_profile->setMinimumSize(480, 300);
    body->addWidget(plot_profile, 1);
    layout->addLayout(body, 1);

    lbl_problem = new QLabel(this);
    lbl_problem->setObjectName(QStringLiteral("lbl_problem"));
    lbl_problem->setWordWrap(true);
    lbl_problem->setTextFormat(Qt::PlainText);
    layout->addWidget(lbl_problem);

    auto* buttons = new QHBoxLayout;
    btn_add_point = new QPushButton(QStringLiteral("Añadir Punto"), this);
    btn_add_point->setObjectName(QStringLiteral("btn_add_point"));
    btn_remove_point = new QPushButton(QStringLiteral("Quitar Punto"), this);
    btn_remove_point->setObjectName(QStringLiteral("btn_remove_point"));
    btn_import = new QPushButton(QStringLiteral("Importar..."), this);
    btn_import->setObjectName(QStringLiteral("btn_import"));
    btn_save = new QPushButton(QStringLiteral("Guardar"), this);
    btn_save->setObjectName(QStringLiteral("btn_save"));
    btn_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    buttons->addWidget(btn_add_point);
    buttons->addWidget(btn_remove_point);
    buttons->addWidget(btn_import);
    buttons->addStretch(1);
    buttons->addWidget(btn_save);
    buttons->addWidget(btn_cancel);
    layout->addLayout(buttons);
    for (QPushButton* b : {btn_add_point, btn_remove_point, btn_import, btn_save, btn_cancel}) {
        b->setAutoDefault(false); // Enter ends a cell's editing, it does not press a button
    }
    disable_when_read_only({btn_save});

    try {
        set_points(planner::PlacesStore(db_path.toStdString()).horizon(place.id).points());
    } catch (const std::exception& e) {
        prompts().warning(this, QStringLiteral("Error BD"),
                          QStringLiteral("No se pudo leer el perfil del horizonte: ") +
                              db_error_text(QString::fromUtf8(e.what())));
    }
    redraw();

    connect(table_points, &QTableWidget::itemChanged, this, &HorizonEditor::redraw);
    connect(btn_add_point, &QPushButton::clicked, this, &HorizonEditor::add_point);
    connect(btn_remove_point, &QPushButton::clicked, this, &HorizonEditor::remove_points);
    connect(btn_import, &QPushButton::clicked, this, &HorizonEditor::choose_file);
    connect(btn_save, &QPushButton::clicked, this, &HorizonEditor::save);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void HorizonEditor::set_points(const std::vector<planner::HorizonPoint>& points) {
    const QSignalBlocker quiet(table_points);
    table_points->setRowCount(0);
    for (const planner::HorizonPoint& p : points) {
        const int row = table_points->rowCount();
        table_points->insertRow(row);
        table_points->setItem(row, col_az, new QTableWidgetItem(number_cell_text(p.az_deg)));
        table_points->setItem(row, col_alt, new QTableWidgetItem(number_cell_text(p.alt_deg)));
    }
}

std::vector<planner::HorizonPoint> HorizonEditor::points() const {
    std::vector<planner::HorizonPoint> out;
    for (int row = 0; row < table_points->rowCount(); ++row) {
        const auto az = cell_number(table_points->item(row, col_az));
        const auto alt = cell_number(table_points->item(row, col_alt));
        if (az && alt && planner::horizon_point_fault({*az, *alt}).empty()) {
            out.push_back({*az, *alt});
        }
    }
    return out;
}

QStringList HorizonEditor::problems() const {
    QStringList out;
    for (int row = 0; row < table_points->rowCount(); ++row) {
        const QTableWidgetItem* az_item = table_points->item(row, col_az);
        const QTableWidgetItem* alt_item = table_points->item(row, col_alt);
        if (blank(az_item) && blank(alt_item)) {
            continue;
        }
        const QString where = QStringLiteral("Fila %1: ").arg(row + 1);
        const auto az = cell_number(az_item);
        const auto alt = cell_number(alt_item);
        if (!az || !alt) {
            const QTableWidgetItem* bad = !az ? az_item : alt_item;
            const QString what = !az ? QStringLiteral("el acimut") : QStringLiteral("la altura");
            out << where + (blank(bad) ? QStringLiteral("falta %1.").arg(what)
                                       : QStringLiteral("%1 «%2» no es un número.")
                                             .arg(what, bad->text().trimmed().left(40)));
            continue;
        }
        const std::string fault = planner::horizon_point_fault({*az, *alt});
        if (!fault.empty()) {
            out << where + QString::fromStdString(fault) + QStringLiteral(".");
        }
    }
    return out;
}

void HorizonEditor::redraw() {
    const QStringList bad = problems();
    // The good rows are drawn meanwhile: the skyline follows each value as it is typed.
    std::vector<planner::HorizonPoint> points = this->points();
    std::stable_sort(points.begin(), points.end(),
                     [](const planner::HorizonPoint& a, const planner::HorizonPoint& b) {
                         return a.az_deg < b.az_deg;
                     });
    if (!bad.isEmpty()) {
        lbl_problem->setText(bad.join(QStringLiteral(" ")));
        lbl_problem->setStyleSheet(QStringLiteral("color: #e57373;"));
    } else {
        lbl_problem->setText(points.empty()
                                 ? QStringLiteral("Sin puntos: el horizonte astronómico (0°).")
                                 : QStringLiteral("%1 puntos.").arg(points.size()));
        lbl_problem->setStyleSheet(QString());
    }

    QCustomPlot* plot = plot_profile;
    plot->clearGraphs();
    apply_plot_theme(plot);
    double top = 30.0;
    for (const auto& p : points) {
        top = std::max(top, p.alt_deg + 5.0);
    }
    plot->yAxis->setRange(planner::MIN_HORIZON_ALT_DEG, std::min(top, 90.0));
    plot->yAxis->setLabel(QStringLiteral("Altura (°)"));
    plot->xAxis->setRange(0.0, 360.0);
    plot->xAxis->setLabel(QStringLiteral("Acimut (°)"));
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    const char* const cardinal[] = {"N", "NE", "E", "SE", "S", "SO", "O", "NO", "N"};
    for (int k = 0; k <= 8; ++k) {
        ticker->addTick(
            45.0 * k, QStringLiteral("%1\n%2°").arg(QString::fromLatin1(cardinal[k])).arg(45 * k));
    }
    plot->xAxis->setTicker(ticker);

    // The ground below the skyline, shaded down to the bottom of the plot, one degree a sample.
    QVector<double> az;
    QVector<double> alt;
    QVector<double> floor;
    for (int a = 0; a <= 360; ++a) {
        az << a;
        alt << planner::skyline_altitude_deg(points, a);
        floor << planner::MIN_HORIZON_ALT_DEG;
    }
    QCPGraph* skyline = plot->addGraph();
    skyline->setName(QStringLiteral("Horizonte local"));
    skyline->setData(az, alt, true);
    skyline->setPen(QPen(QColor(0x81, 0xc7, 0x84), 2.0));
    QCPGraph* ground = plot->addGraph();
    ground->setData(az, floor, true);
    ground->setPen(Qt::NoPen);
    skyline->setBrush(QColor(0x4e, 0x6e, 0x3a, 150));
    skyline->setChannelFillGraph(ground);
    QCPGraph* marks = plot->addGraph();
    marks->setName(QStringLiteral("Puntos"));
    QVector<double> mark_az;
    QVector<double> mark_alt;
    for (const auto& p : points) {
        mark_az << p.az_deg;
        mark_alt << p.alt_deg;
    }
    marks->setData(mark_az, mark_alt, true);
    marks->setLineStyle(QCPGraph::lsNone);
    marks->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QColor(0xff, 0xb3, 0x00),
                                           QColor(0xff, 0xb3, 0x00), 7));
    plot->replot();
}

void HorizonEditor::add_point() {
    // A new point 10 degrees past the last one, at its altitude: a place to start typing.
    const auto points = this->points();
    const double az = points.empty() ? 0.0 : std::min(360.0, points.back().az_deg + 10.0);
    const double alt = points.empty() ? 0.0 : points.back().alt_deg;
    const int row = table_points->rowCount();
    {
        const QSignalBlocker quiet(table_points);
        table_points->insertRow(row);
        table_points->setItem(row, col_az, new QTableWidgetItem(number_cell_text(az)));
        table_points->setItem(row, col_alt, new QTableWidgetItem(number_cell_text(alt)));
    }
    table_points->setCurrentCell(row, col_az);
    redraw();
}

void HorizonEditor::remove_points() {
    std::set<int, std::greater<>> rows;
    for (const QModelIndex& index : table_points->selectionModel()->selectedIndexes()) {
        rows.insert(index.row());
    }
    if (rows.empty() && table_points->currentRow() >= 0) {
        rows.insert(table_points->currentRow());
    }
    for (int row : rows) {
        table_points->removeRow(row);
    }
    redraw();
}

void HorizonEditor::choose_file() {
    const QString file = prompts().open_file(
        this, QStringLiteral("Importar perfil del horizonte"), QString(),
        QStringLiteral("Perfiles de horizonte (*.txt *.csv *.hzn *.dat);;Todos los archivos (*)"));
    if (!file.isEmpty()) {
        import_file(file);
    }
}

bool HorizonEditor::import_file(const QString& path) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        prompts().warning(this, QStringLiteral("Importar perfil del horizonte"),
                          QStringLiteral("No se pudo leer «%1»: %2").arg(path, in.errorString()));
        return false;
    }
    const QByteArray bytes = in.readAll();
    try {
        const planner::HorizonProfile profile =
            planner::parse_horizon_profile(std::string_view(bytes.data(), bytes.size()));
        set_points(profile.points());
    } catch (const planner::HorizonFileError& e) {
        prompts().warning(this, QStringLiteral("Importar perfil del horizonte"),
                          QStringLiteral("No se ha importado «%1»:\n").arg(path) +
                              QString::fromUtf8(e.what()));
        return false;
    }
    redraw();
    return true;
}

bool HorizonEditor::save() {
    const QStringList bad = problems();
    if (!bad.isEmpty()) {
        prompts().warning(this, QStringLiteral("Perfil del horizonte"),
                          QStringLiteral("Corrija estas filas antes de guardar:\n") +
                              bad.join(QStringLiteral("\n")));
        return false;
    }
    try {
        planner::PlacesStore(db_path.toStdString())
            .store_horizon(place.id, planner::HorizonProfile(points()));
    } catch (const std::exception& e) {
        prompts().critical(this, QStringLiteral("Error BD"),
                           QStringLiteral("No se pudo guardar el perfil del horizonte: ") +
                               db_error_text(QString::fromUtf8(e.what())));
        return false;
    }
    accept();
    return true;
}
