#pragma once
// "Now" for the whole program: the system clock, or a fixed instant set by a test; and a
// monotonic clock for measuring the real time between two ticks, which a test can also drive.

#include <QDateTime>

#include <cstdint>
#include <optional>

/// The current instant in UTC (time spec UTC).
QDateTime now_utc();
/// The current instant in local time.
QDateTime now_local();
/// Fixes "now" at the given instant (converted as needed); an invalid value restores the clock.
void set_fixed_now(const QDateTime& instant);

/// Nanoseconds of a monotonic clock since an arbitrary start; never goes backwards.
std::int64_t steady_now_ns();
/// Makes steady_now_ns return this value until set again; no value restores the real clock.
void set_fixed_steady_ns(std::optional<std::int64_t> ns);
