/*
 * Runs the program's main window. The constructor makes sure the database file exists, loads the
 * model into `sim`, builds the widgets and menus, restores the kept choices, applies the theme and
 * only then connects the clock. Time flows one way: the timer calls tick, tick calls the clock's
 * advance, the clock emits instant_changed, and follow_clock recomputes positions, redraws the
 * view and refreshes the open tool windows. Most tool windows are modal and built anew on each
 * request. The sky chart and local sky windows stay open, tracked in open_windows until they
 * finish. Each setting is written the moment its control changes, through connections made after
 * the kept values are restored.
 */
#include "app/main_window.hpp"

#include "app/clock_panel.hpp"
#include "app/night_mode.hpp"
#include "app/object_panel.hpp"
#include "app/simulation_view.hpp"
#include "common/clock.hpp"
#include "common/position_setting.hpp"
#include "common/prompts.hpp"
#include "common/settings.hpp"
#include "common/simulation_clock.hpp"
#include "database/data_folder.hpp"
#include "database/database.hpp"
#include "forms/db_editor.hpp"
#include "forms/diary.hpp"
#include "forms/equipment_form.hpp"
#include "forms/events_form.hpp"
#include "forms/local_sky_form.hpp"
#include "forms/oppositions_form.hpp"
#include "forms/refreshable_window.hpp"
#include "forms/search_form.hpp"
#include "forms/sky_map_form.hpp"
#include "forms/window_module.hpp"
#include "simulation/body_names.hpp"
#include "store/model_store.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGraphicsScene>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

#ifndef ASTRALDA_VERSION
// Fallback used by the About text when the build does not define the version.
#define ASTRALDA_VERSION "0.0.0"
#endif

namespace {

// What "Foco" offers, in order from the Sun: the Sun and every major body of the model.
const char* const CENTERS[] = {sim::body::SUN,     sim::body::MERCURY, sim::body::VENUS,
                               sim::body::EARTH,   sim::body::MOON,    sim::body::MARS,
                               sim::body::JUPITER, sim::body::SATURN,  sim::body::URANUS,
                               sim::body::NEPTUNE, sim::body::PLUTO};
// The timer interval is 1000 / 30 = 33 ms in integer division, so the beat is about 30.3 per
// second rather than exactly 30.
constexpr int FRAMES_PER_SECOND = 30;

// The model is loaded in the member initialiser: the file must exist before that.
std::string ensured_database() {
    db::ensure_database();
    // The empty result only lets this call stand as the argument of sim's initialiser, so it runs
    // before the model loads.
    return {};
}

// A child widget with the object name the tests and the style find it by.
template <class T, class... Args> T* named(const char* name, Args&&... args) {
    // The widget is owned through whatever parent the arguments pass to its constructor, as with
    // any QObject child.
    auto* w = new T(std::forward<Args>(args)...);
    w->setObjectName(QLatin1String(name));
    return w;
}

QCheckBox* check_box(const char* name, const QString& text, bool checked, QWidget* parent) {
    auto* box = named<QCheckBox>(name, text, parent);
    box->setChecked(checked);
    return box;
}

// The settings key of a tool window's size, place and splitters: its class.
QString layout_key(const QWidget& window) {
    // The key is made from the class name: an EventsForm is kept under "ventanas/EventsForm", and
    // every window of one class shares a single layout.
    return QStringLiteral("ventanas/") + QLatin1String(window.metaObject()->className());
}

// Tool windows other than the sky map are modal and made anew on each request.
template <class Form, class... Args> void run_modal(Args&&... args) {
    // Built on the stack: exec blocks until the dialog closes, and the dialog is destroyed when
    // this function returns.
    Form dialog(std::forward<Args>(args)...);
    settings::keep_layout(&dialog, layout_key(dialog));
    dialog.exec();
}

// The same for a window of the windows module (forms/window_module.hpp), loaded when first needed.
template <class Make> void run_module_window(QWidget* parent, Make make) {
    // When no Api is returned, no window is made and nothing else happens.
    if (const windows::Api* api = windows::api_or_say(parent)) {
        // The module makes the dialog and this function owns it; it is deleted after exec returns.
        const std::unique_ptr<QDialog> dialog = make(*api);
        settings::keep_layout(dialog.get(), layout_key(*dialog));
        dialog->exec();
    }
}

// The keys of the main window's choices kept between runs.
const QString KEY_LIGHT = QStringLiteral("vista/tema_claro");
const QString KEY_LABELS = QStringLiteral("vista/nombres");
const QString KEY_ORBITS = QStringLiteral("vista/orbitas");
const QString KEY_MINOR = QStringLiteral("vista/cuerpos_menores");
const QString KEY_CENTER = QStringLiteral("vista/foco");
const QString KEY_SPEED = QStringLiteral("reloj/velocidad");
const QString KEY_MAIN = QStringLiteral("ventana_principal");
const QString KEY_NIGHT = QStringLiteral("vista/modo_nocturno");

} // namespace

QString dark_style_sheet() {
    // Compiled into the program (src/app/theme/dark.qss): read once.
    static const QString sheet = [] {
        QFile file(QStringLiteral(":/theme/dark.qss"));
        // If the resource cannot be opened, the sheet is empty, and the dark theme then looks the
        // same as the light one.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    return sheet;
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
               "iniciales propias del programa, bajo su misma licencia.</p>"
               "<p><b>Carpeta de datos</b> (base de datos e imágenes)<br>%2</p>")
        .arg(QStringLiteral(ASTRALDA_VERSION),
             QString::fromStdString(db::data_dir().string()).toHtmlEscaped());
}

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), sim(load_model_as_chosen(ensured_database())) {
    setWindowTitle(QStringLiteral("Astralda"));
    resize(1200, 800);
    // Shown maximised by whoever shows the window.
    setWindowState(windowState() | Qt::WindowMaximized);
    // The clock starts at the present instant and reads elapsed time through steady_now_ns.
    clock_ = new SimulationClock(ClockPanel::now_jd(), steady_now_ns, this);
    // The order matters. init_ui needs clock_ for the ClockPanel, and restore_settings needs the
    // widgets. update_theme is called explicitly because setChecked emits nothing when the kept
    // value equals the default, so the theme would otherwise never be applied.
    init_ui();
    restore_settings();
    update_theme();
    // Positions for the starting instant are computed before the first draw; instant_changed is
    // connected only afterwards.
    sim.update_positions_utc(clock_->instant_jd());
    view->update_simulation();
    connect(clock_, &SimulationClock::instant_changed, this, &MainWindow::follow_clock);
    timer = named<QTimer>("timer", this);
    connect(timer, &QTimer::timeout, this, &MainWindow::tick);
    timer->start(1000 / FRAMES_PER_SECOND);
}

MainWindow::~MainWindow() {
    // The pointer and the filter belong to the application: they go with the window that set them.
    night::set_enabled(false);
}

void MainWindow::init_ui() {
    auto* central = new QWidget(this);
    auto* main_layout = new QHBoxLayout(central);
    auto* left = new QVBoxLayout();
    clock_panel = new ClockPanel(*clock_, central);
    left->addWidget(clock_panel);

    auto* btn_center_view =
        named<QPushButton>("btn_center_view", QStringLiteral("Centrar Vista"), central);
    connect(btn_center_view, &QPushButton::clicked, this, [this] { view->centerOn(0, 0); });
    left->addWidget(btn_center_view);
    left->addWidget(new QLabel(QStringLiteral("Foco:"), central));
    cb_center = named<QComboBox>("cb_center", central);
    for (const char* name : CENTERS) {
        // Only what the view can centre on: the Sun, and the bodies the model holds.
        if (name == std::string_view(sim::body::SUN) || sim.index_of(name) >= 0) {
            // The visible text is the display name, and the item data holds the stored name that
            // change_center and the settings use.
            cb_center->addItem(QString::fromStdString(sim::display_name(name)),
                               QString::fromUtf8(name));
        }
    }
    // Shown by its Spanish name, centred by its stored one.
    connect(cb_center, &QComboBox::currentIndexChanged, this,
            [this](int index) { change_center(cb_center->itemData(index).toString()); });
    left->addWidget(cb_center);
    btn_search = named<QPushButton>("btn_search", QStringLiteral("Buscar Objeto..."), central);
    btn_search->setStyleSheet(QStringLiteral("font-weight: bold;"));
    connect(btn_search, &QPushButton::clicked, this, &MainWindow::open_search);
    left->addWidget(btn_search);

    auto* visuals = new QGroupBox(QStringLiteral("Opciones Visuales"), central);
    auto* visuals_layout = new QVBoxLayout(visuals);
    chk_show_labels =
        check_box("chk_show_labels", QStringLiteral("Mostrar Nombres"), true, visuals);
    chk_show_orbits =
        check_box("chk_show_orbits", QStringLiteral("Mostrar Órbitas"), true, visuals);
    chk_show_minor =
        check_box("chk_show_minor", QStringLiteral("Mostrar Cuerpos Menores"), true, visuals);
    chk_theme = check_box("chk_theme", QStringLiteral("Tema Claro"), false, visuals);
    for (QCheckBox* box : {chk_show_labels, chk_show_orbits, chk_show_minor}) {
        connect(box, &QCheckBox::stateChanged, this, &MainWindow::update_visuals);
        visuals_layout->addWidget(box);
    }
    connect(chk_theme, &QCheckBox::stateChanged, this, &MainWindow::update_theme);
    visuals_layout->addWidget(chk_theme);
    left->addWidget(visuals);

    object_panel = new ObjectPanel(
        sim, [this] { return cb_center->currentData().toString(); }, central);
    // The text takes whatever height the panel has left.
    left->addWidget(object_panel, 1);

    main_layout->addLayout(left, 1);
    // The view is made only here, so redraw and update_visuals check for null until then.
    view = named<SimulationView>("view", sim, central);
    main_layout->addWidget(view, 4);
    setCentralWidget(central);
    init_menus();

    // The shortcut has the main window as parent, so it fires wherever the focus lies within this
    // window.
    auto* search_key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(search_key, &QShortcut::activated, this, &MainWindow::open_search);
    btn_search->setToolTip(QStringLiteral("Ctrl+F"));
    // A text field that has the focus takes Space first (shortcut override), so typing a blank
    // never pauses the clock.
    auto* space_key = new QShortcut(QKeySequence(Qt::Key_Space), this);
    connect(space_key, &QShortcut::activated, this, &MainWindow::space_pressed);
    clock_panel->play_pause_button()->setToolTip(QStringLiteral("Espacio"));
    // The orbit view has the keyboard at start, so Space works before anything is clicked.
    view->setFocus();
}

void MainWindow::init_menus() {
    QMenu* file_menu = menuBar()->addMenu(QStringLiteral("Archivo"));
    file_menu->addAction(QStringLiteral("Salir"), QKeySequence(Qt::CTRL | Qt::Key_Q), this,
                         &QWidget::close);
    // Each tool takes what it needs through its constructor: the instant of the clock when it
    // asks, the model, or the database's path.
    const std::pair<const char*, std::function<void()>> tools[] = {
        {"Editor de Base de Datos",
         [this] { run_modal<DatabaseEditorForm>(this, [this] { apply_database_changes(); }); }},
        {"Diario de Observación", [this] { run_modal<DiaryForm>(this); }},
        {"Equipo", [this] { run_modal<EquipmentForm>(this); }},
        {"Calcular Efemérides", [this] { run_modal<EventsForm>(clock_->instant_jd(), this); }},
        {"Espectroscopia",
         [this] {
             run_module_window(this, [this](const auto& w) { return w.spectroscopy(this); });
         }},
        {"Captura de Webcam",
         [this] { run_module_window(this, [this](const auto& w) { return w.webcam(this); }); }},
        {"Carta Celeste",
         [this] {
             // Each choice opens another chart, without blocking. WA_DeleteOnClose deletes it on
             // close, and keep_open removes it from open_windows.
             auto* window = new SkyMapForm(sim, this);
             window->setAttribute(Qt::WA_DeleteOnClose);
             keep_open(window);
         }},
        {"Cielo Local",
         [this] {
             auto* window = new LocalSkyForm(sim, clock_, this);
             window->setAttribute(Qt::WA_DeleteOnClose);
             keep_open(window);
         }},
        {"Calcular Oposiciones y Conjunciones",
         [this] { run_modal<OppositionsForm>(clock_->instant_jd(), this); }},
        {"Esta Noche",
         [this] {
             run_module_window(this, [this](const auto& w) {
                 return w.tonight(QString::fromStdString(db::get_db_path()), this);
             });
         }},
    };
    QMenu* tools_menu = menuBar()->addMenu(QStringLiteral("Herramientas"));
    for (const auto& [title, open] : tools) {
        tools_menu->addAction(QString::fromUtf8(title), this, open);
    }
    // Where the Sun, the Moon and the planets come from, for every window; kept between runs.
    QMenu* options = menuBar()->addMenu(QStringLiteral("Opciones"));
    QMenu* positions = options->addMenu(QStringLiteral("Posiciones de Sol, Luna y planetas"));
    positions->setObjectName(QStringLiteral("menu_positions"));
    // A QActionGroup is exclusive by default, so checking one position model unchecks the other.
    auto* choice = new QActionGroup(this);
    const std::pair<const char*, sim::PositionModel> models[] = {
        {"Teoría precisa", sim::PositionModel::Precise},
        {"Elementos de la base de datos", sim::PositionModel::Elements},
    };
    for (const auto& [title, model] : models) {
        QAction* a = positions->addAction(QString::fromUtf8(title));
        a->setCheckable(true);
        a->setChecked(sim.position_model() == model);
        choice->addAction(a);
        // The init-capture copies the enum, because a structured binding cannot be captured by
        // name before C++20.
        connect(a, &QAction::triggered, this, [this, m = model] {
            save_position_model(m);
            sim.set_position_model(m);
            // follow_clock recomputes positions with the new model at the current instant,
            // redraws, and refreshes the open windows.
            follow_clock(clock_->instant_jd());
        });
    }
    // At the telescope: everything in reds on black, kept between runs.
    act_night = options->addAction(QStringLiteral("Modo nocturno"));
    act_night->setObjectName(QStringLiteral("act_night_mode"));
    act_night->setCheckable(true);
    act_night->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    // Checked before the toggled connection exists, so restoring writes nothing back. The
    // constructor's later update_theme applies the result.
    act_night->setChecked(settings::value(KEY_NIGHT, false).toBool());
    connect(act_night, &QAction::toggled, this, [this](bool on) {
        settings::set_value(KEY_NIGHT, on);
        update_theme();
    });
    QAction* reset = options->addAction(QStringLiteral("Restablecer ajustes"));
    reset->setObjectName(QStringLiteral("act_reset_settings"));
    connect(reset, &QAction::triggered, this, &MainWindow::reset_settings);
    QMenu* help = menuBar()->addMenu(QStringLiteral("Ayuda"));
    help->addAction(QStringLiteral("Acerca de..."), QKeySequence(Qt::Key_F1), this,
                    &MainWindow::show_about);
}

void MainWindow::restore_settings() {
    chk_show_labels->setChecked(settings::value(KEY_LABELS, true).toBool());
    chk_show_orbits->setChecked(settings::value(KEY_ORBITS, true).toBool());
    chk_show_minor->setChecked(settings::value(KEY_MINOR, true).toBool());
    chk_theme->setChecked(settings::value(KEY_LIGHT, false).toBool());
    // findData returns -1 when the kept name is absent, for example a body no longer in the model;
    // the combo box then stays on its first entry. Any change of index runs change_center through
    // the earlier connection.
    const int centre = cb_center->findData(settings::value(KEY_CENTER));
    if (centre >= 0) {
        cb_center->setCurrentIndex(centre);
    }
    // The speed the clock resumes at; the program still starts paused.
    if (const double speed = settings::value(KEY_SPEED, 0.0).toDouble(); speed > 0) {
        clock_->set_resume_speed(speed);
    }
    settings::keep_layout(this, KEY_MAIN);
    // Each change is kept as it is made: a program that is killed keeps them too.
    const std::pair<QCheckBox*, QString> boxes[] = {{chk_show_labels, KEY_LABELS},
                                                    {chk_show_orbits, KEY_ORBITS},
                                                    {chk_show_minor, KEY_MINOR},
                                                    {chk_theme, KEY_LIGHT}};
    for (const auto& [box, key] : boxes) {
        // Each lambda copies its key, so it does not refer to the array, which goes away when this
        // function returns.
        connect(box, &QCheckBox::toggled, this, [k = key](bool on) { settings::set_value(k, on); });
    }
    // A second handler on the same signal. Qt calls handlers in connection order, so change_center
    // runs before the choice is saved.
    connect(cb_center, &QComboBox::currentIndexChanged, this,
            [this](int index) { settings::set_value(KEY_CENTER, cb_center->itemData(index)); });
    // A speed of zero or below is never kept, so KEY_SPEED only ever holds a positive speed.
    connect(clock_, &SimulationClock::speed_changed, this, [](double speed) {
        if (speed > 0) {
            settings::set_value(KEY_SPEED, speed);
        }
    });
}

void MainWindow::reset_settings() {
    if (prompts().question(this, QStringLiteral("Restablecer ajustes"),
                           QStringLiteral("¿Volver a los ajustes iniciales? Se olvidan el tema, "
                                          "las opciones visuales, el foco, la velocidad, el "
                                          "último lugar y zona, los tamaños y posiciones de las "
                                          "ventanas y las últimas carpetas de exportación. Sus "
                                          "datos no cambian.")) != QMessageBox::Yes) {
        // Any answer other than Yes leaves everything as it was.
        return;
    }
    // The window shows the defaults at once; what its controls keep as they change is forgotten
    // after them.
    chk_show_labels->setChecked(true);
    chk_show_orbits->setChecked(true);
    chk_show_minor->setChecked(true);
    chk_theme->setChecked(false);
    act_night->setChecked(false);
    // Index 0 is the Sun, the first entry of CENTERS, and it is always added to the list.
    cb_center->setCurrentIndex(0);
    save_position_model(sim::PositionModel::Precise);
    settings::reset_all();
}

void MainWindow::redraw() {
    if (view != nullptr) {
        view->update_simulation();
    }
}

// follow_clock is called through instant_changed, and also directly after the position model
// changes.
void MainWindow::follow_clock(double jd) {
    sim.update_positions_utc(jd);
    redraw();
    // While time runs, the tick refreshes the panel's text at its own pace; a paused clock moved
    // by hand shows the new instant's text at once.
    if (!clock_->running() && !sim.central().empty() && sim.central() != sim::body::SUN) {
        update_info_text(QString::fromStdString(sim.central()));
    }
    // A copy, so a window that leaves open_windows during its own refresh does not disturb the
    // loop.
    const QList<QDialog*> windows = open_windows;
    for (QDialog* w : windows) {
        // Windows that do not implement RefreshableWindow are skipped.
        if (auto* r = dynamic_cast<RefreshableWindow*>(w)) {
            r->update_view();
        }
    }
}

void MainWindow::update_date_label() {
    clock_panel->update_date_label();
}

void MainWindow::set_time_to_now() {
    clock_panel->set_time_to_now();
}

void MainWindow::space_pressed() {
    // The focused widget decides: a button is pressed, a combo box opens its list, and anything
    // else pauses or resumes the clock.
    QWidget* focused = QApplication::focusWidget();
    if (auto* button = qobject_cast<QAbstractButton*>(focused)) {
        button->click();
        return;
    }
    if (auto* box = qobject_cast<QComboBox*>(focused)) {
        box->showPopup();
        return;
    }
    clock_->toggle();
}

void MainWindow::change_center(const QString& text) {
    sim.set_central(text.toStdString());
    // The previous centre's items are removed. update_simulation at the end draws the scene again
    // for the new centre.
    view->scene()->clear();
    view->centerOn(0, 0);
    sim.update_positions_utc(clock_->instant_jd());
    update_info_panel(text);
    // The transform is reset before scaling, because scale multiplies the current one. Going from
    // Earth (50000) to Jupiter (5000) without the reset would give 50000 × 5000 = 250,000,000.
    view->resetTransform();
    double zoom = 5000;
    if (text == QLatin1String(sim::body::SUN)) {
        zoom = 100;
    } else if (text == QLatin1String(sim::body::EARTH) || text == QLatin1String(sim::body::MARS)) {
        zoom = 50000;
    }
    view->scale(zoom, zoom);
    // Centred again after the scale, because scaling moves the point the view shows.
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
    // Night mode wins over the light theme: it draws on the dark one.
    const bool at_night = act_night != nullptr && act_night->isChecked();
    const bool light = chk_theme->isChecked() && !at_night;
    // Disabled but still checked at night, so turning night mode off brings back the light choice.
    chk_theme->setEnabled(!at_night);
    if (view != nullptr) {
        view->set_theme(light);
    }
    // On the application, so tool windows opened later take the theme too.
    qApp->setStyleSheet(at_night ? night::style_sheet() : light ? QString() : dark_style_sheet());
    night::set_enabled(at_night);
    redraw();
}

void MainWindow::tick() {
    // The model, the view and the open windows follow the clock's instant_changed.
    if (!clock_->advance()) {
        return;
    }
    // The counter starts at 0, so the first moving beat refreshes the text. After that it
    // refreshes every tenth beat, about every 0.33 s at 33 ms per beat.
    if (_tick_counter % 10 == 0 && !sim.central().empty() && sim.central() != sim::body::SUN) {
        // Only the text moves with time: the picture stays as it was loaded.
        update_info_text(QString::fromStdString(sim.central()));
    }
    ++_tick_counter;
    // Checked after each move, so the message appears on the beat that reaches the last instant.
    if (clock_->at_end()) {
        // The clock has paused on its last instant; the timer keeps firing under the box.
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
    object_panel->show_object(name);
}

void MainWindow::update_info_text(const QString& name) {
    object_panel->show_text(name);
}

void MainWindow::apply_database_changes() {
    store::reload_model(sim);
    sim.update_positions_utc(clock_->instant_jd());
    redraw();
}

void MainWindow::keep_open(QDialog* window) {
    open_windows.append(window);
    // Both signals remove the window. finished covers a close, and destroyed covers a window
    // deleted without finishing. removeAll does nothing when the window is already gone.
    connect(window, &QDialog::finished, this, [this, window] { open_windows.removeAll(window); });
    connect(window, &QObject::destroyed, this, [this, window] { open_windows.removeAll(window); });
    // Refreshed once before showing, so the window opens at the clock's current instant.
    if (auto* r = dynamic_cast<RefreshableWindow*>(window)) {
        r->update_view();
    }
    settings::keep_layout(window, layout_key(*window));
    window->show();
}

void MainWindow::open_search() {
    // The form returned is a temporary that is deleted at the end of this statement, after exec
    // returns.
    new_search_form()->exec();
}

std::unique_ptr<SearchForm> MainWindow::new_search_form() {
    auto form = std::make_unique<SearchForm>(this);
    connect(form.get(), &SearchForm::object_chosen, this, &MainWindow::centre_on);
    connect(form.get(), &SearchForm::sky_object_chosen, this,
            [this](const QString& name, double ra_hours, double dec_deg) {
                show_on_sky_chart(name, ra_hours, dec_deg);
            });
    return form;
}

SkyMapForm* MainWindow::show_on_sky_chart(const QString& name, double ra_hours, double dec_deg) {
    SkyMapForm* chart = nullptr;
    // When several charts are open, the one that comes last in open_windows is used, which is the
    // most recently opened one still present.
    for (QDialog* window : open_windows) {
        if (auto* open_chart = qobject_cast<SkyMapForm*>(window)) {
            chart = open_chart;
        }
    }
    if (chart == nullptr) {
        chart = new SkyMapForm(sim, this);
        chart->setAttribute(Qt::WA_DeleteOnClose);
        keep_open(chart);
    }
    // Shown, raised and activated even when the chart already existed, so it comes in front of the
    // main window.
    chart->show_deep_sky_object(name, ra_hours, dec_deg);
    chart->raise();
    chart->activateWindow();
    return chart;
}

void MainWindow::centre_on(const QString& name) {
    // The match is on the stored name in the item data, exact and case-sensitive.
    int idx = cb_center->findData(name, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (idx < 0) {
        cb_center->addItem(QString::fromStdString(sim::display_name(name.toStdString())), name);
        idx = cb_center->count() - 1;
    }
    // This triggers change_center and the saving of the choice. If idx is already the current
    // index, Qt emits nothing, and the view is not recentred.
    cb_center->setCurrentIndex(idx);
}
