#pragma once
// "Horizonte local": the skyline of one stored place (trees, roofs, hills) as a table of azimuth
// and altitude points, drawn as it is edited, imported from a text file and stored with the place.

#include "planner/horizon_profile.hpp"
#include "planner/observer_site.hpp"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <vector>

class QCustomPlot;
class QLabel;
class QPushButton;
class QTableWidget;

class HorizonEditor : public QDialog {
    Q_OBJECT
public:
    /// Column of each value in the table.
    enum Column { col_az, col_alt };

    /// The editor of the place's skyline in the database at db_path, filled with what is stored.
    HorizonEditor(const QString& db_path, const planner::ObserverSite& place,
                  QWidget* parent = nullptr);

    /// The points of the table's good rows, in the table's order (rows left blank are skipped).
    std::vector<planner::HorizonPoint> points() const;
    /// What is wrong with the table, one Spanish sentence per bad row ("Fila 3: la altura 95 está
    /// fuera de -5…90."); empty when every row can be stored.
    QStringList problems() const;

    /// Replaces the table with the points of a skyline file; a bad file is said in a message,
    /// with every bad line, and the table stays as it was. Returns whether the file was read.
    bool import_file(const QString& path);
    /// Stores the table as the place's skyline (an empty table removes it) and closes the window;
    /// a table with bad rows or a failed write is said in a message and nothing is stored.
    bool save();

private:
    void set_points(const std::vector<planner::HorizonPoint>& points);
    void add_point();
    void remove_points();
    void choose_file();
    /// Redraws the plot and the line under it from the table.
    void redraw();

    QString db_path;
    planner::ObserverSite place;

    QTableWidget* table_points = nullptr;
    QCustomPlot* plot_profile = nullptr;
    QLabel* lbl_problem = nullptr;
    QPushButton* btn_add_point = nullptr;
    QPushButton* btn_remove_point = nullptr;
    QPushButton* btn_import = nullptr;
    QPushButton* btn_save = nullptr;
    QPushButton* btn_cancel = nullptr;
};
