/*
 * Parses and suggests the time zones local times are told in, and derives the noon-to-noon night
 * of a date and its dark part. A Zone holds either a system QTimeZone, whose offset can change
 * with daylight saving, or, when tz_ is empty, a constant offset in hours_, and name_ is always
 * set. Zone::named accepts a fixed-offset form first and otherwise only an exact entry of the
 * system's sorted name list. night_window, night_date_at and local_text all go through jd_of_local
 * or offset_seconds, so both kinds of zone give the same noon-to-noon nights.
 */
#include "planner/night.hpp"

#include "io/name_text.hpp"
#include "io/number_text.hpp"
#include "io/place_bounds.hpp"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <stdexcept>
#include <vector>

namespace planner {

namespace {

// "UTC+hh:mm" or "UTC-hh:mm", minutes 00..59, as hours east of UTC within the places' bound.
std::optional<double> utc_offset_hours(const std::string& id) {
    // Hours must be written with two digits; "UTC+05:45" gives 5.75 and "UTC-03:30" gives -3.5,
    // and a value outside the places' tz bound, such as "UTC+15:00", gives none.
    static const std::regex form("UTC([+-])([0-9]{2}):([0-5][0-9])");
    std::smatch m;
    if (!std::regex_match(id, m, form)) {
        return std::nullopt;
    }
    const double hours = std::stoi(m[2].str()) + std::stoi(m[3].str()) / 60.0;
    const double east = m[1].str() == "-" ? -hours : hours;
    if (!io::within(*io::place_bound("tz"), east)) {
        return std::nullopt;
    }
    return east;
}

// The system's IANA names, sorted; read once.
const std::vector<std::string>& system_zone_ids() {
    // Built once on first use, and sorted so that Zone::named can use binary_search on it.
    static const std::vector<std::string> ids = [] {
        std::vector<std::string> out;
        for (const QByteArray& id : QTimeZone::availableTimeZoneIds()) {
            out.push_back(id.toStdString());
        }
        std::sort(out.begin(), out.end());
        return out;
    }();
    return ids;
}

std::string lower_ascii(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return s;
}

} // namespace

// Fixed offsets are tried before the system list. A name Qt might accept but that is not in the
// list, with exactly this case, is refused before any QTimeZone is built from it.
std::optional<Zone> Zone::named(const std::string& id) {
    if (const auto hours = utc_offset_hours(id)) {
        return fixed_hours(*hours);
    }
    const auto& ids = system_zone_ids();
    if (!std::binary_search(ids.begin(), ids.end(), id)) {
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

std::vector<std::string> Zone::suggestions(const std::string& text, std::size_t count) {
    // Long enough for any zone's name; a longer text is no nearer to one.
    std::string typed = lower_ascii(text.substr(0, 40));
    std::replace(typed.begin(), typed.end(), ' ', '_'); // "new york": "America/New_York"
    if (typed.empty()) {
        return {};
    }
    // Rank of each name: 0 equal ignoring case, 1 its last part equal, 2 containing the text,
    // then 3 plus the edit distance to the name or to its last part, whichever is smaller.
    std::vector<std::pair<std::size_t, const std::string*>> ranked;
    for (const std::string& id : system_zone_ids()) {
        const std::string name = lower_ascii(id);
        const std::size_t slash = name.rfind('/');
        const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
        // Each name gets an edit distance even when a cheaper rule below replaces its rank. For
        // "madird" and "Europe/Madrid", the last part is 2 edits away, so the rank is 5.
        std::size_t rank =
            3 + std::min(io::edit_distance(typed, name), io::edit_distance(typed, last));
        if (name == typed) {
            rank = 0;
        } else if (last == typed) {
            rank = 1;
        } else if (name.find(typed) != std::string::npos) {
            rank = 2;
        }
        ranked.emplace_back(rank, &id);
    }
    // stable_sort keeps equal ranks in the list's alphabetical order.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    // An offset written another way ("UTC+1", "utc-0330", "UTC+5:45"): the same offset as a zone's
    // name comes first.
    static const std::regex loose("utc([+-])([0-9]{1,2}):?([0-5][0-9])?");
    std::smatch m;
    // typed is already lower case, hence "utc" in the pattern. "utc-0330" matches "03" and then
    // "30", giving "UTC-03:30". named() then checks the bound, so "utc+15" adds nothing. The count
    // > 0 test keeps a zero count from returning one name.
    if (std::regex_match(typed, m, loose) && count > 0) {
        const std::string offset = "UTC" + m[1].str() + (m[2].length() == 1 ? "0" : "") +
                                   m[2].str() + ":" + (m[3].matched ? m[3].str() : "00");
        if (named(offset)) {
            out.push_back(offset);
        }
    }
    // The ranks are sorted, so once one name is too far away, every later one is too and the loop
    // can stop. For a 6-letter text, ranks up to 6, meaning 3 edits, are kept.
    for (std::size_t i = 0; i < ranked.size() && out.size() < count; ++i) {
        // A name that differs in more than half its letters is no suggestion.
        if (ranked[i].first >= 3 &&
            ranked[i].first - 3 > std::max<std::size_t>(typed.size(), 2) / 2) {
            break;
        }
        out.push_back(*ranked[i].second);
    }
    return out;
}

Zone Zone::of(const QTimeZone& zone) {
    Zone z;
    // Leaving tz_ set, even to UTC, makes every later call go through Qt's offsets instead of
    // hours_.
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
    // The name rounds to whole minutes: 5.75 gives 345 minutes, "UTC+05:45", and -3.5 gives
    // "UTC-03:30". hours_ itself keeps the unrounded value.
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
    // Qt's offset at that instant, daylight saving included, so a summer and a winter jd can
    // differ by an hour.
    return tz_->offsetFromUtc(
        QDateTime::fromMSecsSinceEpoch(astro::unix_ms_of_jd(jd), QTimeZone::utc()));
}

double Zone::jd_of_local(const astro::CalendarTime& date, int hour) const {
    if (!tz_) {
        astro::CalendarTime t = date;
        t.hour = hour;
        t.minute = 0;
        t.second = 0;
        // A local time minus the offset east: 12:00 at UTC+2 is 10:00 UTC.
        return astro::utc_to_jd(t) - hours_ / 24.0;
    }
    const QDateTime local(QDate(date.year, date.month, date.day), QTime(hour, 0), *tz_);
    return astro::jd_of_unix_ms(local.toMSecsSinceEpoch());
}

std::string Zone::local_text(double jd) const {
    // The instant is moved by the zone's offset and then formatted as if it were UTC, which prints
    // the local clock reading.
    return astro::format_utc(astro::jd_to_utc(jd + offset_seconds(jd) / 86400.0));
}

Zone local_zone_of(const ObserverSite& site) {
    const QTimeZone system = QTimeZone::systemTimeZone();
    // Only the standard offset is compared, within one second, so a place stored at +1 matches a
    // system zone at +1 in winter and +2 in summer, and it then gets the daylight saving times. A
    // place with its own zone_id never takes the system zone.
    if (site.zone_id.empty() && system.isValid() &&
        std::fabs(system.standardTimeOffset(QDateTime::currentDateTimeUtc()) -
                  site.tz_hours * 3600.0) < 1.0) {
        return Zone::of(system);
    }
    // of_site throws for an unknown zone_id and, through fixed_hours, for an offset out of bounds.
    // Both fall back to UTC.
    try {
        return Zone::of_site(site);
    } catch (const std::invalid_argument&) {
        return Zone::of(QTimeZone::utc());
    }
}

events::TimeInterval night_window(const astro::CalendarTime& date, const Zone& zone) {
    // The next calendar day, read at noon so that no rounding crosses midnight.
    astro::CalendarTime noon = date;
    noon.hour = 12;
    noon.minute = 0;
    noon.second = 0;
    // The next date is found by adding a day to UTC noon, independently of the zone. Each date's
    // noon is then converted on the zone's clock, so a clock change makes the window 23 or 25
    // hours.
    const astro::CalendarTime next = astro::jd_to_utc(astro::utc_to_jd(noon) + 1.0);
    return {zone.jd_of_local(date, 12), zone.jd_of_local(next, 12)};
}

astro::CalendarTime night_date_at(double jd, const Zone& zone) {
    // Twelve hours back from the local time lands on the night's own date: noon to noon.
    const astro::CalendarTime shifted =
        astro::jd_to_utc(jd + zone.offset_seconds(jd) / 86400.0 - 0.5);
    astro::CalendarTime date;
    date.year = shifted.year;
    date.month = shifted.month;
    date.day = shifted.day;
    return date;
}

double session_start_jd(const events::NightSummary& night) {
    if (night.astronomical_dusk_jd) {
        return *night.astronomical_dusk_jd;
    }
    if (night.sunset_jd) {
        return *night.sunset_jd;
    }
    // Used when the summary has neither dusk nor sunset, as on a night of midnight sun or polar
    // night.
    return 0.5 * (night.from_jd + night.to_jd);
}

std::optional<events::TimeInterval> dark_part(const events::NightSummary& night) {
    if (night.dark) {
        return night.dark;
    }
    // Sunset and sunrise count only in that order. A sunrise before the sunset in the window gives
    // no dark part.
    if (night.sunset_jd && night.sunrise_jd && *night.sunrise_jd > *night.sunset_jd) {
        return events::TimeInterval{*night.sunset_jd, *night.sunrise_jd};
    }
    return std::nullopt;
}

std::optional<bool> up_in_the_night(const events::SkyEphemeris& eph,
                                    const events::SkyTarget& target, const ObserverSite& site,
                                    const events::NightSummary& night) {
    const auto part = dark_part(night);
    if (!part) {
        return std::nullopt;
    }
    const double days = part->end_jd - part->start_jd;
    // Any rise or set within the dark part means the target is above its rising altitude for part
    // of it.
    if (events::next_rise(eph, target, site, part->start_jd, days) ||
        events::next_set(eph, target, site, part->start_jd, days)) {
        return true;
    }
    // No crossing inside: above or below all through, as at the start.
    const auto start =
        events::altitude_track(eph, target, site, part->start_jd, part->start_jd, 1.0);
    return !start.empty() && start.front().alt_deg > events::horizon_altitude_deg(target, 0.0);
}

std::optional<bool> up_in_the_night(const events::SkyEphemeris& eph,
                                    const events::SkyTarget& target, const ObserverSite& site,
                                    const events::NightSummary& night,
                                    const events::LocalHorizon& horizon) {
    const auto part = dark_part(night);
    // A zero-length or reversed dark part gives none here, before the windows are asked for.
    if (!part || !(part->end_jd > part->start_jd)) {
        return std::nullopt;
    }
    const events::RiseTransitSet e =
        events::rise_transit_set_windows(eph, target, site, {part->start_jd, part->end_jd}, horizon)
            .front();
    // Circumpolar covers a target that stays above the skyline all through without crossing it.
    return e.rise || e.set || e.circumpolar;
}

} // namespace planner
