#pragma once
// The observation diary: the five observation tables as editable grids, and the launching point
// of the new session wizard, the active session form and the session report.

#include <QDialog>
#include <QSqlDatabase>
#include <QString>
#include <optional>
#include <vector>

class QPushButton;
class QSqlTableModel;
class QTabWidget;
class QTableView;

class DiaryForm : public QDialog {
    Q_OBJECT
public:
    explicit DiaryForm(QWidget* parent = nullptr);

    /// Opens the active session form for the selected session, then reloads every grid.
    void open_active_session();
    /// Runs the new session wizard; reloads every grid only when it ends accepted.
    void open_new_session_wizard();
    /// Appends an empty row to one grid; it reaches the database when editing moves on.
    void add_row(QSqlTableModel* model);
    /// After a confirmation, deletes the current row of one grid from the database, then reloads
    /// the grid. A stored session goes with its objects, observations, images and spectra and
    /// the picture files copied for it.
    void del_row(QTableView* view, QSqlTableModel* model);
    /// Writes the PDF report of the selected session to a file the user chooses. The view is not
    /// used: the session always comes from the "Sesiones" grid.
    void generate_pdf_report(QTableView* view = nullptr);

    /// Writes the whole observing log to an Open Astronomy Log 2.1 file the user chooses.
    void export_oal();
    /// Reads an Open Astronomy Log file the user chooses into the diary, with a progress dialog
    /// that can cancel (nothing stored then), and says what was added and what already existed.
    void import_oal();

    /// The id in column 0 of the current row of the "Sesiones" grid, whichever tab shows; none
    /// without a current row or for a new row not stored yet.
    std::optional<qlonglong> selected_session() const;
    /// Re-reads every grid from the database.
    void reload_all();

protected:
    /// Shows a window this one opens (the wizard, the active session form) modally and returns
    /// its result. Tests override it to drive the window without a nested event loop.
    virtual int run_modal(QDialog& dialog);

private:
    void init_ui();
    /// Deletes a session and everything recorded in it in one transaction, then the pictures
    /// copied for it; the message of the failure, or empty when done.
    QString delete_session(qlonglong session);

    QString db_path;
    QSqlDatabase db;
    QTabWidget* tabs = nullptr;
    std::vector<QSqlTableModel*> models; ///< one per tab, in tab order
    std::vector<QTableView*> views;      ///< one per tab, in tab order
    QPushButton* btn_new_session = nullptr;
    QPushButton* btn_active_session = nullptr;
    QPushButton* btn_report = nullptr;
    QPushButton* btn_oal_export = nullptr;
    QPushButton* btn_oal_import = nullptr;
    QPushButton* btn_close = nullptr;
};
