#pragma once
// A window's first read of the database while another program may hold it: each try waits only
// briefly for the lock, a timer tries again, and the window says so in a status line instead of
// freezing; after the last try the line says the database is in use, with a "Reintentar".

#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

/// Runs one read of the database again and again while the database is busy.
class DatabaseWait : public QObject {
    Q_OBJECT
public:
    enum class State {
        Done,    ///< the read succeeded
        Waiting, ///< another program holds the database: tried again every INTERVAL_MS
        Failed   ///< gave up (or another error); message() says why
    };
    /// Tries while another program holds the database, each waiting at most TRY_TIMEOUT_MS for
    /// the lock, so a window never stalls for long: about ten seconds in all.
    static constexpr int TRIES = 20;
    static constexpr int INTERVAL_MS = 500;
    static constexpr int TRY_TIMEOUT_MS = 100;

    /// `read` does one try, waiting at most the given milliseconds for a lock; it throws on
    /// failure (db::is_busy tells a held lock from other errors). `what` names what is read, as
    /// the messages say it: "las estrellas", "las tablas". A failure that ends the tries is printed
    /// after `log_label` ("Failed to load stars: <message>").
    DatabaseWait(QObject* parent, std::function<void(int)> read, QString what,
                 const char* log_label);

    /// One try now; while the database is busy the timer goes on trying, up to TRIES in all.
    void try_read();
    /// Starts the tries anew (the window's "Reintentar").
    void retry();

    State state() const { return state_; }
    /// What the window says while the read has not succeeded (Spanish); empty once done.
    QString message() const { return message_; }

signals:
    /// The state or its message has changed.
    void changed();
    /// A try has just succeeded after none had (the first success, or the first after a failure).
    void done();

private:
    std::function<void(int)> read_;
    QString what_;
    const char* log_label_;
    QTimer* timer_ = nullptr;
    int tries_ = 0;
    State state_ = State::Waiting;
    QString message_;
};

/// The status line that shows a DatabaseWait: its message and, once it has given up, a
/// "Reintentar" button; hidden while the read has succeeded.
class DatabaseWaitBar : public QWidget {
    Q_OBJECT
public:
    /// Its label is named "lbl_db_status", its button "btn_retry".
    explicit DatabaseWaitBar(DatabaseWait* wait, QWidget* parent = nullptr);

private:
    void show_state();

    DatabaseWait* wait_;
    QLabel* label_ = nullptr;
    QPushButton* retry_ = nullptr;
};

/// A window whose contents are built once the database at db_path answers: its status line goes
/// at the top of `layout`, `build` runs at the first successful read of the schema (once, however
/// often a retry succeeds later) and the first try is made now. Returns the wait, whose state
/// tells a failure that is not a lock.
DatabaseWait* build_when_database_answers(QWidget* window, QVBoxLayout* layout,
                                          const std::string& db_path, const QString& what,
                                          const char* log_label, std::function<void()> build);
