#pragma once
// Editing grid cells as a user does: open the cell's editor in the view, type, press Enter; and
// the table of real-number edits that every grid over the database must pass.

#include "common/float_delegate.hpp"
#include "database/database.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QApplication>
#include <QLineEdit>
#include <QSqlTableModel>
#include <QTableView>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace grid_test {

/// Opens the editor of a cell as a double click would; null when none opened.
inline QWidget* open_editor(QTableView& view, const QModelIndex& index) {
    view.setCurrentIndex(index);
    view.edit(index);
    QApplication::processEvents();
    return view.indexWidget(index);
}

/// Runs what the last action queued, and what that queued in turn (a commit, then its report).
inline void settle() {
    QApplication::processEvents();
    QApplication::processEvents();
}

/// Replaces the editor's text and presses Enter; the commit and any report have run on return.
inline void type_and_enter(QLineEdit& editor, const QString& text) {
    editor.selectAll();
    editor.insert(text);
    QTest::keyClick(&editor, Qt::Key_Return);
    settle();
}

/// Counts the updates made to `table` from now on, by any connection.
inline void count_updates(const std::string& db_path, const std::string& table) {
    SQLite::Database conn = db::open_database(db_path);
    conn.exec("CREATE TABLE IF NOT EXISTS grid_writes(n INTEGER)");
    conn.exec("CREATE TRIGGER count_" + table + " AFTER UPDATE ON " + table +
              " BEGIN INSERT INTO grid_writes VALUES(1); END");
}

inline long long updates(const std::string& db_path) {
    SQLite::Database conn = db::open_database(db_path, SQLite::OPEN_READONLY);
    return conn.execAndGet("SELECT COUNT(*) FROM grid_writes").getInt64();
}

/// The stored value of one cell: its SQLite type and, for a number, its value.
struct Stored {
    std::string type;
    double value = 0.0;
};

inline Stored stored(const std::string& db_path, const std::string& table,
                     const std::string& column, long long id) {
    SQLite::Database conn = db::open_database(db_path, SQLite::OPEN_READONLY);
    SQLite::Statement q(conn, "SELECT typeof(" + column + "), " + column + " FROM " + table +
                                  " WHERE id=?");
    q.bind(1, static_cast<int64_t>(id));
    if (!q.executeStep()) {
        ADD_FAILURE() << "no row " << id << " in " << table;
        return {};
    }
    return {q.getColumn(0).getString(), q.getColumn(1).getDouble()};
}

/// The edits every real cell of every grid must take, in order, on the cell of row `id` (whose
/// table must be watched by count_updates): the grid shows what the database holds after each.
inline void check_real_cell_edits(QTableView& view, const QModelIndex& cell,
                                  const std::string& db_path, const std::string& table,
                                  const std::string& column, long long id) {
    const double start = stored(db_path, table, column, id).value;
    struct Case {
        const char* what;
        std::optional<QString> typed; // none: Enter on the untouched text
        std::optional<double> want;   // none: the cell keeps its previous value
        long long writes;
    } cases[] = {
        {"Enter without typing", std::nullopt, start, 0},
        {"a precise value", "0.0067725", 0.0067725, 1},
        {"a decimal comma, blanks around", " 2461043,88543089 ", 2461043.88543089, 1},
        {"the same number written again", "2461043.885430890", 2461043.88543089, 0},
        {"an exponent", "1,5e-7", 1.5e-7, 1},
        {"letters", "cero coma uno", std::nullopt, 0},
    };
    double previous = start;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const long long writes_before = updates(db_path);
        auto* editor = qobject_cast<QLineEdit*>(open_editor(view, cell));
        ASSERT_NE(editor, nullptr) << "a real cell edits as text";
        // Every digit of the stored value, never a rounded one.
        EXPECT_EQ(editor->text(), round_trip_text(previous));
        if (c.typed) {
            type_and_enter(*editor, *c.typed);
        } else {
            QTest::keyClick(editor, Qt::Key_Return);
            QApplication::processEvents();
        }
        if (!c.want) {
            // Refused in place: the editor stays open with a short message, the value stays.
            EXPECT_EQ(view.indexWidget(cell), editor);
            EXPECT_EQ(QToolTip::text(), not_a_number_message(*c.typed));
            QTest::keyClick(editor, Qt::Key_Escape);
            QApplication::processEvents();
        }
        EXPECT_EQ(view.indexWidget(cell), nullptr) << "the editor closed";
        const double want = c.want.value_or(previous);
        const Stored now = stored(db_path, table, column, id);
        EXPECT_EQ(now.type, "real");
        EXPECT_EQ(now.value, want);
        EXPECT_EQ(updates(db_path) - writes_before, c.writes);
        EXPECT_EQ(cell.data(Qt::EditRole).toDouble(), want);
        EXPECT_EQ(cell.data(Qt::DisplayRole).typeId(), QMetaType::Double);
        previous = want;
    }
}

} // namespace grid_test
