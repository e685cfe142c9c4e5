#pragma once
// The grid model of an equipment table, shared by "Equipo" and the database editor: a value the
// equipment's rules refuse is refused before it is written, with the reason.

class QObject;
class QSqlDatabase;
class QSqlTableModel;
class QString;

/// A model over one of the equipment tables (observations::equipment_tables()), set up as
/// make_table_model sets up every grid.
QSqlTableModel* make_equipment_model(QObject* parent, const QSqlDatabase& db, const QString& table);
