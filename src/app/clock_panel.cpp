#include "app/clock_panel.hpp"

#include "app/info_panel.hpp"
#include "astro/time.hpp"
#include "common/clock.hpp"
#include "common/date_field.hpp"
#include "common/simulation_clock.hpp"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace {

const char* const SPEED_TEXTS[] = {"Pausa",
                                   "1x (Tiempo real)",
                                   "60x (1 min/s)",
                                   "3600x (1 hora/s)",
                                   "86400x (1 día/s)",
                                   "2592000x (1 mes/s)"};

QDateTime to_qdatetime(const astro::CalendarTime& t) {
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second), Qt::UTC);
}

astro::CalendarTime to_calendar(const QDateTime& v) {
    const QDate d = v.date();
    const QTime t = v.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), 0, std::nullopt};
}

} // namespace

double ClockPanel::now_jd() {
    const QDateTime now = now_utc();
    astro::CalendarTime t = to_calendar(now);
    t.microsecond = now.time().msec() * 1000;
    return astro::utc_to_jd(t);
}

ClockPanel::ClockPanel(SimulationClock& clock, QWidget* parent) : QWidget(parent), clock_(clock) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    lbl_date = new QLabel(this);
    lbl_date->setObjectName(QStringLiteral("lbl_date"));
    box->addWidget(lbl_date);

    date_edit = new QDateTimeEdit(this);
    date_edit->setObjectName(QStringLiteral("date_edit"));
    date_edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    date_edit->setTimeSpec(Qt::UTC);
    // Every instant the clock can represent, and no other.
    date_edit->setDateTimeRange(QDateTime(QDate(1, 1, 1), QTime(0, 0, 0), Qt::UTC),
                                QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC));
    const QDateTime now = now_utc();
    date_edit->setDateTime(QDateTime(
        now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()), Qt::UTC));
    accept_typing_over_selection(date_edit);
    connect(date_edit, &QDateTimeEdit::dateTimeChanged, this, &ClockPanel::date_changed);
    box->addWidget(date_edit);

    auto* btn_now = new QPushButton(QStringLiteral("Hora Actual"), this);
    btn_now->setObjectName(QStringLiteral("btn_now"));
    connect(btn_now, &QPushButton::clicked, this, &ClockPanel::set_time_to_now);
    box->addWidget(btn_now);

    auto* speed_row = new QHBoxLayout();
    speed_row->addWidget(new QLabel(QStringLiteral("Velocidad:"), this));
    cb_speed = new QComboBox(this);
    cb_speed->setObjectName(QStringLiteral("cb_speed"));
    for (const char* text : SPEED_TEXTS) {
        cb_speed->addItem(QString::fromUtf8(text));
    }
    connect(cb_speed, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(std::size(SPEEDS))) {
            clock_.set_speed(SPEEDS[index]);
        }
    });
    speed_row->addWidget(cb_speed);
    box->addLayout(speed_row);

    btn_play_pause = new QPushButton(this);
    btn_play_pause->setObjectName(QStringLiteral("btn_play_pause"));
    connect(btn_play_pause, &QPushButton::clicked, &clock_, &SimulationClock::toggle);
    box->addWidget(btn_play_pause);

    connect(&clock_, &SimulationClock::speed_changed, this, &ClockPanel::show_speed);
    // Whatever moves the clock (a tick, the field, "Hora Actual", another window) moves the label.
    connect(&clock_, &SimulationClock::instant_changed, this, &ClockPanel::update_date_label);
    show_speed(clock_.speed());
    update_date_label();
}

void ClockPanel::update_date_label() {
    const double jd = clock_.instant_jd();
    astro::CalendarTime t;
    try {
        t = astro::jd_to_utc(jd);
    } catch (const astro::TimeRangeError&) {
        return; // the clock never leaves the range; nothing sensible to show otherwise
    }
    lbl_date->setText(QStringLiteral("JD: %1\nUTC: %2")
                          .arg(QString::fromStdString(info::fixed(jd, 6)),
                               QString::fromStdString(astro::format_utc(t))));
    // The field keeps what the user is typing: the instant came from it, a half-typed section (a
    // month "0") is not yet a date, or time runs under the cursor; it catches up when left.
    if (from_field_ || !date_edit->hasAcceptableInput() ||
        (clock_.running() && date_edit->hasFocus())) {
        return;
    }
    const QDateTime shown = to_qdatetime(t);
    if (date_edit->dateTime() != shown) {
        const QSignalBlocker block(date_edit);
        date_edit->setDateTime(shown);
    }
}

void ClockPanel::set_time_to_now() {
    clock_.set_instant(now_jd());
    update_date_label();
}

void ClockPanel::date_changed(const QDateTime& value) {
    const QScopedValueRollback<bool> from_field(from_field_, true);
    try {
        clock_.set_instant(astro::utc_to_jd(to_calendar(value)));
    } catch (const astro::TimeRangeError&) {
        // The field's range keeps it out of here; anything else is ignored.
    }
}

void ClockPanel::show_speed(double speed) {
    const auto* at = std::find(std::begin(SPEEDS), std::end(SPEEDS), speed);
    if (at != std::end(SPEEDS)) {
        const QSignalBlocker block(cb_speed);
        cb_speed->setCurrentIndex(static_cast<int>(at - std::begin(SPEEDS)));
    }
    btn_play_pause->setText(speed == 0 ? QStringLiteral("Reanudar") : QStringLiteral("Pausar"));
}
