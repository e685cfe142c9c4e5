#pragma once
// The annual ephemerides window: computes a year of events for an observing place into the
// database, shows the four event tables in editable grids, exports any of them as CSV and can
// wipe all event data. Each table's grid is named "view_" + the table and its export button
// "btn_export_" + the table.

#include "common/float_delegate.hpp"
#include "planner/observer_site.hpp"

#include <QDialog>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSqlTableModel;
class QTabWidget;

/// The sunrise and sunset cells of the sun table: an empty one (a day the Sun does not rise or
/// does not set) reads "Sol de medianoche" or "Noche polar" instead of nothing. Edits as
/// FloatDelegate.
class SunTimeDelegate : public FloatDelegate {
    Q_OBJECT
public:
    using FloatDelegate::FloatDelegate;
    /// The text the cell shows: its value, or for an empty one the day's note from the row's
    /// latitude and solar noon.
    QString shown_text(const QModelIndex& index) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

class EventsForm : public QDialog {
    Q_OBJECT
public:
    /// current_jd: the main window's Julian Date; its UTC year is the default year.
    explicit EventsForm(double current_jd, QWidget* parent = nullptr);

    /// The Qt SQL connection the grids read and edit through, registered once for the whole run.
    static constexpr const char* CONNECTION = "events_conn";

    double current_jd = 0.0;
    int current_year = 0;
    QString db_path;
    QSqlDatabase db;

public slots:
    void set_current_year();
    void calculate();
    void clear_data();
    void export_to_csv(QSqlTableModel* model, const QString& title);

private:
    void init_ui();
    void load_locations();
    void reselect_all();
    /// The eclipse grid's titles: its local columns read "Desde <lugar>: ..." once rows of a
    /// place are stored.
    void title_local_columns(QSqlTableModel* model);

    QComboBox* cb_loc = nullptr;
    QLineEdit* txt_year = nullptr;
    QPushButton* btn_current_year = nullptr;
    QPushButton* btn_calculate = nullptr;
    QPushButton* btn_clear = nullptr;
    QPushButton* btn_close = nullptr;
    QTabWidget* tabs = nullptr;
    QList<QSqlTableModel*> models;
    /// The places of cb_loc, in its order.
    std::vector<planner::ObserverSite> places;
};
