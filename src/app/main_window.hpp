#pragma once
// The program's one top-level window: the simulation clock and speed, the central-body choice, the
// orbit view, the information panel, the menus of the tool windows and the colour theme.

#include "simulation/solar_system.hpp"

#include <QDateTime>
#include <QList>
#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QDialog;
class QLabel;
class QPushButton;
class QTextEdit;
class QTimer;
class SearchForm;
class SimulationView;

/// The dark style sheet installed on the whole application while "Tema Claro" is unchecked.
QString dark_style_sheet();
/// The About box text: name, version, what the program does, where its data come from.
QString about_text();

/// The last instant the clock can show: 9999-12-31 23:59:59 UTC.
double last_clock_jd();

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    /// Simulated days per speed index of cb_speed.
    static constexpr double SPEEDS[] = {0, 1, 60, 3600, 86400, 2592000};

    sim::SolarSystem sim;
    double current_jd = 0.0;
    int fps = 30;
    double base_time_step = 1.0 / 86400.0;
    double speed_multiplier = 0.0;
    std::optional<int> last_speed_idx;
    int _tick_counter = 0;
    /// The longest real time one tick counts, in seconds: a window stalled by a blocking call (or
    /// a suspended machine) resumes where it was instead of leaping ahead.
    static constexpr double MAX_TICK_SECONDS = 1.0;
    /// Non-modal tool windows refreshed on every running tick, in order of opening; each is
    /// removed when it finishes. Those that implement RefreshableWindow are refreshed.
    QList<QDialog*> open_windows;

    /// Space: pause or resume the clock. On a focused button or list box it keeps its usual
    /// meaning (press, open); a focused text field keeps the key for itself.
    void space_pressed();

    /// Keeps a non-modal window in open_windows until its `finished`, refreshes it once and shows
    /// it without blocking.
    void keep_open(QDialog* window);

public slots:
    void update_date_label();
    void date_changed(const QDateTime& value);
    void set_time_to_now();
    void speed_changed(int index);
    void toggle_play();
    void change_center(const QString& text);
    void update_visuals();
    void update_theme();
    void tick();
    void show_about();

    void update_info_panel(const QString& name);
    /// The panel's text alone, for the refresh while time runs.
    void update_info_text(const QString& name);
    void assign_image();

    /// Reloads the model from the database, recomputes positions at current_jd and redraws; the
    /// database editor calls it after changes are applied.
    void apply_database_changes();

    void open_db_editor();
    void open_diary();
    void open_ephemerides();
    void open_spectroscopy();
    void open_webcam();
    void open_sky_map();
    void open_oppositions();
    void open_tonight();
    void open_search();
    /// Makes `name` the centre: selected in the centre list, added to it first when missing.
    void centre_on(const QString& name);
    /// A search window over this one whose chosen object becomes the centre.
    std::unique_ptr<SearchForm> new_search_form();

private:
    void init_ui();
    void redraw();
    static double now_jd();

    /// steady_now_ns at the previous tick (or at the last resume): each running tick advances
    /// the clock by the real time since then.
    std::int64_t last_tick_ns_ = 0;

    QTimer* timer = nullptr;
    SimulationView* view = nullptr;
    QLabel* lbl_date = nullptr;
    QDateTimeEdit* date_edit = nullptr;
    QComboBox* cb_speed = nullptr;
    QPushButton* btn_play_pause = nullptr;
    QPushButton* btn_now = nullptr;
    QPushButton* btn_center_view = nullptr;
    QComboBox* cb_center = nullptr;
    QPushButton* btn_search = nullptr;
    QCheckBox* chk_show_labels = nullptr;
    QCheckBox* chk_show_orbits = nullptr;
    QCheckBox* chk_show_minor = nullptr;
    QCheckBox* chk_theme = nullptr;
    QLabel* lbl_obj_image = nullptr;
    QPushButton* btn_assign_image = nullptr;
    QTextEdit* txt_info = nullptr;
};
