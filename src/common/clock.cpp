#include "common/clock.hpp"

namespace {
QDateTime& fixed() {
    static QDateTime value;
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
