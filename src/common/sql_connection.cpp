#include "common/sql_connection.hpp"

#include "common/csv.hpp"
#include "database/database.hpp"
#include "database/file_check.hpp"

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

bool WholeTableModel::select() {
    const bool ok = QSqlTableModel::select();
    while (canFetchMore()) {
        fetchMore();
    }
    return ok;
}

QSqlTableModel* make_table_model(QObject* parent, const QSqlDatabase& db, const QString& table) {
    auto* model = new WholeTableModel(parent, db);
    model->setTable(table);
    model->select();
    model->setEditStrategy(QSqlTableModel::OnFieldChange);
    return model;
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
