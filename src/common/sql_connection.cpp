#include "common/sql_connection.hpp"

#include "common/csv.hpp"
#include "common/prompts.hpp"
#include "database/database.hpp"
#include "database/file_check.hpp"

#include <QScopedValueRollback>
#include <QWidget>

#include <QSqlRecord>
#include <QSqlTableModel>
#include <QVariant>

QSqlDatabase named_connection(const QString& name, const QString& path) {
    if (QSqlDatabase::contains(name)) {
        return QSqlDatabase::database(name, false);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(db::BUSY_TIMEOUT_MS);
    if (db::read_only()) {
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    }
    db.setConnectOptions(options);
    db.setDatabaseName(path);
    return db;
}

QString write_failure_text(const QSqlError& error, WriteKind kind) {
    const QString verb =
        kind == WriteKind::save ? QStringLiteral("guardar") : QStringLiteral("borrar");
    // SQLITE_BUSY and SQLITE_LOCKED, with or without their extended codes.
    bool number = false;
    const int code = error.nativeErrorCode().toInt(&number) & 0xff;
    if (number && (code == 5 || code == 6)) {
        return QStringLiteral("No se pudo %1: la base de datos está ocupada por otro programa. "
                              "Inténtelo de nuevo.")
            .arg(verb);
    }
    return QStringLiteral("No se pudo %1: la base de datos rechazó el cambio.\n%2")
        .arg(verb, error.text());
}

bool WholeTableModel::select() {
    const bool ok = QSqlTableModel::select();
    while (canFetchMore()) {
        fetchMore();
    }
    return ok;
}

bool WholeTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const QScopedValueRollback<bool> inside(in_write_, true);
    if (QSqlTableModel::setData(index, value, role)) {
        return true;
    }
    // Refused by the database (not merely an invalid index): the change is still cached and
    // would stay on screen as if stored.
    if (role == Qt::EditRole && index.isValid() && editStrategy() != OnManualSubmit &&
        isDirty(index)) {
        const QSqlError error = lastError();
        revertRow(index.row());
        emit write_refused(write_failure_text(error, WriteKind::save));
    }
    return false;
}

bool WholeTableModel::removeRows(int row, int count, const QModelIndex& parent) {
    const QScopedValueRollback<bool> inside(in_write_, true);
    if (QSqlTableModel::removeRows(row, count, parent)) {
        return true;
    }
    if (editStrategy() != OnManualSubmit && isDirty()) {
        const QSqlError error = lastError();
        for (int r = row; r < row + count; ++r) {
            revertRow(r);
        }
        emit write_refused(write_failure_text(error, WriteKind::remove));
    }
    return false;
}

bool WholeTableModel::submit() {
    const bool ok = QSqlTableModel::submit();
    // A new row reaches the database here, when editing leaves it; a refused one stays in the
    // grid, marked as not stored, to be tried again. A row still blank ("No Fields to update")
    // was refused by no one: only an answer of the database itself is reported.
    if (!ok && !in_write_ && !lastError().nativeErrorCode().isEmpty()) {
        emit write_refused(write_failure_text(lastError(), WriteKind::save));
    }
    return ok;
}

QSqlTableModel* make_table_model(QObject* parent, const QSqlDatabase& db, const QString& table) {
    return set_up_table_model(new WholeTableModel(parent, db), table);
}

QSqlTableModel* set_up_table_model(WholeTableModel* model, const QString& table) {
    QObject* parent = model->parent();
    model->setTable(table);
    model->select();
    model->setEditStrategy(QSqlTableModel::OnFieldChange);
    if (auto* window = qobject_cast<QWidget*>(parent)) {
        // Queued: the box must not open while the cell's editor is still committing.
        QObject::connect(
            model, &WholeTableModel::write_refused, window,
            [window](const QString& message) {
                prompts().critical(window, QStringLiteral("Error BD"), message);
            },
            Qt::QueuedConnection);
    }
    return model;
}

QString row_label(const QSqlTableModel& model, int row) {
    const QSqlRecord rec = model.record(row);
    for (const char* name : {"name", "object_name"}) {
        const QString text = rec.value(QLatin1String(name)).toString().trimmed();
        if (!text.isEmpty()) {
            return QStringLiteral("«%1»").arg(text);
        }
    }
    const QVariant id = rec.value(QStringLiteral("id"));
    if (!id.isNull() && id.isValid()) {
        return QStringLiteral("id %1").arg(id.toLongLong());
    }
    return QStringLiteral("fila %1").arg(row + 1);
}

namespace {

std::string cell_text(const QVariant& v) {
    if (v.isNull() || !v.isValid()) {
        return {};
    }
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return csv::format_real(v.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return std::to_string(v.toLongLong());
    default:
        return v.toString().toStdString();
    }
}

} // namespace

QByteArray model_to_csv(QSqlTableModel& model) {
    while (model.canFetchMore()) {
        model.fetchMore();
    }
    std::string out;
    std::vector<std::string> fields;
    const int cols = model.columnCount();
    for (int c = 0; c < cols; ++c) {
        fields.push_back(model.headerData(c, Qt::Horizontal).toString().toStdString());
    }
    out += csv::format_record(fields);
    for (int r = 0; r < model.rowCount(); ++r) {
        fields.clear();
        const QSqlRecord rec = model.record(r);
        for (int c = 0; c < cols; ++c) {
            fields.push_back(cell_text(rec.value(c)));
        }
        out += csv::format_record(fields);
    }
    return QByteArray::fromStdString(out);
}
