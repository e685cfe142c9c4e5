#pragma once
// The main window's controls of the simulation clock: the date label, the date field, "Hora
// Actual", the speed box and the pause button. They drive the clock and show what it says.

#include <QWidget>

class QComboBox;
class QDateTime;
class QDateTimeEdit;
class QLabel;
class QPushButton;
class SimulationClock;

class ClockPanel : public QWidget {
    Q_OBJECT
public:
    ClockPanel(SimulationClock& clock, QWidget* parent = nullptr);

    /// Simulated seconds per real second of each entry of the speed box.
    static constexpr double SPEEDS[] = {0, 1, 60, 3600, 86400, 2592000};

    /// The label and the date field at the clock's instant, whenever it changes. The field is left
    /// alone while the change comes from it or while it holds a half-typed date.
    void update_date_label();
    /// The clock at the current real instant.
    void set_time_to_now();
    QPushButton* play_pause_button() const { return btn_play_pause; }

    /// The current real instant as a Julian date, to the millisecond.
    static double now_jd();

private:
    void date_changed(const QDateTime& value);
    void show_speed(double speed);

    SimulationClock& clock_;
    QLabel* lbl_date = nullptr;
    QDateTimeEdit* date_edit = nullptr;
    QComboBox* cb_speed = nullptr;
    QPushButton* btn_play_pause = nullptr;
    // Set while the field's own change moves the clock.
    bool from_field_ = false;
};
