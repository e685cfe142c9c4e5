#pragma once
// The spectroscopy window: imports a slit-spectrum picture, extracts its intensity profile,
// calibrates it in wavelength through two known lines, plots it with reference lines of common
// elements and stores it against an observed object.

#include <QDialog>
#include <QString>

#include <array>
#include <vector>

class QCheckBox;
class QComboBox;
class QCustomPlot;
class QLabel;
class QLineEdit;
class QPushButton;

class SpectroscopyForm : public QDialog {
    Q_OBJECT

public:
    /// `session_id` and `observation_id` are stored with saved spectra (the observation only when
    /// greater than 0).
    explicit SpectroscopyForm(int session_id = 0, int observation_id = 0,
                              QWidget* parent = nullptr);

    void import_image();
    void process_image();
    void calculate_calibration();
    void draw_plot();
    void save_spectrum();

    /// Whether a calibration is in force (slope or offset not 0).
    bool calibrated() const { return cal_a != 0.0 || cal_b != 0.0; }

    // State is open so a caller may prefill the form and tests may inspect it.
    int session_id = 0;
    int observation_id = 0;
    QString source_path;
    std::vector<int> xs;    ///< pixel columns of the extracted spectrum
    std::vector<double> ys; ///< net intensity per column, in grey levels
    double cal_a = 0.0;     ///< nm per pixel
    double cal_b = 0.0;     ///< nm

private:
    void init_ui();
    void load_objects();
    /// The check box of each reference group, in the order of spectrum::REFERENCE_GROUPS.
    std::array<QCheckBox*, 4> group_boxes() const;

    QComboBox* cb_object = nullptr;
    QLineEdit* txt_row = nullptr;
    QLineEdit* txt_band = nullptr;
    QLineEdit* txt_bg = nullptr;
    QPushButton* btn_import = nullptr;
    QPushButton* btn_process = nullptr;
    QPushButton* btn_save = nullptr;
    QLineEdit* txt_x1 = nullptr;
    QLineEdit* txt_l1 = nullptr;
    QLineEdit* txt_x2 = nullptr;
    QLineEdit* txt_l2 = nullptr;
    QPushButton* btn_calc = nullptr;
    QPushButton* btn_close = nullptr;
    QLabel* lbl_a = nullptr;
    QLabel* lbl_b = nullptr;
    QCustomPlot* canvas = nullptr;
    QCheckBox* chk_balmer = nullptr;
    QCheckBox* chk_na = nullptr;
    QCheckBox* chk_he = nullptr;
    QCheckBox* chk_oiii = nullptr;
};
