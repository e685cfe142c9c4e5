#include "forms/spectroscopy_form.hpp"

#include "common/clock.hpp"
#include "common/db_error_text.hpp"
#include "common/eliding_combo.hpp"
#include "common/prompts.hpp"
#include "common/sql_connection.hpp"
#include "database/database.hpp"
#include "forms/imaging_module.hpp"
#include "io/console.hpp"
#include "io/regular_file.hpp"
#include "observations/observation_log.hpp"
#include "spectrum/spectrum.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <opencv2/core.hpp>
#include <qcustomplot.h>

#include <algorithm>
#include <stdexcept>

namespace {

/// Reads a picture; an empty matrix when it cannot be read. The name goes through the file
/// system's own encoding so that names with accents open too. Throws std::runtime_error when the
/// imaging module cannot be loaded.
cv::Mat read_image(const QString& path, imaging::Decode mode) {
    if (!QFileInfo(path).isFile()) {
        return {}; // spares the console the decoder's own complaint
    }
    const imaging::Api& api = imaging_api();
    try {
        return api.read_image(QFile::encodeName(path).toStdString(), mode);
    } catch (const cv::Exception&) {
        return {};
    }
}

/// A field's whole number, with the field's name in front of the error text.
std::int64_t read_whole(const QLineEdit* field, std::int64_t when_empty, const char* name) {
    try {
        return spectrum::parse_whole(field->text().trimmed().toStdString(), when_empty);
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(std::string(name) + ": " + e.what());
    }
}

double read_decimal(const QLineEdit* field, const char* name) {
    try {
        return spectrum::parse_decimal(field->text().trimmed().toStdString());
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(std::string(name) + ": " + e.what());
    }
}

// The plot draws itself, outside the style sheet: give it the colours of the theme in force. The
// main window installs a style sheet on the application only for its dark theme.
void apply_plot_theme(QCustomPlot* plot, QColor& grid_base) {
    const bool dark = !qApp->styleSheet().isEmpty();
    const QColor background = dark ? QColor(0x2b, 0x2b, 0x2b) : QColor(Qt::white);
    const QColor ink = dark ? QColor(0xe6, 0xe6, 0xe6) : QColor(Qt::black);
    grid_base = dark ? QColor(0x80, 0x80, 0x80) : QColor(176, 176, 176);
    plot->setBackground(background);
    for (QCPAxis* axis : {plot->xAxis, plot->yAxis, plot->xAxis2, plot->yAxis2}) {
        axis->setBasePen(QPen(ink));
        axis->setTickPen(QPen(ink));
        axis->setSubTickPen(QPen(ink));
        axis->setTickLabelColor(ink);
        axis->setLabelColor(ink);
    }
}

} // namespace

SpectroscopyForm::SpectroscopyForm(int session_id_, int observation_id_, QWidget* parent)
    : QDialog(parent), session_id(session_id_), observation_id(observation_id_) {
    setWindowTitle("Espectroscopia");
    resize(1000, 800);
    init_ui();
    load_objects();
}

void SpectroscopyForm::init_ui() {
    auto* layout = new QVBoxLayout(this);

    auto* grid = new QGridLayout;
    // Object names are the user's own, of any length.
    cb_object = new ElidingComboBox;
    cb_object->setObjectName(QStringLiteral("cb_object"));
    txt_row = new QLineEdit;
    txt_row->setObjectName(QStringLiteral("txt_row"));
    txt_band = new QLineEdit("3");
    txt_band->setObjectName(QStringLiteral("txt_band"));
    txt_bg = new QLineEdit("3");
    txt_bg->setObjectName(QStringLiteral("txt_bg"));
    grid->addWidget(new QLabel("Objeto:"), 0, 0);
    grid->addWidget(cb_object, 0, 1);
    grid->addWidget(new QLabel("Fila centro:"), 0, 2);
    grid->addWidget(txt_row, 0, 3);
    grid->addWidget(new QLabel("Banda (px):"), 0, 4);
    grid->addWidget(txt_band, 0, 5);
    grid->addWidget(new QLabel("Fondo (px):"), 0, 6);
    grid->addWidget(txt_bg, 0, 7);
    btn_import = new QPushButton("Importar imagen");
    btn_import->setObjectName(QStringLiteral("btn_import"));
    btn_process = new QPushButton("Procesar");
    btn_process->setObjectName(QStringLiteral("btn_process"));
    btn_save = new QPushButton("Guardar en BD");
    btn_save->setObjectName(QStringLiteral("btn_save"));
    disable_when_read_only({btn_save});
    grid->addWidget(btn_import, 1, 0, 1, 2);
    grid->addWidget(btn_process, 1, 2, 1, 2);
    grid->addWidget(btn_save, 1, 4, 1, 2);
    layout->addLayout(grid);

    auto* cal_box = new QGroupBox("Calibración λ = a·x + b");
    auto* cal_row = new QHBoxLayout(cal_box);
    txt_x1 = new QLineEdit;
    txt_x1->setObjectName(QStringLiteral("txt_x1"));
    txt_l1 = new QLineEdit;
    txt_l1->setObjectName(QStringLiteral("txt_l1"));
    txt_x2 = new QLineEdit;
    txt_x2->setObjectName(QStringLiteral("txt_x2"));
    txt_l2 = new QLineEdit;
    txt_l2->setObjectName(QStringLiteral("txt_l2"));
    btn_calc = new QPushButton("Calcular a,b");
    btn_calc->setObjectName(QStringLiteral("btn_calc"));
    lbl_a = new QLabel("0.0");
    lbl_a->setObjectName(QStringLiteral("lbl_a"));
    lbl_b = new QLabel("0.0");
    lbl_b->setObjectName(QStringLiteral("lbl_b"));
    cal_row->addWidget(new QLabel("x1:"));
    cal_row->addWidget(txt_x1);
    cal_row->addWidget(new QLabel("λ1(nm):"));
    cal_row->addWidget(txt_l1);
    cal_row->addWidget(new QLabel("x2:"));
    cal_row->addWidget(txt_x2);
    cal_row->addWidget(new QLabel("λ2(nm):"));
    cal_row->addWidget(txt_l2);
    cal_row->addWidget(btn_calc);
    cal_row->addWidget(new QLabel("a:"));
    cal_row->addWidget(lbl_a);
    cal_row->addWidget(new QLabel("b:"));
    cal_row->addWidget(lbl_b);
    layout->addWidget(cal_box);

    // A 2 : 1 plot that takes all spare room.
    canvas = new QCustomPlot;
    canvas->setObjectName(QStringLiteral("canvas"));
    // Tick labels with '.' and no group separators, whatever the user's locale.
    canvas->setLocale(QLocale::c());
    canvas->setMinimumSize(400, 200);
    canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(canvas, 1);

    auto* refs = new QHBoxLayout;
    refs->addWidget(new QLabel("Líneas de referencia:"));
    chk_balmer = new QCheckBox("Balmer");
    chk_balmer->setObjectName(QStringLiteral("chk_balmer"));
    chk_na = new QCheckBox("Na D");
    chk_na->setObjectName(QStringLiteral("chk_na"));
    chk_he = new QCheckBox("He");
    chk_he->setObjectName(QStringLiteral("chk_he"));
    chk_oiii = new QCheckBox("OIII");
    chk_oiii->setObjectName(QStringLiteral("chk_oiii"));
    // Ticked before connecting, so building the form draws nothing twice.
    chk_balmer->setChecked(true);
    chk_na->setChecked(true);
    for (QCheckBox* box : group_boxes()) {
        refs->addWidget(box);
        connect(box, &QCheckBox::toggled, this, [this] { draw_plot(); });
    }
    refs->addStretch();
    btn_close = new QPushButton("Cerrar");
    btn_close->setObjectName(QStringLiteral("btn_close"));
    // Enter in a field must not close the window.
    btn_close->setAutoDefault(false);
    refs->addWidget(btn_close);
    layout->addLayout(refs);
    connect(btn_close, &QPushButton::clicked, this, &QDialog::accept);

    connect(btn_import, &QPushButton::clicked, this, &SpectroscopyForm::import_image);
    connect(btn_process, &QPushButton::clicked, this, &SpectroscopyForm::process_image);
    connect(btn_save, &QPushButton::clicked, this, &SpectroscopyForm::save_spectrum);
    connect(btn_calc, &QPushButton::clicked, this, &SpectroscopyForm::calculate_calibration);

    draw_plot();
}

std::array<QCheckBox*, 4> SpectroscopyForm::group_boxes() const {
    return {chk_balmer, chk_na, chk_he, chk_oiii};
}

void SpectroscopyForm::load_objects() {
    try {
        for (const auto& object : observations::ObservationLog(db::get_db_path()).objects()) {
            cb_object->addItem(object.name, QVariant::fromValue<qlonglong>(object.id));
        }
    } catch (const std::exception& e) {
        console::report("DB Error", e);
    }
}

void SpectroscopyForm::import_image() {
    const QString path = prompts().open_file(this, "Seleccionar imagen", QString(),
                                             "Imágenes (*.png *.jpg *.jpeg *.bmp)");
    if (path.isEmpty()) {
        return;
    }
    if (!io::is_regular_file(path)) {
        prompts().warning(this, QStringLiteral("Atención"),
                          QStringLiteral("No se puede abrir %1: %2.")
                              .arg(QFileInfo(path).fileName(), io::NOT_A_REGULAR_FILE));
        return;
    }
    source_path = path;
    cv::Mat image;
    try {
        image = read_image(path, imaging::Decode::grey);
    } catch (const std::exception& e) {
        prompts().critical(this, "Error", QString::fromUtf8(e.what()));
        return;
    }
    if (image.empty()) {
        prompts().warning(this, "Error",
                          QStringLiteral("No se pudo leer la imagen %1: el formato no se reconoce "
                                         "o el archivo está dañado.")
                              .arg(QFileInfo(path).fileName()));
        return;
    }
    txt_row->setText(QString::number(image.rows / 2));
    prompts().information(this, "Info",
                          QString("Imagen cargada. Tamaño: %1x%2").arg(image.cols).arg(image.rows));
}

void SpectroscopyForm::process_image() {
    if (source_path.isEmpty()) {
        prompts().warning(this, "Error", "Importe una imagen primero.");
        return;
    }
    try {
        const std::int64_t row = read_whole(txt_row, 0, "Fila centro");
        const std::int64_t band = read_whole(txt_band, 3, "Banda");
        const std::int64_t bg = read_whole(txt_bg, 3, "Fondo");
        const cv::Mat bgr = read_image(source_path, imaging::Decode::colour);
        if (bgr.empty()) {
            throw std::runtime_error("No se pudo leer la imagen");
        }
        spectrum::Spectrum s = spectrum::extract_colour(bgr, row, band, bg);
        xs = std::move(s.xs);
        ys = std::move(s.ys);
    } catch (const std::exception& e) {
        prompts().critical(this, "Error", "Fallo al procesar: " + QString::fromUtf8(e.what()));
        return;
    }
    draw_plot();
}

void SpectroscopyForm::calculate_calibration() {
    spectrum::Calibration cal;
    try {
        const double x1 = read_decimal(txt_x1, "x1");
        const double l1 = read_decimal(txt_l1, "λ1");
        const double x2 = read_decimal(txt_x2, "x2");
        const double l2 = read_decimal(txt_l2, "λ2");
        cal = spectrum::fit_calibration(x1, l1, x2, l2);
    } catch (const std::invalid_argument& e) {
        prompts().warning(this, "Error", "Datos inválidos: " + QString::fromUtf8(e.what()));
        return;
    }
    cal_a = cal.a;
    cal_b = cal.b;
    lbl_a->setText(QString::number(cal_a, 'f', 6));
    lbl_b->setText(QString::number(cal_b, 'f', 6));
    draw_plot();
}

void SpectroscopyForm::draw_plot() {
    canvas->clearItems();
    canvas->clearGraphs();
    QColor grid_colour;
    apply_plot_theme(canvas, grid_colour);
    QCPAxis* x_axis = canvas->xAxis;
    QCPAxis* y_axis = canvas->yAxis;
    x_axis->setLabel(QString());
    y_axis->setLabel(QString());
    x_axis->grid()->setVisible(false);
    y_axis->grid()->setVisible(false);
    const std::size_t n = std::min(xs.size(), ys.size());
    if (n == 0) {
        canvas->replot();
        return;
    }

    const bool with_wavelengths = calibrated();
    QVector<double> keys(static_cast<qsizetype>(n));
    QVector<double> values(static_cast<qsizetype>(n));
    for (std::size_t i = 0; i < n; ++i) {
        keys[i] = with_wavelengths ? cal_a * xs[i] + cal_b : xs[i];
        values[i] = ys[i];
    }
    QCPGraph* graph = canvas->addGraph();
    graph->setPen(QPen(QColor("#14A0F0"), 1.5));
    graph->setData(keys, values);
    x_axis->setLabel(with_wavelengths ? "Longitud de onda (nm)" : "Píxeles (x)");
    y_axis->setLabel("Intensidad Relativa");

    grid_colour.setAlphaF(0.6f);
    const QPen grid_pen(grid_colour, 0, Qt::DashLine);
    for (QCPAxis* axis : {x_axis, y_axis}) {
        axis->grid()->setPen(grid_pen);
        axis->grid()->setVisible(true);
    }

    // The smallest and largest wavelength, not the first and last: a negative slope runs
    // backwards.
    const auto [lo_it, hi_it] = std::minmax_element(keys.cbegin(), keys.cend());
    const double lo = *lo_it;
    const double hi = *hi_it;
    const auto [y_lo_it, y_hi_it] = std::minmax_element(values.cbegin(), values.cend());
    const double y_lo = *y_lo_it;
    const double y_hi = *y_hi_it;
    x_axis->setRange(lo, hi > lo ? hi : lo + 1.0);
    const double y_pad = y_hi > y_lo ? 0.05 * (y_hi - y_lo) : 0.5;
    y_axis->setRange(y_lo - y_pad, y_hi + y_pad);

    if (with_wavelengths) {
        const auto boxes = group_boxes();
        for (const spectrum::ReferenceLine& line : spectrum::REFERENCE_LINES) {
            const double nm = line.wavelength_nm;
            if (!boxes[line.group]->isChecked() || nm < lo || nm > hi) {
                continue;
            }
            const QColor colour(line.red, line.green, line.blue);
            QColor faded = colour;
            faded.setAlphaF(0.8f);
            auto* marker = new QCPItemStraightLine(canvas);
            marker->setPen(QPen(faded, 1.0, Qt::DotLine));
            marker->point1->setCoords(nm, 0.0);
            marker->point2->setCoords(nm, 1.0);

            // Reads bottom to top; the turned text's top-right corner sits on the point. The
            // alignment applies before the turn, and a quarter turn anticlockwise takes the
            // unturned bottom-right corner to the top right.
            auto* label = new QCPItemText(canvas);
            label->setText(QString::fromUtf8(line.label));
            label->setColor(colour);
            label->setRotation(-90.0);
            label->setPositionAlignment(Qt::AlignBottom | Qt::AlignRight);
            label->position->setCoords(nm, 0.9 * y_hi);
        }
    }
    canvas->replot();
}

void SpectroscopyForm::save_spectrum() {
    if (xs.empty()) {
        prompts().warning(this, "Error",
                          source_path.isEmpty()
                              ? QStringLiteral("No hay ningún espectro que guardar: importe una "
                                               "imagen y pulse Procesar.")
                              : QStringLiteral("No hay ningún espectro que guardar: pulse "
                                               "Procesar para extraerlo de la imagen."));
        return;
    }
    if (cb_object->currentIndex() < 0) {
        prompts().warning(this, "Error", "Seleccione un objeto.");
        return;
    }
    spectrum::SpectrumRecord record;
    try {
        // Read again now: the row stored is the one typed, even when the extraction had to
        // centre the band elsewhere.
        record.center_row = read_whole(txt_row, 0, "Fila centro");
    } catch (const std::invalid_argument& e) {
        prompts().warning(this, "Error", "Datos inválidos: " + QString::fromUtf8(e.what()));
        return;
    }
    record.session_id = session_id;
    record.object_id = cb_object->currentData().toLongLong();
    record.observation_id = observation_id;
    record.source_path = source_path.toStdString();
    record.utc = now_utc().toString("yyyy-MM-dd HH:mm:ss").toStdString();
    const spectrum::Spectrum points{xs, ys};
    try {
        spectrum::save_spectrum(db::get_db_path(), record, points, {cal_a, cal_b});
    } catch (const std::exception& e) {
        prompts().critical(this, "Error BD", db_error_text(QString::fromUtf8(e.what())));
        return;
    }
    prompts().information(this, "Éxito", "Espectro guardado correctamente en la base de datos.");
}
