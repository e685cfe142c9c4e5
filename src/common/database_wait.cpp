#include "common/database_wait.hpp"

#include "common/db_error_text.hpp"
#include "database/database.hpp"
#include "io/console.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

DatabaseWait::DatabaseWait(QObject* parent, std::function<void(int)> read, QString what,
                           const char* log_label)
    : QObject(parent), read_(std::move(read)), what_(std::move(what)), log_label_(log_label) {
    timer_ = new QTimer(this);
    timer_->setInterval(INTERVAL_MS);
    connect(timer_, &QTimer::timeout, this, &DatabaseWait::try_read);
}

void DatabaseWait::try_read() {
    const State before = state_;
    const QString before_message = message_;
    try {
        read_(TRY_TIMEOUT_MS);
        state_ = State::Done;
        message_.clear();
    } catch (const std::exception& e) {
        if (db::is_busy(e) && ++tries_ < TRIES) {
            state_ = State::Waiting;
            message_ = QStringLiteral("Esperando a la base de datos… Otro programa la está "
                                      "usando; %1 aparecerán en cuanto la deje.")
                           .arg(what_);
        } else {
            console::report(log_label_, e);
            state_ = State::Failed;
            message_ = db::is_busy(e)
                           ? QStringLiteral("No se pudieron leer %1: la base de datos está en uso "
                                            "por otro programa. Ciérrelo o espere a que termine "
                                            "y pulse «Reintentar».")
                                 .arg(what_)
                           : QStringLiteral("No se pudieron leer %1: ").arg(what_) +
                                 db_error_text(QString::fromUtf8(e.what()));
        }
    }
    if (state_ == State::Waiting) {
        if (!timer_->isActive()) {
            timer_->start();
        }
    } else {
        timer_->stop();
        tries_ = 0;
    }
    if (state_ != before || message_ != before_message) {
        emit changed();
    }
    if (state_ == State::Done && before != State::Done) {
        emit done();
    }
}

void DatabaseWait::retry() {
    tries_ = 0;
    try_read();
}

DatabaseWaitBar::DatabaseWaitBar(DatabaseWait* wait, QWidget* parent)
    : QWidget(parent), wait_(wait) {
    // One line at the top of its window, however empty the window still is below it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("lbl_db_status"));
    label_->setWordWrap(true);
    label_->setStyleSheet(
        QStringLiteral("font-weight: bold; background-color: #FFF3CD; color: #664D03; "
                       "padding: 4px;"));
    row->addWidget(label_, 1);
    retry_ = new QPushButton(QStringLiteral("Reintentar"), this);
    retry_->setObjectName(QStringLiteral("btn_retry"));
    row->addWidget(retry_);
    connect(retry_, &QPushButton::clicked, wait_, &DatabaseWait::retry);
    connect(wait_, &DatabaseWait::changed, this, &DatabaseWaitBar::show_state);
    show_state();
}

void DatabaseWaitBar::show_state() {
    label_->setText(wait_->message());
    setVisible(wait_->state() != DatabaseWait::State::Done);
    retry_->setVisible(wait_->state() == DatabaseWait::State::Failed);
}

DatabaseWait* build_when_database_answers(QWidget* window, QVBoxLayout* layout,
                                          const std::string& db_path, const QString& what,
                                          const char* log_label, std::function<void()> build) {
    auto* wait = new DatabaseWait(
        window, [db_path](int timeout_ms) { db::read_schema(db_path, timeout_ms); }, what,
        log_label);
    layout->addWidget(new DatabaseWaitBar(wait, window), 0, Qt::AlignTop);
    QObject::connect(wait, &DatabaseWait::done, window,
                     [build = std::move(build), built = false]() mutable {
                         if (!built) {
                             built = true;
                             build();
                         }
                     });
    wait->try_read();
    return wait;
}
