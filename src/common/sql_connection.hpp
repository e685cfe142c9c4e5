#pragma once
// Named Qt SQL connections to the database file, shared by the grids of the tool windows.

#include <QSqlDatabase>
#include <QSqlTableModel>
#include <QString>

/// The connection registered under `name`, or a new one with the "QSQLITE" driver on `path` when
/// none is registered yet. Every connection waits for another connection's lock instead of
/// failing at once. The connection is not opened here.
QSqlDatabase named_connection(const QString& name, const QString& path);

/// A table model that reads its whole table on every select, including the selects Qt runs itself
/// after a row is removed. A half-read table keeps its statement open, and with it a read lock on
/// the file that makes every other connection's commit wait and fail.
class WholeTableModel : public QSqlTableModel {
public:
    using QSqlTableModel::QSqlTableModel;
    bool select() override;
};

/// A WholeTableModel over `table` on `db`: selected, then given the edit strategy OnFieldChange.
QSqlTableModel* make_table_model(QObject* parent, const QSqlDatabase& db, const QString& table);

/// The whole table behind the model as CSV text of the common dialect: the header texts, then
/// every row in the model's order, rows not fetched yet included; reals in shortest round-trip
/// form, integers in decimal, texts as stored, NULL as an empty field.
QByteArray model_to_csv(QSqlTableModel& model);
