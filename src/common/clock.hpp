#pragma once
// "Now" for the whole program: the system clock, or a fixed instant set by a test.

#include <QDateTime>

/// The current instant in UTC (time spec UTC).
QDateTime now_utc();
/// The current instant in local time.
QDateTime now_local();
/// Fixes "now" at the given instant (converted as needed); an invalid value restores the clock.
void set_fixed_now(const QDateTime& instant);
