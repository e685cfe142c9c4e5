#pragma once
// Julian Dates and calendar time in UTC. No dynamical-time correction anywhere: a JD is a UTC
// instant. Representable instants are the years 1 to 9999.

#include "astro/constants.hpp"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace astro {

/// JD of 0001-01-01 00:00:00 UTC, the first representable instant.
inline constexpr double MIN_JD = 1721425.5;
/// JD of 10000-01-01 00:00:00 UTC, the first instant past the representable range.
inline constexpr double END_JD = 5373484.5;

/// Raised when an instant or a calendar date lies outside years 1 to 9999.
class TimeRangeError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

/// A calendar date and time with microseconds, optionally with an offset from UTC.
/// Without an offset the time is taken as UTC.
struct CalendarTime {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;
    std::optional<int> utc_offset_seconds; // east of UTC positive; none means UTC

    bool operator==(const CalendarTime&) const = default;
};

/// True when year, month, day, hour, minute, second and microsecond form a real date of years
/// 1 to 9999 (leap years by the Gregorian rule).
bool is_valid_calendar_time(const CalendarTime& t);

/// Converts a JD to UTC calendar time: 2000-01-01 12:00:00 plus (jd - 2451545.0) days, the
/// difference taken in double precision first and then rounded exactly to the nearest
/// microsecond, ties to the even microsecond. The result has offset 0.
/// Throws TimeRangeError for a JD that is not finite or falls outside years 1 to 9999.
CalendarTime jd_to_utc(double jd);

/// Converts calendar time (UTC when it has no offset) to a JD: the exact microseconds from
/// J2000.0, divided by 1e6 with one correct rounding, then 2451545.0 + seconds / 86400.0.
/// Throws TimeRangeError for an invalid date or one outside years 1 to 9999 (after the offset).
double utc_to_jd(const CalendarTime& t);

/// Formats as "%Y-%m-%d %H:%M:%S" (fractions of a second dropped).
std::string format_utc(const CalendarTime& t);
/// Formats as "%Y-%m-%d".
std::string format_date(const CalendarTime& t);

/// Parses exactly "%Y-%m-%d %H:%M:%S": a four-digit year, then month, day, hour, minute and
/// second of one or two digits, nothing before or after. Returns none for text that does not
/// match or names an impossible date.
std::optional<CalendarTime> parse_utc(const std::string& text);

/// True when jd lies in the representable range [MIN_JD, END_JD).
bool jd_in_range(double jd);

/// JD of the Unix epoch, 1970-01-01 00:00:00 UTC.
inline constexpr double UNIX_EPOCH_JD = 2440587.5;

/// Milliseconds since the Unix epoch of a JD, as QDateTime counts them:
/// llround((jd - UNIX_EPOCH_JD) * 86400000.0), to the nearest, halves away from zero.
std::int64_t unix_ms_of_jd(double jd);
/// Seconds since the Unix epoch of a JD, unrounded: (jd - UNIX_EPOCH_JD) * 86400.0.
double unix_seconds_of_jd(double jd);
/// The JD of a count of milliseconds since the Unix epoch: UNIX_EPOCH_JD + ms / 86400000.0.
double jd_of_unix_ms(std::int64_t ms);

} // namespace astro
