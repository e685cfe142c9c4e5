#include "common/sql_connection.hpp"

#include "astro/time.hpp"
#include "common/column_titles.hpp"
#include "common/date_text.hpp"
#include "common/db_error_text.hpp"
#include "common/float_delegate.hpp"
#include "common/prompts.hpp"
#include "database/database.hpp"
#include "database/file_check.hpp"
#include "io/csv.hpp"

#include <QHeaderView>
#include <QScopedValueRollback>
#include <QTableView>
#include <QWidget>

#include <QSqlDriver>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlRelation>
#include <QSqlTableModel>
#include <QVariant>

namespace {

// The column of a record that states the same instant as the column `name`, the one as UTC text
// and the other as a Julian Date: "utc" and "jd", or "<what>_utc" and "<what>_jd" (a session's
// date, a day's sunrise); -1 when the table has no such pair.
int instant_partner(const QSqlRecord& rec, const QString& name) {
    QString other;
    if (name == QLatin1String("utc")) {
        other = QStringLiteral("jd");
    } else if (name == QLatin1String("jd")) {
        other = QStringLiteral("utc");
    } else if (name.endsWith(QLatin1String("_utc"))) {
        other = name.chopped(4) + QStringLiteral("_jd");
    } else if (name.endsWith(QLatin1String("_jd"))) {
        other = name.chopped(3) + QStringLiteral("_utc");
    } else {
        return -1;
    }
    return rec.indexOf(other);
}

} // namespace

QSqlDatabase named_connection(const QString& name, const QString& path) {
    if (QSqlDatabase::contains(name)) {
        // Kept for the rest of the run, but moved to the current file when the application root
        // has changed since it was registered.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.databaseName() != path) {
            db.close();
            db.setDatabaseName(path);
        }
        return db;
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
    // SQLITE_BUSY and SQLITE_LOCKED, with or without their extended codes.
    bool number = false;
    const int code = error.nativeErrorCode().toInt(&number) & 0xff;
    return write_failure_text(number && (code == 5 || code == 6), error.text(), kind);
}

QString write_failure_text(bool busy, const QString& detail, WriteKind kind) {
    const QString verb =
        kind == WriteKind::save ? QStringLiteral("guardar") : QStringLiteral("borrar");
    if (busy) {
        return QStringLiteral("No se pudo %1: la base de datos está ocupada por otro programa. "
                              "Inténtelo de nuevo.")
            .arg(verb);
    }
    // The engine's own (English) message is not shown when a Spanish reason is known for it.
    const QString reason = db_error_text(detail);
    if (reason != detail) {
        return QStringLiteral("No se pudo %1: %2").arg(verb, reason);
    }
    return QStringLiteral("No se pudo %1: la base de datos rechazó el cambio.\n%2")
        .arg(verb, detail);
}

namespace {

void fetch_all(QSqlQueryModel& model) {
    while (model.canFetchMore()) {
        model.fetchMore();
    }
}

// `column` of the row of `table` whose `key_column` holds `key`; none when no row does.
std::optional<QVariant> look_up(const QSqlDatabase& db, const QString& table, const QString& column,
                                const QString& key_column, const QVariant& key) {
    QSqlDriver* driver = db.driver();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                  .arg(driver->escapeIdentifier(column, QSqlDriver::FieldName),
                       driver->escapeIdentifier(table, QSqlDriver::TableName),
                       driver->escapeIdentifier(key_column, QSqlDriver::FieldName)));
    q.addBindValue(key);
    if (!q.exec() || !q.next()) {
        return std::nullopt;
    }
    return q.value(0);
}

} // namespace

bool WholeTableModel::select() {
    // Qt reads a relation's table on first use and leaves it half read when long: read it whole
    // here, before the grid is drawn. Qt never reads it again, and nothing here needs it fresh
    // (keys are checked against the database and listed from it).
    for (int c = 0; c < record().count(); ++c) {
        if (relation(c).isValid()) {
            if (QSqlTableModel* related = relationModel(c)) {
                fetch_all(*related);
            }
        }
    }
    const bool ok = QSqlRelationalTableModel::select();
    fetch_all(*this);
    picked_.clear();
    emit reloaded();
    return ok;
}

std::optional<QVariant> WholeTableModel::related_name(int column, const QVariant& key) const {
    if (key.isNull() || !key.isValid()) {
        return QVariant();
    }
    const QSqlRelation rel = relation(column);
    return look_up(database(), rel.tableName(), rel.displayColumn(), rel.indexColumn(), key);
}

QVariant WholeTableModel::data(const QModelIndex& index, int role) const {
    if (role == Qt::DisplayRole && !picked_.isEmpty() && index.isValid() && isDirty(index)) {
        const auto it = picked_.constFind({index.row(), index.column()});
        if (it != picked_.constEnd()) {
            return *it;
        }
    }
    return QSqlRelationalTableModel::data(index, role);
}

QVariant WholeTableModel::stored_value(int row, int column) const {
    const QSqlRecord rec = record(row);
    if (!relation(column).isValid() || isDirty(index(row, column))) {
        return rec.value(column); // a change not stored yet holds the key itself
    }
    // The grid holds the related name: the key is read from the row itself.
    const QSqlIndex pk = primaryKey();
    if (pk.count() != 1) {
        return {};
    }
    const QVariant id = rec.value(pk.fieldName(0));
    if (id.isNull() || !id.isValid()) {
        return {};
    }
    const QString base = database().record(tableName()).fieldName(column);
    return look_up(database(), tableName(), base, pk.fieldName(0), id).value_or(QVariant());
}

Qt::ItemFlags WholeTableModel::flags(const QModelIndex& index) const {
    const Qt::ItemFlags f = QSqlRelationalTableModel::flags(index);
    return db::read_only() ? f & ~Qt::ItemIsEditable : f;
}

bool WholeTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role == Qt::EditRole && index.isValid() && !pairing_) {
        const QSqlRecord fields = record();
        const int partner = instant_partner(fields, fields.fieldName(index.column()));
        if (partner >= 0) {
            return set_instant(index, partner, value);
        }
    }
    if (role == Qt::EditRole && index.isValid()) {
        if (const QString problem = edit_problem(index, value); !problem.isEmpty()) {
            emit edit_refused(problem);
            return false;
        }
    }
    const QScopedValueRollback<bool> inside(in_write_, true);
    const bool key = role == Qt::EditRole && index.isValid() && relation(index.column()).isValid();
    QVariant name;
    if (key) {
        // Qt checks a key against the related rows it read at the last select; this one asks the
        // database, so that a row added since (a new session) can be picked.
        const auto found = related_name(index.column(), value);
        if (!found) {
            return false;
        }
        name = *found;
    }
    // Past the relational model's own check, which the lines above replace.
    if (QSqlTableModel::setData(index, value, role)) {
        if (key) {
            picked_.insert({index.row(), index.column()}, name);
        }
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

bool WholeTableModel::set_instant(const QModelIndex& index, int partner, const QVariant& value) {
    const QSqlRecord fields = record();
    const bool text_edited = fields.fieldName(index.column()).endsWith(QLatin1String("utc"));
    QVariant mine = value;
    QVariant other;
    if (value.isNull() || value.toString().trimmed().isEmpty()) {
        // Emptied: the instant is gone from both.
        other = text_edited ? QVariant(QMetaType::fromType<double>())
                            : QVariant(QMetaType::fromType<QString>());
    } else if (text_edited) {
        const auto typed = parse_typed_utc(value.toString());
        if (!typed) {
            emit edit_refused(date_refusal(headerData(index.column(), Qt::Horizontal).toString(),
                                           value.toString()));
            return false;
        }
        mine = typed->text;
        other = typed->jd;
    } else {
        bool number = false;
        const double jd = value.toDouble(&number);
        // The text states the instant to the nearest second: a Julian Date near 2.5 million
        // carries it only to some 40 microseconds, and a truncation would read 22:00:00 as
        // 21:59:59.
        const double rounded_jd = jd + 0.5 / 86400.0;
        if (!number || !astro::jd_in_range(jd) || !astro::jd_in_range(rounded_jd)) {
            emit edit_refused(
                QStringLiteral("%1: «%2» no es una fecha juliana de los años 1 a 9999.")
                    .arg(headerData(index.column(), Qt::Horizontal).toString(),
                         value.toString().trimmed()));
            return false;
        }
        other = QString::fromStdString(astro::format_utc(astro::jd_to_utc(rounded_jd)));
    }
    const QScopedValueRollback<bool> pairing(pairing_, true);
    const QModelIndex partner_index = this->index(index.row(), partner);
    if (editStrategy() == OnManualSubmit || isDirty()) {
        // A row not stored yet (or changes waiting for a submit): both cells change in the cache
        // and are written together with the rest.
        return setData(index, mine) && setData(partner_index, other);
    }
    // One write for both cells, so that the stored row never holds two instants.
    QSqlRecord both;
    both.append(fields.field(index.column()));
    both.append(fields.field(partner));
    both.setValue(0, mine);
    both.setValue(1, other);
    const QScopedValueRollback<bool> inside(in_write_, true);
    if (setRecord(index.row(), both)) {
        return true;
    }
    if (isDirty(index)) {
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
    const QSqlRecord columns = model->database().record(table);
    bool related = false;
    for (int c = 0; c < columns.count(); ++c) {
        if (const auto rel = column_relation(table, columns.fieldName(c))) {
            model->setRelation(c, QSqlRelation(rel->table, rel->key, rel->display));
            related = true;
        }
    }
    if (related) {
        // An inner join would hide the rows whose key is empty or points nowhere.
        model->setJoinMode(QSqlRelationalTableModel::LeftJoin);
    }
    model->select();
    for (int c = 0; c < columns.count(); ++c) {
        const QString title = column_title(table, columns.fieldName(c));
        model->setHeaderData(c, Qt::Horizontal, title.isEmpty() ? columns.fieldName(c) : title);
    }
    model->setEditStrategy(QSqlTableModel::OnFieldChange);
    if (auto* window = qobject_cast<QWidget*>(parent)) {
        // Queued: the box must not open while the cell's editor is still committing.
        QObject::connect(
            model, &WholeTableModel::write_refused, window,
            [window](const QString& message) {
                prompts().critical(window, QStringLiteral("Error BD"), message);
            },
            Qt::QueuedConnection);
        QObject::connect(
            model, &WholeTableModel::edit_refused, window,
            [window](const QString& message) {
                prompts().warning(window, QStringLiteral("Atención"), message);
            },
            Qt::QueuedConnection);
    }
    return model;
}

QString read_only_text() {
    return QStringLiteral("La base de datos está abierta en solo lectura: no se puede cambiar "
                          "nada.");
}

void disable_when_read_only(std::initializer_list<QWidget*> writers) {
    if (!db::read_only()) {
        return;
    }
    for (QWidget* w : writers) {
        w->setEnabled(false);
        w->setToolTip(read_only_text());
    }
}

void show_table(QTableView* view, QSqlTableModel* model) {
    view->setModel(model);
    view->setItemDelegate(new FloatDelegate(view));
    if (db::read_only()) {
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setToolTip(read_only_text());
    }
    const QSqlRecord columns = model->database().record(model->tableName());
    for (int c = 0; c < columns.count(); ++c) {
        view->setColumnHidden(c, column_is_internal_id(model->tableName(), columns.fieldName(c)));
    }
    auto fit = [view] {
        view->resizeColumnsToContents();
        // A long note would make its column wider than the window; it shows elided instead.
        for (int c = 0; c < view->horizontalHeader()->count(); ++c) {
            if (view->columnWidth(c) > MAX_COLUMN_WIDTH) {
                view->setColumnWidth(c, MAX_COLUMN_WIDTH);
            }
        }
    };
    fit();
    if (auto* whole = qobject_cast<WholeTableModel*>(model)) {
        QObject::connect(whole, &WholeTableModel::reloaded, view, fit);
    } else {
        QObject::connect(model, &QAbstractItemModel::modelReset, view, fit);
    }
}

QString row_label(const QSqlTableModel& model, int row) {
    const QSqlRecord rec = model.record(row);
    const QSqlRecord columns = model.database().record(model.tableName());
    auto own = [&](const char* name) {
        // Only the table's own column: a related name is not this row's.
        const int c = columns.indexOf(QLatin1String(name));
        return c < 0 ? QVariant() : rec.value(c);
    };
    for (const char* name : {"name", "object_name"}) {
        const QString text = own(name).toString().trimmed();
        if (!text.isEmpty()) {
            return QStringLiteral("«%1»").arg(text);
        }
    }
    const QVariant id = own("id");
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
    // The table's own names, not the grid's titles (the file is read back by programs), nor the
    // related columns a grid over a relation names its key columns after.
    const QSqlRecord own = model.database().record(model.tableName());
    for (int c = 0; c < cols; ++c) {
        const QString name = own.fieldName(c);
        fields.push_back((name.isEmpty() ? model.record().fieldName(c) : name).toStdString());
    }
    out += csv::format_record(fields);
    const auto* whole = qobject_cast<const WholeTableModel*>(&model);
    for (int r = 0; r < model.rowCount(); ++r) {
        fields.clear();
        const QSqlRecord rec = model.record(r);
        for (int c = 0; c < cols; ++c) {
            const bool key = whole != nullptr && whole->relation(c).isValid();
            fields.push_back(cell_text(key ? whole->stored_value(r, c) : rec.value(c)));
        }
        out += csv::format_record(fields);
    }
    return QByteArray::fromStdString(out);
}
