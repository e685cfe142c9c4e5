#pragma once
// Quick object search: names from the planets, satellites and catalogue tables and the deep-sky
// objects (read once, when the window opens), filtered by name, class and, for catalogue objects,
// by orbit. A chosen body is announced (`object_chosen`), and the main window makes it the
// centre; a chosen deep-sky object with its place (`sky_object_chosen`), for the sky chart.

#include <QDialog>
#include <QStringList>

#include <memory>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
namespace store {
class NameIndex;
}

class SearchForm : public QDialog {
    Q_OBJECT
public:
    explicit SearchForm(QWidget* parent = nullptr);
    ~SearchForm() override;

signals:
    /// The user chose this name from the results (the dialog then closes).
    void object_chosen(const QString& name);
    /// The user chose this deep-sky object (J2000.0 place) from the results (the dialog then
    /// closes).
    void sky_object_chosen(const QString& name, double ra_hours, double dec_deg);

public slots:
    void toggle_filters();
    void run_search();
    void select_object();

private:
    void init_ui();

    QLineEdit* txt_name = nullptr;
    QComboBox* cb_class = nullptr;
    QCheckBox* chk_filters = nullptr;
    QGridLayout* grid_filters = nullptr;
    QLineEdit* txt_amin = nullptr;
    QLineEdit* txt_amax = nullptr;
    QLineEdit* txt_emax = nullptr;
    QPushButton* btn_apply = nullptr;
    QListWidget* list_results = nullptr;
    QPushButton* btn_select = nullptr;
    QPushButton* btn_close = nullptr;
    std::unique_ptr<const store::NameIndex> names;
};
