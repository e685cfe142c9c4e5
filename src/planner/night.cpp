#include "planner/night.hpp"

#include "io/number_text.hpp"
#include "io/place_bounds.hpp"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace planner {

std::optional<Zone> Zone::named(const std::string& id) {
    if (id.empty()) {
        return std::nullopt;
    }
    const QTimeZone tz(QByteArray::fromStdString(id));
    if (!tz.isValid()) {
        return std::nullopt;
    }
    Zone z;
    z.tz_ = tz;
    z.name_ = id;
    return z;
}

Zone Zone::of(const QTimeZone& zone) {
    Zone z;
    z.tz_ = zone.isValid() ? zone : QTimeZone::utc();
    z.name_ = z.tz_->id().toStdString();
    return z;
}

Zone Zone::fixed_hours(double hours) {
    if (!io::within(*io::place_bound("tz"), hours)) {
        throw std::invalid_argument("offset from UTC out of range: " + io::number_text(hours));
    }
    Zone z;
    z.hours_ = hours;
    const int minutes = static_cast<int>(std::lround(std::fabs(hours) * 60.0));
    char buf[32];
    std::snprintf(buf, sizeof buf, "UTC%c%02d:%02d", hours < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    z.name_ = buf;
    return z;
}

Zone Zone::of_site(const ObserverSite& site) {
    if (site.zone_id.empty()) {
        return fixed_hours(site.tz_hours);
    }
    auto zone = named(site.zone_id);
    if (!zone) {
        throw std::invalid_argument("unknown time zone: " + site.zone_id);
    }
    return *zone;
}

double Zone::offset_seconds(double jd) const {
    if (!tz_) {
        return hours_ * 3600.0;
    }
    return tz_->offsetFromUtc(
        QDateTime::fromMSecsSinceEpoch(astro::unix_ms_of_jd(jd), QTimeZone::utc()));
}

double Zone::jd_of_local(const astro::CalendarTime& date, int hour) const {
    if (!tz_) {
        astro::CalendarTime t = date;
        t.hour = hour;
        t.minute = 0;
        t.second = 0;
        return astro::utc_to_jd(t) - hours_ / 24.0;
    }
    const QDateTime local(QDate(date.year, date.month, date.day), QTime(hour, 0), *tz_);
    return astro::jd_of_unix_ms(local.toMSecsSinceEpoch());
}

std::string Zone::local_text(double jd) const {
    return astro::format_utc(astro::jd_to_utc(jd + offset_seconds(jd) / 86400.0));
}

events::TimeInterval night_window(const astro::CalendarTime& date, const Zone& zone) {
    // The next calendar day, read at noon so that no rounding crosses midnight.
    astro::CalendarTime noon = date;
    noon.hour = 12;
    noon.minute = 0;
    noon.second = 0;
    const astro::CalendarTime next = astro::jd_to_utc(astro::utc_to_jd(noon) + 1.0);
    return {zone.jd_of_local(date, 12), zone.jd_of_local(next, 12)};
}

double session_start_jd(const events::NightSummary& night) {
    if (night.astronomical_dusk_jd) {
        return *night.astronomical_dusk_jd;
    }
    if (night.sunset_jd) {
        return *night.sunset_jd;
    }
    return 0.5 * (night.from_jd + night.to_jd);
}

} // namespace planner
