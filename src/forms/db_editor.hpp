#pragma once
// The database editor: editable grids over the catalogue, orbit, location and event tables, with
// CSV export and import of observer locations and the way into the small-body import. Each grid is
// named "view_" + its table, and shows that table's model.

#include <QDialog>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <vector>

class QCloseEvent;
class QPushButton;
class QSqlTableModel;
class QTabWidget;
class QTableView;

class DatabaseEditorForm : public QDialog {
    Q_OBJECT
public:
    /// apply_to_engine is what "Aplicar al motor" runs (reload the model, recompute positions,
    /// redraw); without one that button does nothing.
    explicit DatabaseEditorForm(QWidget* parent = nullptr,
                                std::function<void()> apply_to_engine = {});
    ~DatabaseEditorForm() override;

    /// The name of this window's Qt SQL connection; it lives only while the window is open.
    static constexpr const char* CONNECTION_NAME = "db_editor_connection";

    QString db_path;
    QSqlDatabase db;

    void add_row(QSqlTableModel* model);
    /// After a confirmation naming the row, deletes the current row from the database.
    void del_row(QTableView* view, QSqlTableModel* model);
    void apply_to_engine();
    void import_jpl();
    void export_csv(QSqlTableModel* model);
    void import_csv(QSqlTableModel* model);

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    /// One page: its table's model and the grid showing it.
    struct Page {
        QSqlTableModel* model = nullptr;
        QTableView* view = nullptr;
    };

    void init_ui();
    void add_page(const QString& title, const QString& table);
    void close_connection();

    QTabWidget* tabs = nullptr;
    QPushButton* btn_apply = nullptr;
    QPushButton* btn_import_jpl = nullptr;
    QPushButton* btn_close = nullptr;
    std::function<void()> apply_callback_;
    std::vector<Page> pages_;
};
