#pragma once
// Julian Dates of calendar instants (UTC) for test tables.

#include "astro/time.hpp"

namespace testing_support {

inline double jd_of(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
    astro::CalendarTime t;
    t.year = y;
    t.month = m;
    t.day = d;
    t.hour = hh;
    t.minute = mm;
    t.second = ss;
    return astro::utc_to_jd(t);
}

} // namespace testing_support
