#pragma once
// Spanish column titles of the grids. The database keeps its own column names (the CSV exports
// and the schema use them); only what the grids show is translated.

#include <QString>

#include <optional>

/// The title shown for `column` of `table`, or an empty string when the column has none (the grid
/// then shows the column's own name).
QString column_title(const QString& table, const QString& column);

/// True when the column holds an internal row number that means nothing to a reader (the
/// primary key `id` of the diary's and the events' tables); the grids hide it.
bool column_is_internal_id(const QString& table, const QString& column);

/// Where a foreign key column points: the grid shows `display` of the row of `table` whose `key`
/// equals the cell's value, and stores that key when the user picks a row.
struct ColumnRelation {
    QString table;
    QString key;
    QString display;
};

/// The relation of `column` of `table`, when the column holds another table's row number.
std::optional<ColumnRelation> column_relation(const QString& table, const QString& column);
