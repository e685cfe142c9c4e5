#pragma once
// The program's one top-level window: the simulation clock's controls, the central-body choice,
// the orbit view, the information panel, the menus of the tool windows and the colour theme.

#include "simulation/solar_system.hpp"

#include <QList>
#include <QMainWindow>
#include <QString>

#include <memory>

class ClockPanel;
class ObjectPanel;
class QAction;
class QCheckBox;
class QComboBox;
class QDialog;
class QPushButton;
class QTimer;
class SearchForm;
class SkyMapForm;
class SimulationClock;
class SimulationView;

/// The dark style sheet installed on the whole application while "Tema Claro" is unchecked.
QString dark_style_sheet();
/// The About box text: name, version, what the program does, where its data come from.
QString about_text();

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    /// The simulated instant and its speed; the model, the view and the windows follow it.
    SimulationClock& clock() { return *clock_; }
    const SimulationClock& clock() const { return *clock_; }

    sim::SolarSystem sim;
    /// Running ticks so far: the information panel's text is refreshed on every tenth.
    int _tick_counter = 0;
    /// Non-modal tool windows refreshed whenever the clock's instant changes, in order of
    /// opening; each is removed when it finishes. Those that implement RefreshableWindow are
    /// refreshed.
    QList<QDialog*> open_windows;

    /// Space: pause or resume the clock. On a focused button or list box it keeps its usual
    /// meaning (press, open); a focused text field keeps the key for itself.
    void space_pressed();

    /// Keeps a non-modal window in open_windows until its `finished`, refreshes it once and shows
    /// it without blocking.
    void keep_open(QDialog* window);

public slots:
    void update_date_label();
    void set_time_to_now();
    void change_center(const QString& text);
    void update_visuals();
    void update_theme();
    /// One beat of the timer: the clock advances; while it runs the panel's text follows every
    /// tenth beat (for a centre other than the Sun). The label follows every move of the clock.
    void tick();
    void show_about();
    /// "Restablecer ajustes": after a confirmation, forgets every setting kept between runs and
    /// shows the defaults.
    void reset_settings();

    void update_info_panel(const QString& name);
    /// The panel's text alone, for the refresh while time runs.
    void update_info_text(const QString& name);

    /// Reloads the model from the database, recomputes positions at the clock's instant and
    /// redraws; the database editor calls it after changes are applied.
    void apply_database_changes();

    void open_search();
    /// Makes `name` the centre: selected in the centre list, added to it first when missing.
    void centre_on(const QString& name);
    /// A search window over this one whose chosen body becomes the centre and whose chosen
    /// deep-sky object is shown on the sky chart.
    std::unique_ptr<SearchForm> new_search_form();
    /// The open sky chart (a new one when none is open), centred on a deep-sky object at its
    /// J2000.0 place and showing its record.
    SkyMapForm* show_on_sky_chart(const QString& name, double ra_hours, double dec_deg);

private:
    void init_ui();
    void init_menus();
    void redraw();
    /// The choices, size and place kept from the last run, and from now on each change kept.
    void restore_settings();
    /// The model at the clock's new instant, redrawn, and the open windows refreshed.
    void follow_clock(double jd);

    SimulationClock* clock_ = nullptr;
    QTimer* timer = nullptr;
    SimulationView* view = nullptr;
    ClockPanel* clock_panel = nullptr;
    ObjectPanel* object_panel = nullptr;
    QComboBox* cb_center = nullptr;
    QAction* act_night = nullptr;
    QPushButton* btn_search = nullptr;
    QCheckBox* chk_show_labels = nullptr;
    QCheckBox* chk_show_orbits = nullptr;
    QCheckBox* chk_show_minor = nullptr;
    QCheckBox* chk_theme = nullptr;
};
