#include "common/clock.hpp"

#include <QElapsedTimer>

namespace {
QDateTime& fixed() {
    static QDateTime value;
    return value;
}

std::optional<std::int64_t>& fixed_steady() {
    static std::optional<std::int64_t> value;
    return value;
}
} // namespace

QDateTime now_utc() {
    return fixed().isValid() ? fixed().toUTC() : QDateTime::currentDateTimeUtc();
}

QDateTime now_local() {
    return fixed().isValid() ? fixed().toLocalTime() : QDateTime::currentDateTime();
}

void set_fixed_now(const QDateTime& instant) {
    fixed() = instant;
}

std::int64_t steady_now_ns() {
    if (fixed_steady()) {
        return *fixed_steady();
    }
    static const QElapsedTimer since_start = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return since_start.nsecsElapsed();
}

void set_fixed_steady_ns(std::optional<std::int64_t> ns) {
    fixed_steady() = ns;
}
