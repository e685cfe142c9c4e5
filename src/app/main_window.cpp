#include "app/main_window.hpp"

#include "app/info_panel.hpp"
#include "app/simulation_view.hpp"
#include "astro/time.hpp"
#include "common/clock.hpp"
#include "common/prompts.hpp"
#include "database/database.hpp"
#include "forms/db_editor.hpp"
#include "forms/diary.hpp"
#include "forms/events_form.hpp"
#include "forms/oppositions_form.hpp"
#include "forms/refreshable_window.hpp"
#include "forms/search_form.hpp"
#include "forms/sky_map_form.hpp"
#include "forms/spectroscopy_form.hpp"
#include "forms/tonight_form.hpp"
#include "forms/webcam_form.hpp"
#include "simulation/body_names.hpp"
#include "store/model_store.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#ifndef ASTRALDA_VERSION
#define ASTRALDA_VERSION "0.0.0"
#endif

namespace {

const char* const SPEED_TEXTS[] = {"Pausa",
                                   "1x (Tiempo real)",
                                   "60x (1 min/s)",
                                   "3600x (1 hora/s)",
                                   "86400x (1 día/s)",
                                   "2592000x (1 mes/s)"};
const char* const CENTERS[] = {sim::body::SUN,    sim::body::EARTH,  sim::body::JUPITER,
                               sim::body::SATURN, sim::body::URANUS, sim::body::MARS,
                               sim::body::VENUS};
// Height in pixels of the information panel's picture box.
constexpr int PICTURE_BOX_HEIGHT = 180;
// Speed index the pause button resumes at when none was remembered.
constexpr int DEFAULT_RESUME_IDX = 4;

// The model is loaded in the member initialiser: the file must exist before that.
std::string ensured_database() {
    db::ensure_database();
    return {};
}

QDateTime to_qdatetime(const astro::CalendarTime& t) {
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second), Qt::UTC);
}

astro::CalendarTime to_calendar(const QDateTime& v) {
    const QDate d = v.date();
    const QTime t = v.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), 0, std::nullopt};
}

} // namespace

QString dark_style_sheet() {
    return QStringLiteral(
        "QMainWindow, QDialog { background-color: #2b2b2b; color: #ffffff; }\n"
        "QWidget { background-color: #2b2b2b; color: #ffffff; }\n"
        "QLabel { color: #ffffff; background: transparent; }\n"
        "QPushButton { background-color: #444444; color: #ffffff; border: 1px solid #555555; "
        "padding: 5px; border-radius: 3px; }\n"
        "QPushButton:hover { background-color: #555555; }\n"
        "QListWidget { background-color: #333333; color: #ffffff; border: 1px solid #555555; }\n"
        "QTextEdit, QLineEdit { background-color: #333333; color: #ffffff; border: 1px solid "
        "#555555; }\n"
        "QComboBox, QDateTimeEdit { background-color: #444444; color: #ffffff; border: 1px solid "
        "#555555; }\n"
        "QMenuBar, QMenu { background-color: #2b2b2b; color: #ffffff; }\n"
        "QStatusBar { background-color: #2b2b2b; color: #ffffff; }\n"
        "QTabWidget::pane { border: 1px solid #555555; background-color: #2b2b2b; }\n"
        "QTabBar::tab { background-color: #333333; color: #ffffff; border: 1px solid #555555; "
        "padding: 5px 15px; }\n"
        "QTabBar::tab:selected { background-color: #555555; color: #ffffff; font-weight: bold; "
        "border-bottom: 2px solid #5fa2dd; }\n"
        "QTabBar::tab:hover { background-color: #444444; }\n"
        "QTableView { background-color: #333333; color: #ffffff; gridline-color: #555555; "
        "selection-background-color: #5fa2dd; }\n"
        "QHeaderView::section { background-color: #444444; color: #ffffff; border: 1px solid "
        "#555555; padding: 4px; }\n"
        "QHeaderView { background-color: #2b2b2b; }\n"
        // Contrast: spin and date arrows, check box outlines and disabled widgets stand out on
        // the dark background (the platform style would draw them dark on dark).
        "QAbstractSpinBox { background-color: #444444; color: #ffffff; border: 1px solid #777777; "
        "padding-right: 18px; }\n"
        "QAbstractSpinBox::up-button, QAbstractSpinBox::down-button { subcontrol-origin: border; "
        "width: 18px; background-color: #5a5a5a; border-left: 1px solid #777777; }\n"
        "QAbstractSpinBox::up-button { subcontrol-position: top right; }\n"
        "QAbstractSpinBox::down-button { subcontrol-position: bottom right; }\n"
        "QAbstractSpinBox::up-button:hover, QAbstractSpinBox::down-button:hover { "
        "background-color: #6e6e6e; }\n"
        "QAbstractSpinBox::up-arrow { image: url(:/theme/arrow_up.svg); width: 10px; height: "
        "10px; }\n"
        "QAbstractSpinBox::down-arrow { image: url(:/theme/arrow_down.svg); width: 10px; height: "
        "10px; }\n"
        "QAbstractSpinBox::up-arrow:disabled, QAbstractSpinBox::up-arrow:off { image: "
        "url(:/theme/arrow_up_disabled.svg); }\n"
        "QAbstractSpinBox::down-arrow:disabled, QAbstractSpinBox::down-arrow:off { image: "
        "url(:/theme/arrow_down_disabled.svg); }\n"
        "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: top right; "
        "width: 18px; background-color: #5a5a5a; border-left: 1px solid #777777; }\n"
        "QComboBox::down-arrow { image: url(:/theme/arrow_down.svg); width: 10px; height: 10px; "
        "}\n"
        "QComboBox::down-arrow:disabled { image: url(:/theme/arrow_down_disabled.svg); }\n"
        "QComboBox QAbstractItemView { background-color: #333333; color: #ffffff; "
        "selection-background-color: #5fa2dd; }\n"
        "QCheckBox::indicator, QGroupBox::indicator { width: 14px; height: 14px; border: 1px "
        "solid #b0b0b0; border-radius: 2px; background-color: #333333; }\n"
        "QCheckBox::indicator:hover { border-color: #5fa2dd; }\n"
        "QCheckBox::indicator:checked, QGroupBox::indicator:checked { background-color: "
        "#5fa2dd; border-color: #5fa2dd; image: url(:/theme/check.svg); }\n"
        "QCheckBox::indicator:disabled { border-color: #5a5a5a; background-color: #2b2b2b; }\n"
        "QCheckBox::indicator:checked:disabled { background-color: #4a4a4a; image: "
        "url(:/theme/check_disabled.svg); }\n"
        "QWidget:disabled, QLabel:disabled, QCheckBox:disabled { color: #7a7a7a; }\n"
        "QPushButton:disabled { background-color: #333333; color: #7a7a7a; border: 1px solid "
        "#444444; }\n"
        "QLineEdit:disabled, QTextEdit:disabled, QComboBox:disabled, QAbstractSpinBox:disabled, "
        "QListWidget:disabled, QTableView:disabled { background-color: #2f2f2f; color: #7a7a7a; "
        "border-color: #444444; }\n");
}

QString about_text() {
    return QStringLiteral(
               "<h3>Astralda %1</h3>"
               "<p>Banco de trabajo astronómico para observadores aficionados: simula el Sistema "
               "Solar sobre órbitas keplerianas, calcula efemérides y lleva un diario de "
               "observación.</p>"
               "<p><b>Datos del catálogo</b><br>"
               "Estrellas hasta la magnitud 6,5 (número Hipparcos, posición, magnitud, B−V y "
               "nombres) y figuras de las 88 constelaciones: paquete d3-celestial de Olaf Frohn, "
               "licencia BSD-3-Clause; el catálogo Hipparcos (ESA, 1997) es de uso libre.<br>"
               "Elementos orbitales de asteroides y cometas: servicio Small-Body Database de "
               "NASA/JPL, datos públicos de uso libre.<br>"
               "Posición de la Luna: teoría lunar de la biblioteca ERFA (linaje IAU SOFA), "
               "licencia BSD-3-Clause.<br>"
               "Planetas, satélites, características físicas y lugares de observación: filas "
               "iniciales propias del programa, bajo su misma licencia.</p>")
        .arg(QStringLiteral(ASTRALDA_VERSION));
}

double last_clock_jd() {
    static const double jd = [] {
        double v = astro::utc_to_jd({9999, 12, 31, 23, 59, 59, 0, std::nullopt});
        // The nearest double may lie a few microseconds before the second: step up onto it.
        while (astro::jd_to_utc(v).second != 59) {
            v = std::nextafter(v, astro::END_JD);
        }
        return v;
    }();
    return jd;
}

double MainWindow::now_jd() {
    const QDateTime now = now_utc();
    astro::CalendarTime t = to_calendar(now);
    t.microsecond = now.time().msec() * 1000;
    return astro::utc_to_jd(t);
}

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), sim(store::load_model(ensured_database())) {
    setWindowTitle(QStringLiteral("Astralda"));
    resize(1200, 800);
    // Shown maximised by whoever shows the window.
    setWindowState(windowState() | Qt::WindowMaximized);
    current_jd = now_jd();
    fps = 30;
    base_time_step = 1.0 / 86400.0;
    speed_multiplier = 0.0;
    init_ui();
    update_theme();
    sim.update_positions(current_jd);
    view->update_simulation();
    last_tick_ns_ = steady_now_ns();
    timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("timer"));
    connect(timer, &QTimer::timeout, this, &MainWindow::tick);
    timer->start(1000 / fps);
}

MainWindow::~MainWindow() = default;

void MainWindow::init_ui() {
    auto* central = new QWidget(this);
    auto* main_layout = new QHBoxLayout(central);
    auto* left = new QVBoxLayout();

    lbl_date = new QLabel(central);
    lbl_date->setObjectName(QStringLiteral("lbl_date"));
    left->addWidget(lbl_date);

    auto* time_box = new QVBoxLayout();
    date_edit = new QDateTimeEdit(central);
    date_edit->setObjectName(QStringLiteral("date_edit"));
    date_edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    date_edit->setTimeSpec(Qt::UTC);
    // Every instant the clock can represent, and no other.
    date_edit->setDateTimeRange(QDateTime(QDate(1, 1, 1), QTime(0, 0, 0), Qt::UTC),
                                QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC));
    {
        const QDateTime now = now_utc();
        date_edit->setDateTime(
            QDateTime(now.date(),
                      QTime(now.time().hour(), now.time().minute(), now.time().second()), Qt::UTC));
    }
    connect(date_edit, &QDateTimeEdit::dateTimeChanged, this, &MainWindow::date_changed);
    time_box->addWidget(date_edit);
    btn_now = new QPushButton(QStringLiteral("Hora Actual"), central);
    btn_now->setObjectName(QStringLiteral("btn_now"));
    connect(btn_now, &QPushButton::clicked, this, &MainWindow::set_time_to_now);
    time_box->addWidget(btn_now);
    auto* speed_row = new QHBoxLayout();
    speed_row->addWidget(new QLabel(QStringLiteral("Velocidad:"), central));
    cb_speed = new QComboBox(central);
    cb_speed->setObjectName(QStringLiteral("cb_speed"));
    for (const char* text : SPEED_TEXTS) {
        cb_speed->addItem(QString::fromUtf8(text));
    }
    cb_speed->setCurrentIndex(0);
    connect(cb_speed, &QComboBox::currentIndexChanged, this, &MainWindow::speed_changed);
    speed_row->addWidget(cb_speed);
    time_box->addLayout(speed_row);
    left->addLayout(time_box);

    btn_play_pause = new QPushButton(
        speed_multiplier == 0 ? QStringLiteral("Reanudar") : QStringLiteral("Pausar"), central);
    btn_play_pause->setObjectName(QStringLiteral("btn_play_pause"));
    connect(btn_play_pause, &QPushButton::clicked, this, &MainWindow::toggle_play);
    left->addWidget(btn_play_pause);

    btn_center_view = new QPushButton(QStringLiteral("Centrar Vista"), central);
    btn_center_view->setObjectName(QStringLiteral("btn_center_view"));
    connect(btn_center_view, &QPushButton::clicked, this, [this] { view->centerOn(0, 0); });
    left->addWidget(btn_center_view);

    left->addWidget(new QLabel(QStringLiteral("Foco:"), central));
    cb_center = new QComboBox(central);
    cb_center->setObjectName(QStringLiteral("cb_center"));
    for (const char* name : CENTERS) {
        cb_center->addItem(QString::fromUtf8(name));
    }
    connect(cb_center, &QComboBox::currentTextChanged, this, &MainWindow::change_center);
    left->addWidget(cb_center);

    btn_search = new QPushButton(QStringLiteral("Buscar Objeto..."), central);
    btn_search->setObjectName(QStringLiteral("btn_search"));
    btn_search->setStyleSheet(QStringLiteral("font-weight: bold;"));
    connect(btn_search, &QPushButton::clicked, this, &MainWindow::open_search);
    left->addWidget(btn_search);

    auto* visuals = new QGroupBox(QStringLiteral("Opciones Visuales"), central);
    auto* visuals_layout = new QVBoxLayout(visuals);
    chk_show_labels = new QCheckBox(QStringLiteral("Mostrar Nombres"), visuals);
    chk_show_labels->setObjectName(QStringLiteral("chk_show_labels"));
    chk_show_labels->setChecked(true);
    chk_show_orbits = new QCheckBox(QStringLiteral("Mostrar Órbitas"), visuals);
    chk_show_orbits->setObjectName(QStringLiteral("chk_show_orbits"));
    chk_show_orbits->setChecked(true);
    chk_show_minor = new QCheckBox(QStringLiteral("Mostrar Cuerpos Menores"), visuals);
    chk_show_minor->setObjectName(QStringLiteral("chk_show_minor"));
    chk_show_minor->setChecked(true);
    chk_theme = new QCheckBox(QStringLiteral("Tema Claro"), visuals);
    chk_theme->setObjectName(QStringLiteral("chk_theme"));
    chk_theme->setChecked(false);
    connect(chk_show_labels, &QCheckBox::stateChanged, this, &MainWindow::update_visuals);
    connect(chk_show_orbits, &QCheckBox::stateChanged, this, &MainWindow::update_visuals);
    connect(chk_show_minor, &QCheckBox::stateChanged, this, &MainWindow::update_visuals);
    connect(chk_theme, &QCheckBox::stateChanged, this, &MainWindow::update_theme);
    visuals_layout->addWidget(chk_show_labels);
    visuals_layout->addWidget(chk_show_orbits);
    visuals_layout->addWidget(chk_show_minor);
    visuals_layout->addWidget(chk_theme);
    left->addWidget(visuals);

    left->addWidget(new QLabel(QStringLiteral("Información del Objeto:"), central));
    lbl_obj_image = new QLabel(central);
    lbl_obj_image->setObjectName(QStringLiteral("lbl_obj_image"));
    lbl_obj_image->setAlignment(Qt::AlignCenter);
    // A fixed box: a picture is scaled into it and never makes it (or the panel) grow.
    lbl_obj_image->setFixedHeight(PICTURE_BOX_HEIGHT);
    lbl_obj_image->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    lbl_obj_image->setStyleSheet(
        QStringLiteral("background-color: black; border: 1px solid #555;"));
    left->addWidget(lbl_obj_image);
    btn_assign_image = new QPushButton(QStringLiteral("Asignar Imagen"), central);
    btn_assign_image->setObjectName(QStringLiteral("btn_assign_image"));
    connect(btn_assign_image, &QPushButton::clicked, this, &MainWindow::assign_image);
    left->addWidget(btn_assign_image);
    txt_info = new QTextEdit(central);
    txt_info->setObjectName(QStringLiteral("txt_info"));
    txt_info->setReadOnly(true);
    txt_info->setMinimumHeight(150);
    // The text takes whatever height the panel has left.
    left->addWidget(txt_info, 1);

    main_layout->addLayout(left, 1);
    view = new SimulationView(sim, central);
    view->setObjectName(QStringLiteral("view"));
    main_layout->addWidget(view, 4);
    setCentralWidget(central);

    QMenu* file_menu = menuBar()->addMenu(QStringLiteral("Archivo"));
    file_menu->addAction(QStringLiteral("Salir"), QKeySequence(Qt::CTRL | Qt::Key_Q), this,
                         &QWidget::close);
    QMenu* tools = menuBar()->addMenu(QStringLiteral("Herramientas"));
    tools->addAction(QStringLiteral("Editor de Base de Datos"), this, &MainWindow::open_db_editor);
    tools->addAction(QStringLiteral("Diario de Observación"), this, &MainWindow::open_diary);
    tools->addAction(QStringLiteral("Calcular Efemérides"), this, &MainWindow::open_ephemerides);
    tools->addAction(QStringLiteral("Espectroscopia"), this, &MainWindow::open_spectroscopy);
    tools->addAction(QStringLiteral("Captura de Webcam"), this, &MainWindow::open_webcam);
    tools->addAction(QStringLiteral("Bóveda Celeste (3D)"), this, &MainWindow::open_sky_map);
    tools->addAction(QStringLiteral("Calcular Oposiciones y Conjunciones"), this,
                     &MainWindow::open_oppositions);
    tools->addAction(QStringLiteral("Esta Noche"), this, &MainWindow::open_tonight);
    QMenu* help = menuBar()->addMenu(QStringLiteral("Ayuda"));
    help->addAction(QStringLiteral("Acerca de..."), QKeySequence(Qt::Key_F1), this,
                    &MainWindow::show_about);

    auto* search_key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(search_key, &QShortcut::activated, this, &MainWindow::open_search);
    btn_search->setToolTip(QStringLiteral("Ctrl+F"));
    // A text field that has the focus takes Space first (shortcut override), so typing a blank
    // never pauses the clock.
    auto* space_key = new QShortcut(QKeySequence(Qt::Key_Space), this);
    connect(space_key, &QShortcut::activated, this, &MainWindow::space_pressed);
    btn_play_pause->setToolTip(QStringLiteral("Espacio"));
    // The orbit view has the keyboard at start, so Space works before anything is clicked.
    view->setFocus();

    open_windows.clear();
    update_date_label();
}

void MainWindow::redraw() {
    if (view != nullptr) {
        view->update_simulation();
    }
}

void MainWindow::update_date_label() {
    astro::CalendarTime t;
    try {
        t = astro::jd_to_utc(current_jd);
    } catch (const astro::TimeRangeError&) {
        return; // the clock never leaves the range; nothing sensible to show otherwise
    }
    lbl_date->setText(QStringLiteral("JD: %1\nUTC: %2")
                          .arg(QString::fromStdString(info::fixed(current_jd, 6)),
                               QString::fromStdString(astro::format_utc(t))));
    const QSignalBlocker block(date_edit);
    date_edit->setDateTime(to_qdatetime(t));
}

void MainWindow::date_changed(const QDateTime& value) {
    double jd = 0.0;
    try {
        jd = astro::utc_to_jd(to_calendar(value));
    } catch (const astro::TimeRangeError&) {
        return; // the edit's range keeps it out of here; ignore anything else
    }
    // The edit's last second is the clock's last instant, which its nearest JD may fall short of.
    static const double last_second = astro::utc_to_jd({9999, 12, 31, 23, 59, 59, 0, std::nullopt});
    current_jd = jd >= last_second ? last_clock_jd() : jd;
    sim.update_positions(current_jd);
    redraw();
}

void MainWindow::set_time_to_now() {
    current_jd = now_jd();
    update_date_label();
    sim.update_positions(current_jd);
    redraw();
}

void MainWindow::speed_changed(int index) {
    if (index < 0 || index >= static_cast<int>(std::size(SPEEDS))) {
        return;
    }
    if (speed_multiplier == 0 && SPEEDS[index] > 0) {
        // Time spent paused is not made up on resume.
        last_tick_ns_ = steady_now_ns();
    }
    speed_multiplier = SPEEDS[index];
    btn_play_pause->setText(speed_multiplier == 0 ? QStringLiteral("Reanudar")
                                                  : QStringLiteral("Pausar"));
}

void MainWindow::toggle_play() {
    if (speed_multiplier > 0) {
        last_speed_idx = cb_speed->currentIndex();
        cb_speed->setCurrentIndex(0);
    } else {
        int idx = last_speed_idx.value_or(DEFAULT_RESUME_IDX);
        if (idx == 0) {
            idx = DEFAULT_RESUME_IDX;
        }
        cb_speed->setCurrentIndex(idx);
    }
}

void MainWindow::space_pressed() {
    QWidget* focused = QApplication::focusWidget();
    if (auto* button = qobject_cast<QAbstractButton*>(focused)) {
        button->click();
        return;
    }
    if (auto* box = qobject_cast<QComboBox*>(focused)) {
        box->showPopup();
        return;
    }
    toggle_play();
}

void MainWindow::change_center(const QString& text) {
    sim.central = text.toStdString();
    view->scene()->clear();
    view->centerOn(0, 0);
    sim.update_positions(current_jd);
    update_info_panel(text);
    view->resetTransform();
    double zoom = 5000;
    if (text == QLatin1String(sim::body::SUN)) {
        zoom = 100;
    } else if (text == QLatin1String(sim::body::EARTH) || text == QLatin1String(sim::body::MARS)) {
        zoom = 50000;
    }
    view->scale(zoom, zoom);
    view->centerOn(0, 0);
    view->update_simulation();
}

void MainWindow::update_visuals() {
    if (view == nullptr) {
        return;
    }
    view->show_labels = chk_show_labels->isChecked();
    view->show_orbits = chk_show_orbits->isChecked();
    view->show_minor_bodies = chk_show_minor->isChecked();
    redraw();
}

void MainWindow::update_theme() {
    const bool light = chk_theme->isChecked();
    if (view != nullptr) {
        view->set_theme(light);
    }
    // On the application, so tool windows opened later take the theme too.
    qApp->setStyleSheet(light ? QString() : dark_style_sheet());
    redraw();
}

void MainWindow::tick() {
    // The clock follows real time, not the count of ticks: a slow frame or a late timer still
    // gives the named speed.
    const std::int64_t now = steady_now_ns();
    const double elapsed_s =
        std::clamp(static_cast<double>(now - last_tick_ns_) / 1e9, 0.0, MAX_TICK_SECONDS);
    last_tick_ns_ = now;
    if (speed_multiplier == 0) {
        return;
    }
    double next = current_jd + base_time_step * speed_multiplier * elapsed_s;
    const bool at_end = !(next < last_clock_jd());
    if (at_end) {
        next = last_clock_jd();
    }
    current_jd = next;
    update_date_label();
    sim.update_positions(current_jd);
    view->update_simulation();
    const QList<QDialog*> windows = open_windows;
    for (QDialog* w : windows) {
        if (auto* r = dynamic_cast<RefreshableWindow*>(w)) {
            r->update_view();
        }
    }
    if (_tick_counter % 10 == 0 && !sim.central.empty() && sim.central != sim::body::SUN) {
        // Only the text moves with time: the picture stays as it was loaded.
        update_info_text(QString::fromStdString(sim.central));
    }
    ++_tick_counter;
    if (at_end) {
        // Paused before the box opens: the timer keeps firing under it.
        cb_speed->setCurrentIndex(0);
        prompts().information(
            this, QStringLiteral("Atención"),
            QStringLiteral("El reloj ha llegado al último instante que puede representar "
                           "(9999-12-31 23:59:59 UTC) y se ha detenido."));
    }
}

void MainWindow::show_about() {
    prompts().information(this, QStringLiteral("Acerca de Astralda"), about_text());
}

void MainWindow::update_info_panel(const QString& name) {
    const QString picture = info::find_picture(name);
    if (picture.isEmpty()) {
        lbl_obj_image->clear();
        lbl_obj_image->setText(QStringLiteral("Sin Imagen"));
    } else {
        const QPixmap pixmap(picture);
        if (pixmap.isNull()) {
            lbl_obj_image->clear();
        } else {
            // Inside the frame's border, so the scaled picture never asks for more room.
            const QSize box = lbl_obj_image->contentsRect().size();
            lbl_obj_image->setPixmap(
                pixmap.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
    }
    update_info_text(name);
}

void MainWindow::update_info_text(const QString& name) {
    txt_info->setPlainText(
        QString::fromStdString(info::panel_text(sim, name.toStdString(), db::get_db_path())));
}

void MainWindow::assign_image() {
    const QString name = cb_center->currentText();
    if (name.isEmpty()) {
        return;
    }
    const QString file = prompts().open_file(this, QStringLiteral("Seleccionar Imagen"), QString(),
                                             QStringLiteral("Imágenes (*.png *.jpg *.jpeg)"));
    if (file.isEmpty()) {
        return;
    }
    const QString file_name = QFileInfo(file).fileName();
    const qsizetype dot = file_name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? file_name.mid(dot).toLower() : QString();
    bool known = false;
    for (const char* e : info::PICTURE_EXTENSIONS) {
        known = known || ext == QLatin1String(e);
    }
    if (!known) {
        // The panel only ever shows these three kinds: anything else would replace the stored
        // picture with one that is never shown.
        prompts().warning(this, QStringLiteral("Atención"),
                          QStringLiteral("Elija una imagen PNG o JPEG (.png, .jpg, .jpeg)."));
        return;
    }
    const QString error = info::store_picture(name, file, ext);
    if (!error.isEmpty()) {
        prompts().warning(this, QStringLiteral("Error"),
                          QStringLiteral("No se pudo guardar la imagen: %1").arg(error));
    }
    update_info_panel(name);
}

void MainWindow::apply_database_changes() {
    store::reload_model(sim);
    sim.update_positions(current_jd);
    redraw();
}

void MainWindow::keep_open(QDialog* window) {
    open_windows.append(window);
    connect(window, &QDialog::finished, this, [this, window] { open_windows.removeAll(window); });
    connect(window, &QObject::destroyed, this, [this, window] { open_windows.removeAll(window); });
    if (auto* r = dynamic_cast<RefreshableWindow*>(window)) {
        r->update_view();
    }
    window->show();
}

// Tool windows are created anew on each request, with this window as parent; all but the sky map
// are modal.
void MainWindow::open_db_editor() {
    DatabaseEditorForm dialog(this, [this] { apply_database_changes(); });
    dialog.exec();
}

void MainWindow::open_diary() {
    DiaryForm dialog(this);
    dialog.exec();
}

void MainWindow::open_ephemerides() {
    EventsForm dialog(current_jd, this);
    dialog.exec();
}

void MainWindow::open_spectroscopy() {
    SpectroscopyForm dialog(0, 0, this);
    dialog.exec();
}

void MainWindow::open_webcam() {
    WebcamForm dialog(this);
    dialog.exec();
}

void MainWindow::open_sky_map() {
    auto* window = new SkyMapForm(sim, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    keep_open(window);
}

void MainWindow::open_oppositions() {
    OppositionsForm dialog(current_jd, this);
    dialog.exec();
}

void MainWindow::open_tonight() {
    TonightForm dialog(QString::fromStdString(db::get_db_path()), this);
    dialog.exec();
}

void MainWindow::open_search() {
    new_search_form()->exec();
}

std::unique_ptr<SearchForm> MainWindow::new_search_form() {
    auto form = std::make_unique<SearchForm>(this);
    connect(form.get(), &SearchForm::object_chosen, this, &MainWindow::centre_on);
    return form;
}

void MainWindow::centre_on(const QString& name) {
    int idx = cb_center->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (idx < 0) {
        cb_center->addItem(name);
        idx = cb_center->count() - 1;
    }
    cb_center->setCurrentIndex(idx);
}
