#pragma once
// "Equipo": the observer's telescopes, eyepieces, lenses, filters, cameras and binoculars as
// editable grids (each value checked by the equipment's rules, deletions confirmed), and the
// choice of a combination with what it gives, updated as it is chosen. The choice is kept as the
// combination the observation forms offer first.

#include <QDialog>
#include <QSqlDatabase>
#include <QString>

#include <vector>

class EquipmentPicker;
class QLabel;
class QPushButton;
class QSqlTableModel;
class QTabWidget;
class QTableView;

class EquipmentForm : public QDialog {
    Q_OBJECT
public:
    explicit EquipmentForm(QWidget* parent = nullptr);
    ~EquipmentForm() override;

    static constexpr const char* CONNECTION_NAME = "equipment_connection";

    /// Reads the inventory again and shows what the chosen combination gives.
    void refresh();
    /// After a confirmation naming the row, deletes the current row of the grid.
    void del_row(QTableView* view, QSqlTableModel* model);

    void done(int result) override;

private:
    void show_result();
    void close_connection();

    QString db_path;
    QSqlDatabase db;
    QTabWidget* tabs = nullptr;
    std::vector<QSqlTableModel*> models;
    EquipmentPicker* picker = nullptr;
    QLabel* lbl_result = nullptr;
    QPushButton* btn_close = nullptr;
};
