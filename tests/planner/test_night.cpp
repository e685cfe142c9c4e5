// The night of a date runs from noon to noon on the chosen zone's clock: 24 hours on most nights,
// 23 and 25 on the nights the clocks change; a fixed offset gives the stored place's noon. Zones
// are named as the companion prints them and local times follow daylight saving.
#include "planner/night.hpp"
#include "planner/session_sky.hpp"
#include "planner/targets.hpp"
#include "store/model_store.hpp"
#include "support/jd.hpp"
#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

namespace {

using testing_support::jd_of;

astro::CalendarTime date(int y, int m, int d) {
    astro::CalendarTime t;
    t.year = y;
    t.month = m;
    t.day = d;
    return t;
}

TEST(NightWindow, AnInstantBelongsToTheNightInProgressUntilLocalNoon) {
    const planner::Zone madrid = *planner::Zone::named("Europe/Madrid");
    const planner::Zone kolkata = planner::Zone::fixed_hours(5.5);
    const struct {
        const char* label;
        const planner::Zone& zone;
        double jd;
        astro::CalendarTime night;
    } cases[] = {
        {"02:30 CET", madrid, jd_of(2026, 12, 18, 1, 30), date(2026, 12, 17)},
        {"11:59 CET", madrid, jd_of(2026, 12, 18, 10, 59), date(2026, 12, 17)},
        {"12:00 CET", madrid, jd_of(2026, 12, 18, 11), date(2026, 12, 18)},
        {"23:30 CET", madrid, jd_of(2026, 12, 18, 22, 30), date(2026, 12, 18)},
        {"00:30 CET, new year's", madrid, jd_of(2026, 12, 31, 23, 30), date(2026, 12, 31)},
        {"11:30 CEST", madrid, jd_of(2027, 7, 1, 9, 30), date(2027, 6, 30)},
        {"12:30 CEST", madrid, jd_of(2027, 7, 1, 10, 30), date(2027, 7, 1)},
        {"01:00 UTC is 06:30 local", kolkata, jd_of(2027, 3, 1, 1), date(2027, 2, 28)},
        {"07:00 UTC is 12:30 local", kolkata, jd_of(2027, 3, 1, 7), date(2027, 3, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const astro::CalendarTime night = planner::night_date_at(c.jd, c.zone);
        EXPECT_EQ(night, c.night);
        // The instant lies inside the window of the night named.
        const events::TimeInterval window = planner::night_window(night, c.zone);
        EXPECT_LE(window.start_jd, c.jd);
        EXPECT_LT(c.jd, window.end_jd);
    }
}

TEST(NightWindow, RunsFromNoonToNoonOnTheZonesClock) {
    const planner::Zone madrid = *planner::Zone::named("Europe/Madrid");
    const planner::Zone plus_one = planner::Zone::fixed_hours(1.0);
    const planner::Zone kolkata = planner::Zone::fixed_hours(5.5);
    // Europe/Madrid: CET (UTC+1), CEST (UTC+2) from 2026-03-29 01:00 UTC to 2026-10-25 01:00 UTC.
    const struct {
        const char* label;
        const planner::Zone& zone;
        astro::CalendarTime day;
        double from_jd, to_jd;
    } cases[] = {
        {"winter", madrid, date(2026, 12, 16), jd_of(2026, 12, 16, 11), jd_of(2026, 12, 17, 11)},
        {"summer", madrid, date(2027, 7, 1), jd_of(2027, 7, 1, 10), jd_of(2027, 7, 2, 10)},
        {"clocks go forward", madrid, date(2026, 3, 28), jd_of(2026, 3, 28, 11),
         jd_of(2026, 3, 29, 10)},
        {"clocks go back", madrid, date(2026, 10, 24), jd_of(2026, 10, 24, 10),
         jd_of(2026, 10, 25, 11)},
        {"year's end", madrid, date(2026, 12, 31), jd_of(2026, 12, 31, 11), jd_of(2027, 1, 1, 11)},
        {"fixed offset, even in summer", plus_one, date(2027, 7, 1), jd_of(2027, 7, 1, 11),
         jd_of(2027, 7, 2, 11)},
        {"half-hour offset", kolkata, date(2027, 2, 28), jd_of(2027, 2, 28, 6, 30),
         jd_of(2027, 3, 1, 6, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const events::TimeInterval night = planner::night_window(c.day, c.zone);
        // A millisecond: the zone's instants are whole milliseconds.
        EXPECT_NEAR(night.start_jd, c.from_jd, 1e-8);
        EXPECT_NEAR(night.end_jd, c.to_jd, 1e-8);
    }
    EXPECT_NEAR(planner::night_window(date(2026, 3, 28), madrid).hours(), 23.0, 1e-6);
    EXPECT_NEAR(planner::night_window(date(2026, 10, 24), madrid).hours(), 25.0, 1e-6);
}

TEST(NightWindow, ASitesZoneIsItsChosenOneElseItsStoredOffset) {
    planner::ObserverSite site;
    site.name = "Madrid";
    site.tz_hours = 1.0;
    EXPECT_EQ(planner::Zone::of_site(site).name(), "UTC+01:00");
    site.zone_id = "Europe/Madrid";
    EXPECT_EQ(planner::Zone::of_site(site).name(), "Europe/Madrid");
    // In July the chosen zone's noon is an hour earlier than the stored offset's.
    EXPECT_NEAR(planner::night_window(date(2027, 7, 1), planner::Zone::of_site(site)).start_jd,
                jd_of(2027, 7, 1, 10), 1e-8);
    site.zone_id = "Europe/Atlantida";
    EXPECT_THROW(planner::Zone::of_site(site), std::invalid_argument);
}

TEST(Zone, NamesAndLocalTimes) {
    const struct {
        double hours;
        const char* name;
    } offsets[] = {{1.0, "UTC+01:00"},
                   {0.0, "UTC+00:00"},
                   {-5.0, "UTC-05:00"},
                   {5.75, "UTC+05:45"},
                   {-3.5, "UTC-03:30"}};
    for (const auto& o : offsets) {
        EXPECT_EQ(planner::Zone::fixed_hours(o.hours).name(), o.name);
    }
    // Offsets beyond the Earth's zones were once turned into a 1912 sunset or an overflow.
    for (const double hours :
         {14.25, -14.5, 1e6, 1e15, -1e15, 1e20, 1e300, std::numeric_limits<double>::quiet_NaN(),
          std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(planner::Zone::fixed_hours(hours), std::invalid_argument) << hours;
    }
    EXPECT_EQ(planner::Zone::fixed_hours(14.0).name(), "UTC+14:00");
    EXPECT_EQ(planner::Zone::fixed_hours(-14.0).name(), "UTC-14:00");
    EXPECT_FALSE(planner::Zone::named("").has_value());
    EXPECT_FALSE(planner::Zone::named("Europe/Atlantida").has_value());
    EXPECT_EQ(planner::Zone::of(QTimeZone()).name(), "UTC");

    // The same UTC hour reads an hour later on the clock once daylight saving starts.
    const planner::Zone madrid = *planner::Zone::named("Europe/Madrid");
    EXPECT_EQ(madrid.local_text(jd_of(2026, 3, 28, 20)), "2026-03-28 21:00:00");
    EXPECT_EQ(madrid.local_text(jd_of(2026, 3, 29, 20)), "2026-03-29 22:00:00");
    EXPECT_EQ(planner::Zone::fixed_hours(-3.5).local_text(jd_of(2026, 3, 29, 2)),
              "2026-03-28 22:30:00");
}

// A zone is one of the system's IANA names or UTC+hh:mm; every other text, which Qt would read as
// a POSIX rule and run as UTC (or "XYZ+5" as UTC-5), is refused, with the nearest names offered.
TEST(Zone, OnlyIanaNamesAndUtcOffsetsAreZones) {
    const struct {
        const char* text;
        const char* name; // the zone's name; null: refused
        double offset_h;  // on 2026-12-16 12:00 UTC
    } valid[] = {
        {"Europe/Madrid", "Europe/Madrid", 1.0},
        {"America/New_York", "America/New_York", -5.0},
        {"UTC", "UTC", 0.0},
        {"UTC+01:00", "UTC+01:00", 1.0},
        {"UTC-03:30", "UTC-03:30", -3.5},
        {"UTC+05:45", "UTC+05:45", 5.75},
        {"UTC+14:00", "UTC+14:00", 14.0},
        {"UTC-14:00", "UTC-14:00", -14.0},
    };
    const double jd = jd_of(2026, 12, 16, 12);
    for (const auto& v : valid) {
        SCOPED_TRACE(v.text);
        const auto zone = planner::Zone::named(v.text);
        ASSERT_TRUE(zone.has_value());
        EXPECT_EQ(zone->name(), v.name);
        EXPECT_EQ(zone->offset_seconds(jd), v.offset_h * 3600.0);
    }
    const std::string many_z(10000, 'Z');
    for (const std::string& text :
         {std::string("PST"), std::string("CEST"), std::string("Madrid"), std::string("abc"),
          std::string("local"), std::string("XYZ+5"), many_z, std::string("europe/madrid"),
          std::string("Europe/Atlantida"), std::string("UTC+1"), std::string("UTC+14:30"),
          std::string("UTC+01:60"), std::string("UTC+01:00 "), std::string(" UTC"),
          std::string("GMT+1"), std::string("Europe/Madrid\n"), std::string()}) {
        EXPECT_FALSE(planner::Zone::named(text).has_value()) << text.substr(0, 20);
        planner::ObserverSite site;
        site.zone_id = text;
        if (!text.empty()) {
            EXPECT_THROW(planner::Zone::of_site(site), std::invalid_argument);
        }
    }
}

TEST(Zone, TheNearestNamesAreSuggested) {
    const struct {
        const char* text;
        const char* first; // the first suggestion; null: none
    } cases[] = {
        {"Madrid", "Europe/Madrid"},
        {"europe/madrid", "Europe/Madrid"},
        {"MADRID", "Europe/Madrid"},
        {"new york", "America/New_York"},
        {"Europe/Madird", "Europe/Madrid"},
        {"Buenos_Aires", "America/Argentina/Buenos_Aires"},
        {"Canary", "Atlantic/Canary"},
        {"UTC+1", "UTC+01:00"},
        {"utc-0330", "UTC-03:30"},
        {"UTC+5:45", "UTC+05:45"},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto names = planner::Zone::suggestions(c.text);
        if (!c.first) {
            EXPECT_TRUE(names.empty());
            continue;
        }
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.front(), c.first);
        EXPECT_LE(names.size(), 3u);
        for (const auto& n : names) {
            EXPECT_TRUE(planner::Zone::named(n).has_value()) << n; // every suggestion is a zone
        }
    }
    // Nothing is near ten thousand letters.
    EXPECT_TRUE(planner::Zone::suggestions(std::string(10000, 'Z')).empty());
}

TEST(SessionStart, TheDarkWindowElseTheSunsetElseTheMiddleOfTheNight) {
    events::NightSummary night;
    night.from_jd = 2461000.0;
    night.to_jd = 2461001.0;
    EXPECT_EQ(planner::session_start_jd(night), 2461000.5); // polar day or night
    night.sunset_jd = 2461000.3;
    EXPECT_EQ(planner::session_start_jd(night), 2461000.3); // a summer night never dark
    night.astronomical_dusk_jd = 2461000.4;
    EXPECT_EQ(planner::session_start_jd(night), 2461000.4);
}

// Madrid, the night of 17 December 2026 (dark from 19:28 to 06:54): Mercury sets at 17:12 and
// rises at 07:59, so it never stands above the horizon in the dark hours, nor does the Sun;
// Venus rises at 04:43, Jupiter at 22:34, Mars at 23:27; the Moon sets at 02:01; Dubhe never
// sets there. At 78 degrees north in June the Sun
// never sets: no dark part, nothing said either way.
TEST(UpInTheNight, OnlyWhatStandsAboveTheHorizonInTheDarkHours) {
    testing_support::SeededDb fixture;
    const sim::SolarSystem model = store::load_model(fixture.db_path());
    const events::SkyEphemeris eph(model);
    planner::ObserverSite madrid;
    madrid.lat_deg = 40.4168;
    madrid.lon_deg = -3.7038;
    const auto zone = *planner::Zone::named("Europe/Madrid");
    const events::TimeInterval window = planner::night_window(date(2026, 12, 17), zone);
    const auto night = events::night_summary(eph, madrid, window.start_jd);
    ASSERT_TRUE(planner::dark_part(night));
    const struct {
        const char* name;
        bool up;
    } cases[] = {{"Mercurio", false}, {"Sol", false}, {"Venus", true}, {"Marte", true},
                 {"Jupiter", true},   {"Luna", true}, {"Dubhe", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto target = planner::TargetNames(eph, fixture.db_path()).resolve(c.name);
        ASSERT_TRUE(target);
        EXPECT_EQ(planner::up_in_the_night(eph, *target, madrid, night), c.up);
    }

    planner::ObserverSite svalbard;
    svalbard.lat_deg = 78.0;
    svalbard.lon_deg = 15.6;
    const auto polar_day = events::night_summary(
        eph, svalbard, planner::night_window(date(2026, 6, 21), zone).start_jd);
    EXPECT_FALSE(planner::dark_part(polar_day));
    EXPECT_FALSE(planner::up_in_the_night(eph, events::moon_target(), svalbard, polar_day));
}

// A session belongs to the night, noon to noon on its place's clock, that holds its date: Madrid's
// stored offset is one hour, so that night runs from 11:00 to 11:00 UTC.
TEST(SessionNight, TheNoonToNoonWindowOnThePlacesClockThatHoldsTheDate) {
    testing_support::SeededDb fixture;
    SQLite::Database db(fixture.db_path(), SQLite::OPEN_READONLY);
    const auto madrid =
        db.execAndGet("SELECT id FROM observer_locations WHERE name='Madrid'").getInt64();
    const struct {
        const char* what;
        double date_jd;
        std::optional<std::int64_t> place;
        double start_jd;
    } cases[] = {
        {"after local midnight", jd_of(2025, 3, 7, 23, 30), madrid, jd_of(2025, 3, 7, 11)},
        {"before the local noon", jd_of(2025, 3, 8, 10, 30), madrid, jd_of(2025, 3, 7, 11)},
        {"after the local noon", jd_of(2025, 3, 8, 11, 30), madrid, jd_of(2025, 3, 8, 11)},
        {"no place: UTC", jd_of(2025, 3, 8, 11, 30), std::nullopt, jd_of(2025, 3, 7, 12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto night = planner::session_night(fixture.db_path(), {1, c.date_jd, c.place});
        ASSERT_TRUE(night);
        EXPECT_NEAR(night->start_jd, c.start_jd, 1e-9);
        EXPECT_NEAR(night->end_jd, c.start_jd + 1.0, 1e-9);
        // Now inside that night: now; after it: the session's date.
        const observations::SessionWhen when{1, c.date_jd, c.place};
        EXPECT_EQ(planner::default_observation_jd(fixture.db_path(), when, c.start_jd + 0.9),
                  c.start_jd + 0.9);
        EXPECT_EQ(planner::default_observation_jd(fixture.db_path(), when, c.start_jd + 1.1),
                  c.date_jd);
    }
    EXPECT_FALSE(planner::session_night(fixture.db_path(), {1, std::nullopt, madrid}));
}

} // namespace
