#include "common/table_page.hpp"

#include "common/sql_connection.hpp"

#include <QHBoxLayout>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>

TablePage add_table_page(QTabWidget* tabs, const QString& title, QSqlTableModel* model) {
    TablePage p;
    p.page = new QWidget(tabs);
    auto* layout = new QVBoxLayout(p.page);
    p.view = new QTableView(p.page);
    show_table(p.view, model);
    layout->addWidget(p.view);
    p.buttons = new QHBoxLayout;
    layout->addLayout(p.buttons);
    tabs->addTab(p.page, title);
    return p;
}
