#pragma once
// Small helpers shared by the observation log tests: direct reads and writes of the test
// database, a second connection holding the write lock, the poppler tools that read a PDF, and
// the widgets of the observation log's windows found by their names.

#include "database/database.hpp"
#include "support/require.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlTableModel>
#include <QString>
#include <QStringList>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QWizardPage>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace obslog_test {

/// The first column of the first row of a query, as an integer (0 when NULL or no row).
inline long long scalar(const std::string& db_path, const char* sql) {
    SQLite::Database conn = db::open_database(db_path, SQLite::OPEN_READONLY);
    SQLite::Statement q(conn, sql);
    return q.executeStep() ? q.getColumn(0).getInt64() : 0;
}

/// Runs statements that change the database, in one transaction.
inline void exec(const std::string& db_path, const char* sql) {
    SQLite::Database conn = db::open_database(db_path);
    SQLite::Transaction tx(conn);
    conn.exec(sql);
    tx.commit();
}

/// Stores a session and returns its id.
inline long long add_session(const std::string& db_path, const std::string& name,
                             const std::string& date_utc = "2025-03-07 21:30:00",
                             const std::string& notes = "") {
    SQLite::Database conn = db::open_database(db_path);
    SQLite::Statement q(conn, "INSERT INTO obs_sessions(name, date_utc, notes) VALUES(?, ?, ?)");
    q.bind(1, name);
    q.bind(2, date_utc);
    q.bind(3, notes);
    q.exec();
    return conn.getLastInsertRowid();
}

/// Another window's connection in the middle of a write: holds the write lock while it lives.
class WriteLock {
public:
    explicit WriteLock(const std::string& db_path)
        : conn_(db::open_database(db_path)), tx_(std::make_unique<SQLite::Transaction>(
                                                 conn_, SQLite::TransactionBehavior::IMMEDIATE)) {}

private:
    SQLite::Database conn_;
    std::unique_ptr<SQLite::Transaction> tx_;
};

/// Runs a poppler tool and returns its standard output; fails the test when it cannot run.
inline QString run_tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString()
                      << " failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

/// The number of pages of a PDF file.
inline int pdf_pages(const QString& pdf) {
    for (const QString& line : run_tool("pdfinfo", {pdf}).split('\n')) {
        if (line.startsWith("Pages:")) {
            return line.mid(6).trimmed().toInt();
        }
    }
    return -1;
}

/// The text of a PDF file, in reading order.
inline QString pdf_text(const QString& pdf) {
    return run_tool("pdftotext", {"-layout", pdf, "-"});
}

/// The new session wizard's pages and fields.
struct WizardWidgets {
    explicit WizardWidgets(QObject& wizard)
        : page1(require<QWizardPage>(wizard, "page1")),
          page2(require<QWizardPage>(wizard, "page2")),
          txt_name(require<QLineEdit>(wizard, "txt_name")),
          cb_loc(require<QComboBox>(wizard, "cb_loc")),
          txt_date(require<QLineEdit>(wizard, "txt_date")),
          txt_notes(require<QTextEdit>(wizard, "txt_notes")),
          txt_obj(require<QLineEdit>(wizard, "txt_obj")),
          cb_cat(require<QComboBox>(wizard, "cb_cat")),
          txt_desc(require<QTextEdit>(wizard, "txt_desc")) {}
    bool found() const {
        return page1 && page2 && txt_name && cb_loc && txt_date && txt_notes && txt_obj && cb_cat &&
               txt_desc;
    }
    QWizardPage* page1;
    QWizardPage* page2;
    QLineEdit* txt_name;
    QComboBox* cb_loc;
    QLineEdit* txt_date;
    QTextEdit* txt_notes;
    QLineEdit* txt_obj;
    QComboBox* cb_cat;
    QTextEdit* txt_desc;
};

/// The active session form's fields and buttons.
struct ActiveFormWidgets {
    explicit ActiveFormWidgets(QObject& form)
        : cb_sessions(require<QComboBox>(form, "cb_sessions")),
          txt_name(require<QLineEdit>(form, "txt_name")),
          txt_date(require<QLineEdit>(form, "txt_date")),
          txt_notes(require<QTextEdit>(form, "txt_notes")),
          txt_obj_name(require<QLineEdit>(form, "txt_obj_name")),
          cb_cat(require<QComboBox>(form, "cb_cat")),
          txt_obs_time(require<QLineEdit>(form, "txt_obs_time")),
          lbl_img_path(require<QLabel>(form, "lbl_img_path")),
          txt_obs_desc(require<QTextEdit>(form, "txt_obs_desc")),
          btn_save_session(require<QPushButton>(form, "btn_save_session")),
          btn_attach(require<QPushButton>(form, "btn_attach")),
          btn_add_observation(require<QPushButton>(form, "btn_add_observation")) {}
    bool found() const {
        return cb_sessions && txt_name && txt_date && txt_notes && txt_obj_name && cb_cat &&
               txt_obs_time && lbl_img_path && txt_obs_desc && btn_save_session && btn_attach &&
               btn_add_observation;
    }
    QComboBox* cb_sessions;
    QLineEdit* txt_name;
    QLineEdit* txt_date;
    QTextEdit* txt_notes;
    QLineEdit* txt_obj_name;
    QComboBox* cb_cat;
    QLineEdit* txt_obs_time;
    QLabel* lbl_img_path;
    QTextEdit* txt_obs_desc;
    QPushButton* btn_save_session;
    QPushButton* btn_attach;
    QPushButton* btn_add_observation;
};

/// The number of the diary's tabs.
inline int diary_tab_count(QObject& diary) {
    return require<QTabWidget>(diary, "tabs")->count();
}

/// The diary's grid on tab `tab` ("Sesiones" is 0), reached as the user reaches it: through the
/// tab. A tab that is missing or holds no grid fails the test.
inline QTableView* diary_view(QObject& diary, int tab,
                              std::source_location where = std::source_location::current()) {
    QWidget* page = require<QTabWidget>(diary, "tabs", where)->widget(tab);
    return require_found(page != nullptr ? page->findChild<QTableView*>() : nullptr,
                         "a grid on the diary's tab " + std::to_string(tab), where);
}

/// The model behind diary_view; a grid without a table model fails the test.
inline QSqlTableModel* diary_model(QObject& diary, int tab,
                                   std::source_location where = std::source_location::current()) {
    return require_found(qobject_cast<QSqlTableModel*>(diary_view(diary, tab, where)->model()),
                         "a table model behind the diary's tab " + std::to_string(tab), where);
}

} // namespace obslog_test
