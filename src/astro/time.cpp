#include "astro/time.hpp"

#include <charconv>
#include <cmath>
#include <regex>

namespace astro {
namespace {

__extension__ typedef __int128 i128; // exact products of 53-bit significands

constexpr std::int64_t US_PER_DAY = 86'400'000'000LL;
// Days from 0000-03-01 based civil epoch: days_from_civil(2000, 1, 1).
constexpr std::int64_t DAYS_1970_TO_2000 = 10957;

bool is_leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int days_in_month(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

// Howard Hinnant's days_from_civil: days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

// Microseconds from J2000.0 of the first representable instant and of the end of the range.
constexpr std::int64_t MIN_US = -(730119LL * US_PER_DAY + US_PER_DAY / 2);
constexpr std::int64_t END_US = 2921939LL * US_PER_DAY + US_PER_DAY / 2;

// Rounds n / 2^shift to the nearest integer, ties to even, for shift >= 0.
i128 shift_round_half_even(i128 n, int shift) {
    if (shift == 0) {
        return n;
    }
    const bool neg = n < 0;
    i128 a = neg ? -n : n;
    if (shift >= 126) {
        // |n| < 2^126 here, so the quotient is below one half: zero.
        return 0;
    }
    i128 q = a >> shift;
    const i128 rem = a - (q << shift);
    const i128 half = i128(1) << (shift - 1);
    if (rem > half || (rem == half && (q & 1))) {
        ++q;
    }
    return neg ? -q : q;
}

// The double nearest to num / den (den > 0): one correct rounding, ties to even.
double exact_quotient(std::int64_t num, std::int64_t den) {
    if (num == 0) {
        return 0.0;
    }
    const bool neg = num < 0;
    i128 a = neg ? -i128(num) : i128(num);
    // Scale the numerator until the integer quotient has at least 55 significant bits.
    int scale = 0;
    while (a / den < (i128(1) << 55)) {
        a <<= 1;
        ++scale;
    }
    const i128 q = a / den;
    const bool inexact = a % den != 0;
    int bits = 0;
    for (i128 t = q; t > 0; t >>= 1) {
        ++bits;
    }
    const int extra = bits - 53; // at least 3: the bits below the 53-bit significand
    i128 mant = q >> extra;
    const i128 rem = q - (mant << extra);
    const i128 half = i128(1) << (extra - 1);
    if (rem > half || (rem == half && (inexact || (mant & 1)))) {
        ++mant;
    }
    const double r = std::ldexp(static_cast<double>(mant), extra - scale);
    return neg ? -r : r;
}

} // namespace

bool jd_in_range(double jd) {
    return std::isfinite(jd) && jd >= MIN_JD && jd < END_JD;
}

bool is_valid_calendar_time(const CalendarTime& t) {
    return t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= days_in_month(t.year, t.month) && t.hour >= 0 && t.hour <= 23 &&
           t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59 &&
           t.microsecond >= 0 && t.microsecond <= 999'999;
}

CalendarTime jd_to_utc(double jd) {
    if (!std::isfinite(jd)) {
        throw TimeRangeError("Fecha fuera de rango: el día juliano no es un número finito");
    }
    const double diff_days = jd - J2000_JD; // subtraction first, in double precision
    if (std::fabs(diff_days) > 4.0e6) {
        throw TimeRangeError("Fecha fuera de rango: solo se admiten los años 1 a 9999");
    }
    // diff_days = mant * 2^exp exactly; its microseconds mant * 86400e6 * 2^exp are rounded
    // exactly here, since a rounded floating-point product can miss the right microsecond.
    int exp = 0;
    const double frac = std::frexp(diff_days, &exp);
    const auto mant = static_cast<std::int64_t>(std::ldexp(frac, 53));
    exp -= 53; // negative: |diff_days| < 2^22
    const std::int64_t us =
        diff_days == 0.0
            ? 0
            : static_cast<std::int64_t>(shift_round_half_even(i128(mant) * US_PER_DAY, -exp));
    if (us < MIN_US || us >= END_US) {
        throw TimeRangeError("Fecha fuera de rango: solo se admiten los años 1 a 9999");
    }
    // Split into days and time of day from 2000-01-01 00:00:00.
    const std::int64_t from_midnight = us + US_PER_DAY / 2;
    std::int64_t days = from_midnight / US_PER_DAY;
    std::int64_t rest = from_midnight % US_PER_DAY;
    if (rest < 0) {
        rest += US_PER_DAY;
        --days;
    }
    CalendarTime t;
    civil_from_days(days + DAYS_1970_TO_2000, t.year, t.month, t.day);
    t.hour = static_cast<int>(rest / 3'600'000'000LL);
    rest %= 3'600'000'000LL;
    t.minute = static_cast<int>(rest / 60'000'000LL);
    rest %= 60'000'000LL;
    t.second = static_cast<int>(rest / 1'000'000LL);
    t.microsecond = static_cast<int>(rest % 1'000'000LL);
    t.utc_offset_seconds = 0;
    return t;
}

double utc_to_jd(const CalendarTime& t) {
    if (!is_valid_calendar_time(t)) {
        throw TimeRangeError("Fecha no válida o fuera de los años 1 a 9999");
    }
    const std::int64_t days =
        days_from_civil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) -
        DAYS_1970_TO_2000;
    std::int64_t us = days * US_PER_DAY + t.hour * 3'600'000'000LL + t.minute * 60'000'000LL +
                      t.second * 1'000'000LL + t.microsecond - US_PER_DAY / 2;
    us -= static_cast<std::int64_t>(t.utc_offset_seconds.value_or(0)) * 1'000'000LL;
    if (us < MIN_US || us >= END_US) {
        throw TimeRangeError("Fecha fuera de rango: solo se admiten los años 1 a 9999");
    }
    const double seconds = exact_quotient(us, 1'000'000);
    return J2000_JD + seconds / 86400.0;
}

std::int64_t unix_ms_of_jd(double jd) {
    return static_cast<std::int64_t>(std::llround((jd - UNIX_EPOCH_JD) * 86400000.0));
}

double unix_seconds_of_jd(double jd) {
    return (jd - UNIX_EPOCH_JD) * 86400.0;
}

double jd_of_unix_ms(std::int64_t ms) {
    return UNIX_EPOCH_JD + static_cast<double>(ms) / 86400000.0;
}

namespace {

// Appends v with at least `width` digits, zero-padded; no locale takes part.
void append_padded(std::string& out, long long v, int width) {
    if (v < 0) {
        out += '-';
        v = -v;
    }
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    const auto n = static_cast<int>(res.ptr - buf);
    if (n < width) {
        out.append(static_cast<std::size_t>(width - n), '0');
    }
    out.append(buf, res.ptr);
}

} // namespace

std::string format_utc(const CalendarTime& t) {
    std::string out = format_date(t);
    out += ' ';
    append_padded(out, t.hour, 2);
    out += ':';
    append_padded(out, t.minute, 2);
    out += ':';
    append_padded(out, t.second, 2);
    return out;
}

std::string format_date(const CalendarTime& t) {
    std::string out;
    append_padded(out, t.year, 4);
    out += '-';
    append_padded(out, t.month, 2);
    out += '-';
    append_padded(out, t.day, 2);
    return out;
}

std::optional<CalendarTime> parse_utc(const std::string& text) {
    static const std::regex pattern(
        R"(([0-9]{4})-([0-9]{1,2})-([0-9]{1,2}) ([0-9]{1,2}):([0-9]{1,2}):([0-9]{1,2}))");
    std::smatch m;
    if (!std::regex_match(text, m, pattern)) {
        return std::nullopt;
    }
    CalendarTime t;
    t.year = std::stoi(m[1]);
    t.month = std::stoi(m[2]);
    t.day = std::stoi(m[3]);
    t.hour = std::stoi(m[4]);
    t.minute = std::stoi(m[5]);
    t.second = std::stoi(m[6]);
    if (!is_valid_calendar_time(t)) {
        return std::nullopt;
    }
    return t;
}

} // namespace astro
