#pragma once
// The zone local times are told in, and when the night of a date runs: from local noon of the
// date, on the clock of the chosen zone, to local noon of the next day.

#include "astro/time.hpp"
#include "events/night_planner.hpp"
#include "planner/observer_site.hpp"

#include <QTimeZone>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace planner {

/// A time zone by its IANA name (with its daylight saving), or a fixed offset from UTC.
class Zone {
public:
    /// The zone of a name: one of the system's IANA names (QTimeZone::availableTimeZoneIds, case
    /// as listed), or a fixed offset written "UTC+hh:mm" / "UTC-hh:mm" (up to 14:00). None for
    /// anything else: abbreviations ("PST", "CEST"), cities alone ("Madrid"), POSIX rules
    /// ("XYZ+5") and words, which Qt would otherwise read as rules and run as UTC.
    static std::optional<Zone> named(const std::string& id);
    /// Up to `count` of the system's names nearest a text that is not one, nearest first: an
    /// offset written another way as "UTC±hh:mm" ("UTC+1": "UTC+01:00"), then names equal
    /// ignoring case, then the last part equal ("Madrid": "Europe/Madrid"), then containing the
    /// text, then by edit distance; none when no name is near.
    static std::vector<std::string> suggestions(const std::string& text, std::size_t count = 3);
    /// A zone the system knows; UTC when it is not valid.
    static Zone of(const QTimeZone& zone);
    /// A fixed offset, hours east of UTC, named "UTC+HH:MM". Throws std::invalid_argument for an
    /// offset outside -14…14 hours or not a number.
    static Zone fixed_hours(double hours);
    /// The zone a site's times are told in: its chosen zone_id, else its stored offset. Throws
    /// std::invalid_argument for a zone_id the system does not know.
    static Zone of_site(const ObserverSite& site);

    /// The IANA name, or "UTC+HH:MM" for a fixed offset.
    const std::string& name() const { return name_; }
    /// Seconds east of UTC at the UTC instant jd.
    double offset_seconds(double jd) const;
    /// The UTC Julian Date of a whole local hour on a date (its time of day ignored).
    double jd_of_local(const astro::CalendarTime& date, int hour) const;
    /// "YYYY-MM-DD HH:MM:SS" of the UTC instant jd on this zone's clock.
    std::string local_text(double jd) const;

private:
    std::optional<QTimeZone> tz_;
    double hours_ = 0.0;
    std::string name_;
};

/// The zone a place's local times are told in when none is chosen for them (the eclipse rows of
/// the annual events): the computer's own zone, daylight saving included, for a place whose
/// stored offset is that zone's standard one (the places of the observer's own country); else
/// the place's chosen zone or stored offset (Zone::of_site); UTC when neither can be used.
Zone local_zone_of(const ObserverSite& site);

/// The night of a calendar date: from 12:00 on the zone's clock on that date to 12:00 on the
/// next day (23 or 25 hours on the nights the clocks change), as UTC Julian Dates.
events::TimeInterval night_window(const astro::CalendarTime& date, const Zone& zone);

/// The date of the night (see night_window) that holds the UTC instant jd on the zone's clock:
/// the local date from noon on, the day before in the morning, so that at 02:30 the night in
/// progress is meant. Only year, month and day are set.
astro::CalendarTime night_date_at(double jd, const Zone& zone);

/// When a session planned for a night starts: as the dark window opens (the end of astronomical
/// twilight), else at sunset, else in the middle of the night's window when the Sun gives
/// neither. A UTC Julian Date.
double session_start_jd(const events::NightSummary& night);

/// The dark part of a night: astronomical night when the Sun goes below -18 degrees, else from
/// sunset to sunrise; none when the Sun sets or rises in neither way in the window.
std::optional<events::TimeInterval> dark_part(const events::NightSummary& night);

/// Whether the target is above its rising altitude at some instant of the night's dark part (see
/// dark_part): it rises or sets within it, or stands above the horizon all through it. None when
/// the night has no dark part.
std::optional<bool> up_in_the_night(const events::SkyEphemeris& eph,
                                    const events::SkyTarget& target, const ObserverSite& site,
                                    const events::NightSummary& night);
/// The same over a skyline: whether the target stands above it at some instant of the dark part.
std::optional<bool> up_in_the_night(const events::SkyEphemeris& eph,
                                    const events::SkyTarget& target, const ObserverSite& site,
                                    const events::NightSummary& night,
                                    const events::LocalHorizon& horizon);

} // namespace planner
