#pragma once
// The oppositions and conjunctions window: for one body and one year, the instants at which the
// body, the Sun and the Earth line up, with the Earth-body distance. Nothing is written.

#include "simulation/solar_system.hpp"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

class OppositionsForm : public QDialog {
    Q_OBJECT
public:
    /// current_jd: the main window's Julian Date; its UTC year is the default year. Loads a body
    /// model of its own, Sun-centred whatever the main window shows.
    explicit OppositionsForm(double current_jd, QWidget* parent = nullptr);

    double current_jd = 0.0;
    int current_year = 0;
    sim::SolarSystem sim;

public slots:
    void calculate();

private:
    void init_ui();

    QComboBox* cb_obj = nullptr;
    QLineEdit* txt_year = nullptr;
    QPushButton* btn_calculate = nullptr;
    QPushButton* btn_close = nullptr;
    QTableWidget* table = nullptr;
};
