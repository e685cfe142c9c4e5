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
#include <utility>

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

/// The UTC text and the Julian Date stored in one row.
inline std::pair<std::string, std::optional<double>>
stored_instant(const std::string& db_path, const std::string& table, const std::string& utc,
               const std::string& jd, long long id) {
    SQLite::Database conn = db::open_database(db_path, SQLite::OPEN_READONLY);
    SQLite::Statement q(conn,
                        "SELECT quote(" + utc + "), " + jd + " FROM " + table + " WHERE id=?");
    q.bind(1, static_cast<int64_t>(id));
    if (!q.executeStep()) {
        ADD_FAILURE() << "no row " << id << " in " << table;
        return {};
    }
    std::optional<double> day;
    if (!q.getColumn(1).isNull()) {
        day = q.getColumn(1).getDouble();
    }
    return {q.getColumn(0).getString(), day};
}

/// Edits, in the grid, the UTC cell then the Julian Date cell of one instant stated twice in row
/// `id` (its table watched by count_updates), and checks that each edit writes both cells in one
/// update and that the grid shows what is stored. Reference instants: 2025-03-07 22:00:00 UTC is
/// JD 2460742.41666666667 and JD 2461027.5 is 2025-12-18 00:00:00 UTC (J2000.0 = JD 2451545.0 =
/// 2000-01-01 12:00:00, days of 86400 s).
inline void check_instant_pair(QTableView& view, const std::string& db_path,
                               const std::string& table, const char* utc, const char* jd,
                               long long id) {
    auto* model = qobject_cast<QSqlTableModel*>(view.model());
    ASSERT_NE(model, nullptr);
    int row = -1;
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->index(r, model->fieldIndex("id")).data().toLongLong() == id) {
            row = r;
        }
    }
    ASSERT_GE(row, 0);
    const auto cell = [&](const char* column) {
        return model->index(row, model->fieldIndex(column));
    };
    struct Case {
        const char* column; // the one typed into
        const char* typed;
        const char* want_utc; // quoted as SQLite quotes it
        std::optional<double> want_jd;
        double tolerance;
    } cases[] = {
        {utc, "2025-3-7 22:00:00", "'2025-03-07 22:00:00'", 2460742.41666666667, 1e-9},
        {jd, "2461027.5", "'2025-12-18 00:00:00'", 2461027.5, 0.0},
        // Every digit of the typed date stays; the text states it to the nearest second (0.35 s
        // and 0.86 s past midnight).
        {jd, "2461027.500004", "'2025-12-18 00:00:00'", 2461027.500004, 0.0},
        {jd, "2461027.50001", "'2025-12-18 00:00:01'", 2461027.50001, 0.0},
        {utc, "", "NULL", std::nullopt, 0.0},
        {jd, "2460742,41666666667", "'2025-03-07 22:00:00'", 2460742.41666666667, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " <- " + c.typed);
        const long long before = updates(db_path);
        auto* editor = qobject_cast<QLineEdit*>(open_editor(view, cell(c.column)));
        ASSERT_NE(editor, nullptr);
        type_and_enter(*editor, QString::fromUtf8(c.typed));
        const auto [text, day] = stored_instant(db_path, table, utc, jd, id);
        EXPECT_EQ(text, c.want_utc);
        ASSERT_EQ(day.has_value(), c.want_jd.has_value());
        if (day) {
            EXPECT_NEAR(*day, *c.want_jd, c.tolerance);
            EXPECT_EQ(cell(jd).data(Qt::EditRole).toDouble(), *day);
        } else {
            EXPECT_TRUE(cell(jd).data(Qt::EditRole).isNull());
        }
        EXPECT_EQ(cell(utc).data(Qt::EditRole).toString().toStdString(),
                  text == "NULL" ? "" : text.substr(1, text.size() - 2));
        EXPECT_EQ(updates(db_path) - before, 1) << "both cells in one write";
    }
    // A Julian Date outside the calendar's years has no text: refused, both cells as they were.
    const auto kept = stored_instant(db_path, table, utc, jd, id);
    const long long before = updates(db_path);
    auto* editor = qobject_cast<QLineEdit*>(open_editor(view, cell(jd)));
    ASSERT_NE(editor, nullptr);
    type_and_enter(*editor, QStringLiteral("1.5e-7"));
    if (view.indexWidget(cell(jd)) != nullptr) {
        QTest::keyClick(view.indexWidget(cell(jd)), Qt::Key_Escape);
        QApplication::processEvents();
    }
    EXPECT_EQ(stored_instant(db_path, table, utc, jd, id), kept);
    EXPECT_EQ(updates(db_path), before);
}

} // namespace grid_test
