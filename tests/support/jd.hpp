#pragma once
// Julian Dates of calendar instants (UTC) for test tables.

#include "astro/time.hpp"

#include <cmath>

namespace testing_support {

inline double jd_of(int y, int m, int d, int hh = 0, int mm = 0, double ss = 0.0) {
    astro::CalendarTime t;
    t.year = y;
    t.month = m;
    t.day = d;
    t.hour = hh;
    t.minute = mm;
    t.second = static_cast<int>(ss);
    t.microsecond = static_cast<int>(std::lround((ss - t.second) * 1e6));
    return astro::utc_to_jd(t);
}

} // namespace testing_support
