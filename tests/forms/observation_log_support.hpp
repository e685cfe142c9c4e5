#pragma once
// Small helpers shared by the observation log tests: direct reads and writes of the test
// database, a second connection holding the write lock, and the poppler tools that read a PDF.

#include "database/database.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QProcess>
#include <QString>
#include <QStringList>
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

} // namespace obslog_test
