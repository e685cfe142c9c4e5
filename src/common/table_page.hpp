#pragma once
// The page every database grid sits on: the grid over a model and a row of buttons under it, as
// one tab.

class QHBoxLayout;
class QSqlTableModel;
class QString;
class QTabWidget;
class QTableView;
class QWidget;

struct TablePage {
    QWidget* page = nullptr;
    QTableView* view = nullptr;
    QHBoxLayout* buttons = nullptr; ///< empty: the caller adds its buttons
};

/// Adds a tab titled `title` to `tabs` holding `model` shown through show_table, with an empty
/// button row under the grid.
TablePage add_table_page(QTabWidget* tabs, const QString& title, QSqlTableModel* model);
