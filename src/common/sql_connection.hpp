#pragma once
// Named Qt SQL connections to the database file, shared by the grids of the tool windows.

#include <QHash>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRelationalTableModel>
#include <QString>

#include <initializer_list>
#include <optional>

class QTableView;
class QWidget;

/// The connection registered under `name`, or a new one with the "QSQLITE" driver on `path` when
/// none is registered yet. A registered connection on another file is closed and moved to `path`
/// (the application root may change during a run). Every connection waits for another
/// connection's lock instead of failing at once. The connection is not opened here.
QSqlDatabase named_connection(const QString& name, const QString& path);

/// What a write refused by the database was meant to do, for the message that reports it.
enum class WriteKind { save, remove };

/// The sentence that tells the user a write was refused: a plain one when another program holds
/// the file's lock, otherwise a general one followed by the technical detail.
QString write_failure_text(const QSqlError& error, WriteKind kind);
/// The same sentence for a failure of the core's stores: `busy` when another connection held the
/// lock, `detail` the engine's message.
QString write_failure_text(bool busy, const QString& detail, WriteKind kind);

/// A table model that reads its whole table on every select, including the selects Qt runs itself
/// after a row is removed. A half-read table keeps its statement open, and with it a read lock on
/// the file that makes every other connection's commit wait and fail.
///
/// A column that states an instant another column states too (a UTC text "utc" or "<what>_utc"
/// beside its Julian Date "jd" or "<what>_jd") is edited with its partner: the other cell takes the
/// same instant, in one write.
///
/// Under an immediate edit strategy a change the database refuses is taken back from the grid
/// (Qt would keep showing it as if stored) and announced through `write_refused`.
///
/// A column given a relation shows the related row's name (a left join: a row whose key is empty
/// or points nowhere stays in the grid) and is edited by storing a key that exists in the related
/// table, or an empty one.
class WholeTableModel : public QSqlRelationalTableModel {
    Q_OBJECT
public:
    using QSqlRelationalTableModel::QSqlRelationalTableModel;
    bool select() override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    /// No cell is editable while the database is open read-only.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool submit() override;

    /// The value the database holds (or will hold) in a cell: the key itself in a column shown
    /// through a relation, where the grid shows the related name.
    QVariant stored_value(int row, int column) const;

signals:
    /// A write was refused and undone in the grid; `message` says so to the user.
    void write_refused(const QString& message);
    /// An edit was refused by edit_problem before anything was written; `message` says why.
    void edit_refused(const QString& message);
    /// The whole table has just been read again.
    void reloaded();

protected:
    /// Why `value` may not go into the cell at `index`, asked before anything is written; empty
    /// when it may. A refused edit leaves the cell as it was and is announced by `edit_refused`.
    virtual QString edit_problem(const QModelIndex& /*index*/, const QVariant& /*value*/) const {
        return {};
    }

private:
    /// The related name for `key` in a relation column: null for an empty key, none when no
    /// related row has that key.
    std::optional<QVariant> related_name(int column, const QVariant& key) const;
    /// setData for a cell of an instant pair: both cells, or neither.
    bool set_instant(const QModelIndex& index, int partner, const QVariant& value);

    bool in_write_ = false; // inside setData or removeRows, which report their own failures
    bool pairing_ = false;  // inside set_instant: each cell is set as it is
    // The names to show for keys picked in rows not stored yet (the key itself stays in Qt's
    // cache): Qt shows a new row's key as it was given until the row is written and read back.
    QHash<QPair<int, int>, QVariant> picked_;
};

/// A WholeTableModel over `table` on `db`: its key columns shown through their relations, its
/// columns titled in Spanish, selected, then given the edit strategy OnFieldChange. When `parent`
/// is a window, refused writes and edits are reported to the user in a box over it, once the edit
/// that caused them has ended.
QSqlTableModel* make_table_model(QObject* parent, const QSqlDatabase& db, const QString& table);

/// make_table_model for a model already built (a subclass with an edit_problem of its own): sets
/// its table, relations and titles, selects, sets the edit strategy and reports refused writes and
/// edits over its parent window.
QSqlTableModel* set_up_table_model(WholeTableModel* model, const QString& table);

/// What a control that would write says while the database is open read-only.
QString read_only_text();

/// While the database is open read-only (start-up's "Abrir en solo lectura"), disables every
/// control that would write to it and gives it read_only_text() as tooltip; otherwise does
/// nothing.
void disable_when_read_only(std::initializer_list<QWidget*> writers);

/// The widest a column grows to fit its contents, in pixels; a longer text is elided.
inline constexpr int MAX_COLUMN_WIDTH = 360;

/// Shows `model` in `view` as every grid over the database does: cells drawn and edited through
/// FloatDelegate, internal row numbers hidden, and columns fitted to their contents (at most
/// MAX_COLUMN_WIDTH) now and after every reload. While the database is open read-only the grid
/// opens no editor at all.
void show_table(QTableView* view, QSqlTableModel* model);

/// How a confirmation names one row of the model: its name ("«Venus»"), else its id ("id 7"),
/// else its position ("fila 3").
QString row_label(const QSqlTableModel& model, int row);

/// The whole table behind the model as CSV text of the common dialect: the table's column names,
/// then every row in the model's order, rows not fetched yet included, with the stored values
/// (keys, not the names a grid shows for them); reals in shortest round-trip form, integers in
/// decimal, texts as stored, NULL as an empty field.
QByteArray model_to_csv(QSqlTableModel& model);
