#pragma once
// Import of asteroid and comet orbits from the JPL Small-Body Database into the catalogue.

#include "common/http_get.hpp"

#include <QDialog>
#include <QList>
#include <QPair>

class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QWidget;

namespace sbdb {
struct ObjectElements;
}

class JPLImportForm : public QDialog {
    Q_OBJECT
public:
    explicit JPLImportForm(QWidget* parent = nullptr);

    /// Request time-outs, in milliseconds: one object, and the list of numbered asteroids.
    static constexpr int OBJECT_TIMEOUT_MS = 10000;
    static constexpr int LIST_TIMEOUT_MS = 60000;
    /// The most list records asked for.
    static constexpr int LIST_LIMIT = 2000;
    /// The time-outs in force (a setting kept for tests that must not wait the full time).
    int object_timeout_ms = OBJECT_TIMEOUT_MS;
    int list_timeout_ms = LIST_TIMEOUT_MS;

    /// Appends one line to the log of a tab, as plain text with control characters escaped.
    void log(const QString& text);
    void log_bulk_line(const QString& text);
    void search_jpl();
    void search_jpl_bulk();
    void import_selected_bulk();
    /// Writes one object into `catalog` through "jpl_conn": updates the row of the same body (the
    /// same full name, else the same number or provisional designation), else adds one. Elements
    /// outside the physical bounds of an orbit are refused. Returns false when refused or when the
    /// database refused; in single mode that is logged, with the row written when it succeeds.
    bool save_to_db(const sbdb::ObjectElements& el, bool bulk = false);

    /// True while a request is under way (the action buttons are disabled meanwhile).
    bool busy() const { return busy_; }

    void done(int result) override;

private:
    void init_ui();
    void init_single_tab();
    void init_bulk_tab();
    void set_busy(bool busy);
    HttpAnswer get(const QString& path, const QList<QPair<QString, QString>>& params,
                   int timeout_ms);

    QTabWidget* tabs = nullptr;
    QWidget* tab_single = nullptr;
    QWidget* tab_bulk = nullptr;
    QLineEdit* txt_search = nullptr;
    QTextEdit* log_area = nullptr;
    QLineEdit* txt_bulk_search = nullptr;
    QListWidget* list_bulk = nullptr;
    QTextEdit* log_bulk = nullptr;
    QPushButton* btn_search = nullptr;
    QPushButton* btn_bulk_search = nullptr;
    QPushButton* btn_select_all = nullptr;
    QPushButton* btn_import_bulk = nullptr;
    QPushButton* btn_close = nullptr;

    HttpClient http_;
    bool busy_ = false;
    bool closing_ = false;
    QString last_db_error_;
    /// After save_to_db: which row was written (" (añadido, id 7)"), or why the orbit was refused.
    QString last_save_;
};
