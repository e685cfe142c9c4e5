// Rise and set against a brute-force scan of the same altitude: every crossing of the horizon the
// scan sees must be found, on the right day and within a minute, and nothing else. The scan
// knows nothing of extremes or culminations; it samples the altitude the planner computes
// (events::altitude_track) and looks closer wherever it comes near the horizon. Near the poles
// the events are also held to the published tables of whole years, one to one.
#include "astro/time.hpp"
#include "events/night_planner.hpp"
#include "simulation/solar_system.hpp"
#include "store/model_store.hpp"
#include "support/jd.hpp"
#include "support/seeded_ephemeris.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using testing_support::jd_of;

namespace {

struct Crossing {
    double jd = 0.0;
    bool rising = false;
};

// Height above the event altitude, degrees.
double height(const events::AltAzSample& s) {
    return s.alt_deg - s.horizon_deg;
}

// Every crossing of the event altitude in [from, to): samples every 5 minutes, and every 5
// seconds between two samples of which one lies within 0.05 degrees of the horizon or that
// differ in sign. Between two samples 5 minutes apart the altitude leaves the straight line
// through them by at most curvature x step^2 / 8 (under 2300 degrees a day squared at any place
// for the Sun and the Moon: 0.004 degrees), so elsewhere it cannot reach the horizon; within 5
// seconds, by a millionth of a degree.
std::vector<Crossing> scan(const events::SkyEphemeris& eph, const events::SkyTarget& target,
                           const astro::ObserverSite& place, double from, double to) {
    constexpr double COARSE_MIN = 5.0;
    constexpr double FINE_MIN = 5.0 / 60.0;
    constexpr double NEAR_DEG = 0.05;
    std::vector<Crossing> out;
    const auto coarse = events::altitude_track(eph, target, place, from, to, COARSE_MIN);
    for (std::size_t i = 1; i < coarse.size(); ++i) {
        const double a = height(coarse[i - 1]);
        const double b = height(coarse[i]);
        if ((a < 0) == (b < 0) && std::min(std::fabs(a), std::fabs(b)) > NEAR_DEG) {
            continue;
        }
        auto fine =
            events::altitude_track(eph, target, place, coarse[i - 1].jd, coarse[i].jd, FINE_MIN);
        // The rounding of the instants may leave out the last fine sample: it is the coarse one.
        if (fine.back().jd < coarse[i].jd) {
            fine.push_back(coarse[i]);
        }
        for (std::size_t k = 1; k < fine.size(); ++k) {
            const double f0 = height(fine[k - 1]);
            const double f1 = height(fine[k]);
            if ((f0 < 0) != (f1 < 0)) {
                const double t = fine[k - 1].jd + (fine[k].jd - fine[k - 1].jd) * f0 / (f0 - f1);
                if (out.empty() || t > out.back().jd) {
                    out.push_back({t, f1 >= 0});
                }
            }
        }
    }
    return out;
}

// Every rise and set of the daily windows [from + k, from + k + 1), in order; each must lie in
// its own window.
std::vector<Crossing> found_by_day(const std::vector<events::RiseTransitSet>& days, double from) {
    std::vector<Crossing> out;
    for (std::size_t k = 0; k < days.size(); ++k) {
        const auto& d = days[k];
        std::vector<events::HorizonEvent> rises = d.later_rises;
        std::vector<events::HorizonEvent> sets = d.later_sets;
        if (d.rise) {
            rises.insert(rises.begin(), *d.rise);
        }
        if (d.set) {
            sets.insert(sets.begin(), *d.set);
        }
        EXPECT_TRUE(d.later_rises.empty() || d.rise);
        EXPECT_TRUE(d.later_sets.empty() || d.set);
        for (const auto& [list, rising] : {std::pair{rises, true}, std::pair{sets, false}}) {
            for (const auto& e : list) {
                const double day_start = from + static_cast<double>(k);
                EXPECT_GE(e.jd, day_start) << "an event before its day";
                EXPECT_LT(e.jd, day_start + 1.0) << "an event after its day";
                out.push_back({e.jd, rising});
            }
        }
        // No crossing at all: the flags say which side the whole day stays on.
        EXPECT_EQ(d.circumpolar || d.never_rises, rises.empty() && sets.empty());
    }
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.jd < b.jd; });
    return out;
}

std::string text_of(double jd) {
    return astro::format_utc(astro::jd_to_utc(jd));
}

struct Comparison {
    std::size_t events = 0;
    std::size_t days_with_two = 0; // days with two events of one kind
    double worst_min = 0.0;
};

// The search's events against the scan's, one to one in order: same kind, within a minute.
Comparison compare(const std::vector<Crossing>& found, const std::vector<Crossing>& scanned) {
    Comparison c;
    c.events = scanned.size();
    EXPECT_EQ(found.size(), scanned.size());
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < found.size() && j < scanned.size()) {
        const double d = (found[i].jd - scanned[j].jd) * 1440.0;
        if (std::fabs(d) < 1.0 && found[i].rising == scanned[j].rising) {
            c.worst_min = std::max(c.worst_min, std::fabs(d));
            ++i;
            ++j;
        } else if (d < 0) {
            ADD_FAILURE() << "invented: " << (found[i].rising ? "rise " : "set ")
                          << text_of(found[i].jd);
            ++i;
        } else {
            ADD_FAILURE() << "missed: " << (scanned[j].rising ? "rise " : "set ")
                          << text_of(scanned[j].jd);
            ++j;
        }
    }
    for (; i < found.size(); ++i) {
        ADD_FAILURE() << "invented: " << text_of(found[i].jd);
    }
    for (; j < scanned.size(); ++j) {
        ADD_FAILURE() << "missed: " << text_of(scanned[j].jd);
    }
    return c;
}

std::size_t days_with_two(const std::vector<events::RiseTransitSet>& days) {
    return static_cast<std::size_t>(std::count_if(days.begin(), days.end(), [](const auto& d) {
        return !d.later_rises.empty() || !d.later_sets.empty();
    }));
}

class RiseSetScan : public testing_support::SeededEphemerisTest {};

} // namespace

TEST_F(RiseSetScan, TheSunAndTheMoonOverAYearAtEveryLatitude) {
    // From the equator to a degree from either pole; the longitudes vary the hour of the events
    // against the UTC days.
    const struct {
        const char* name;
        astro::ObserverSite place;
    } places[] = {
        {"0 N", {.lat_deg = 0.0, .lon_deg = -78.5, .height_m = 0.0}},
        {"40 N", {.lat_deg = 40.0, .lon_deg = -3.7, .height_m = 0.0}},
        {"60 N", {.lat_deg = 60.0, .lon_deg = 24.9, .height_m = 0.0}},
        {"80 N", {.lat_deg = 80.0, .lon_deg = 15.0, .height_m = 0.0}},
        {"84 N", {.lat_deg = 84.0, .lon_deg = 125.0, .height_m = 0.0}},
        {"89 N", {.lat_deg = 89.0, .lon_deg = 0.0, .height_m = 0.0}},
        {"45 S", {.lat_deg = -45.0, .lon_deg = 170.5, .height_m = 0.0}},
        {"88 S", {.lat_deg = -88.0, .lon_deg = -60.0, .height_m = 0.0}},
    };
    const double from = jd_of(2026, 1, 1);
    constexpr int DAYS = 365;
    std::size_t days_with_two_events = 0;
    for (const auto& target : {events::sun_target(), events::moon_target()}) {
        for (const auto& p : places) {
            SCOPED_TRACE(target.name + " at " + p.name);
            const auto days = events::daily_rise_transit_set(eph(), target, p.place, from, DAYS);
            const Comparison c =
                compare(found_by_day(days, from), scan(eph(), target, p.place, from, from + DAYS));
            std::printf("%s 2026 at %s: %zu events, %zu days with two of one kind, largest "
                        "difference from the scan %.3f min\n",
                        target.name.c_str(), p.name, c.events, days_with_two(days), c.worst_min);
            days_with_two_events += days_with_two(days);
        }
    }
    // Far north and south some days hold two rises or two sets: the comparison covered them.
    EXPECT_GT(days_with_two_events, 0u);
}

TEST_F(RiseSetScan, GrazingPassesGiveTheirPairOrNone) {
    // Each case's lowest point lies within 0.15 degrees of the horizon. The Moon's dip was
    // reported against published tables (set 11:25, rise 12:19 UTC) and the scan of this
    // position function confirms it (its lowest point 0.04 degrees under). Jupiter and Mars at
    // Tromsø were reported as grazing with a precise planetary theory: Jupiter dips under on
    // both nights (here 0.05 and 0.10 degrees: a set and a rise each night), Mars stays 0.02
    // degrees above (no event). Whatever the positions, the events must be the scan's.
    const astro::ObserverSite tromso{.lat_deg = 69.65, .lon_deg = 18.96, .height_m = 0.0};
    const astro::ObserverSite north84{.lat_deg = 84.0, .lon_deg = 125.0, .height_m = 0.0};
    const struct {
        const char* what;
        events::SkyTarget target;
        astro::ObserverSite place;
        double from;
        int days;
    } cases[] = {
        {"Moon at 84 N 2037-06-09", events::moon_target(), north84, jd_of(2037, 6, 9), 1},
        {"Jupiter at Tromsø 2026-07-17/18", events::body_target("Jupiter"), tromso,
         jd_of(2026, 7, 17), 2},
        {"Mars at Tromsø 2025-05-08", events::body_target("Marte"), tromso, jd_of(2025, 5, 8), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const double to = c.from + c.days;
        const auto days = events::daily_rise_transit_set(eph(), c.target, c.place, c.from, c.days);
        const auto scanned = scan(eph(), c.target, c.place, c.from, to);
        compare(found_by_day(days, c.from), scanned);
        const auto track = events::altitude_track(eph(), c.target, c.place, c.from, to, 0.1);
        for (int d = 0; d < c.days; ++d) {
            const auto first = track.begin() + d * 14400;
            const auto low = std::min_element(
                first, first + 14400, [](auto& a, auto& b) { return height(a) < height(b); });
            std::printf("%s: lowest point %+.4f deg at %s\n", c.what, height(*low),
                        text_of(low->jd).c_str());
            EXPECT_LT(std::fabs(height(*low)), 0.15) << "not a grazing pass";
        }
    }
    // With the precise theory (the default positions): Jupiter sets and rises on each night,
    // Mars neither sets nor rises.
    const auto jupiter = events::daily_rise_transit_set(eph(), events::body_target("Jupiter"),
                                                        tromso, jd_of(2026, 7, 17), 2);
    for (const auto& day : jupiter) {
        EXPECT_TRUE(day.rise && day.set);
    }
    const auto mars = events::daily_rise_transit_set(eph(), events::body_target("Marte"), tromso,
                                                     jd_of(2025, 5, 8), 1)
                          .front();
    EXPECT_TRUE(mars.circumpolar);
    EXPECT_FALSE(mars.rise || mars.set);
    const auto moon =
        events::daily_rise_transit_set(eph(), events::moon_target(), north84, jd_of(2037, 6, 9), 1)
            .front();
    ASSERT_TRUE(moon.set && moon.rise);
    EXPECT_NEAR(moon.set->jd, jd_of(2037, 6, 9, 11, 25), 1.0 / 1440.0);
    EXPECT_NEAR(moon.rise->jd, jd_of(2037, 6, 9, 12, 19), 1.0 / 1440.0);
}

TEST_F(RiseSetScan, AStarJustAboveOrJustBelowAtItsLowestPoint) {
    // Stars placed so that at Tromsø their lower culmination stands a given height above the
    // horizon altitude: from 0.02 degrees above (no rise, no set) to 0.002 below (a set and a
    // rise minutes apart, around the lowest point). The declination is found from one star's
    // track, whose lowest height follows the declination one for one.
    const astro::ObserverSite tromso{.lat_deg = 69.65, .lon_deg = 18.96, .height_m = 0.0};
    const double from = jd_of(2026, 3, 1);
    auto lowest = [&](const events::SkyTarget& star) {
        const auto track = events::altitude_track(eph(), star, tromso, from, from + 1, 0.05);
        return height(*std::min_element(track.begin(), track.end(),
                                        [](auto& a, auto& b) { return height(a) < height(b); }));
    };
    const double probe_dec = 20.5;
    const double probe_low = lowest(events::star_target("sonda", 7.0, probe_dec));
    for (const double want : {0.02, 0.0005, -0.0005, -0.002}) {
        SCOPED_TRACE(want);
        const auto star = events::star_target("rasante", 7.0, probe_dec - probe_low + want);
        ASSERT_NEAR(lowest(star), want, 2e-4);
        const auto day = events::rise_transit_set(eph(), star, tromso, from, from + 1);
        const bool dips = want < 0;
        EXPECT_EQ(day.circumpolar, !dips);
        EXPECT_EQ(day.set.has_value(), dips);
        EXPECT_EQ(day.rise.has_value(), dips);
        if (dips) {
            EXPECT_LT(day.set->jd, day.rise->jd);
            EXPECT_LT(day.rise->jd - day.set->jd, 10.0 / 1440.0);
        }
        compare(found_by_day({day}, from), scan(eph(), star, tromso, from, from + 1));
    }
}

// An event a little inside either end of a window belongs to it, whatever the grid's phase:
// each event of a month, with windows ending or starting minutes from it.
TEST_F(RiseSetScan, EventsNearTheEndsOfAWindowAreKept) {
    const astro::ObserverSite tromso{.lat_deg = 69.65, .lon_deg = 18.96, .height_m = 0.0};
    const double from = jd_of(2026, 7, 1);
    for (const auto& target : {events::moon_target(), events::body_target("Jupiter")}) {
        SCOPED_TRACE(target.name);
        const auto days = events::daily_rise_transit_set(eph(), target, tromso, from, 31);
        const auto all = found_by_day(days, from);
        ASSERT_GT(all.size(), 20u);
        for (const auto& e : all) {
            for (const double minutes : {0.5, 7.0, 31.0, 65.0, 119.0, 181.0}) {
                const double d = minutes / 1440.0;
                for (const auto& [a, b] :
                     {std::pair{e.jd - 0.5, e.jd + d}, std::pair{e.jd - d, e.jd + 0.5}}) {
                    const auto r = events::rise_transit_set(eph(), target, tromso, a, b);
                    std::vector<events::HorizonEvent> same_kind =
                        e.rising ? r.later_rises : r.later_sets;
                    if (const auto& first = e.rising ? r.rise : r.set) {
                        same_kind.push_back(*first);
                    }
                    EXPECT_TRUE(std::any_of(same_kind.begin(), same_kind.end(),
                                            [&](const auto& h) { return h.jd == e.jd; }))
                        << text_of(e.jd) << " in a window of " << text_of(a) << " to "
                        << text_of(b);
                }
            }
        }
    }
}

// The Sun and the Moon near the poles against the US Naval Observatory's tables for a whole year
// (upper limb, 34' of refraction; UTC to the minute; its "Sun or Moon rise/set table for one
// year" as quoted in the test data of Astronomy Engine, github.com/cosinekitty/astronomy at
// 0674d69, generate/riseset/riseset.txt, MIT licence): every event of the year, one to one, of
// the same kind and within a minute or so.
namespace {

struct Published {
    int month, day, hour, minute;
    bool rising;
};

// Compares the year's events from `from` (UTC midnight of 1 January) with the table's.
double worst_against_table(const std::vector<Crossing>& found, int year, const Published* table,
                           std::size_t count, double tolerance_min) {
    EXPECT_EQ(found.size(), count);
    double worst = 0.0;
    for (std::size_t k = 0; k < std::min(found.size(), count); ++k) {
        const Published& e = table[k];
        const double minutes =
            (found[k].jd - jd_of(year, e.month, e.day, e.hour, e.minute)) * 1440.0;
        EXPECT_EQ(found[k].rising, e.rising) << text_of(found[k].jd);
        EXPECT_LT(std::fabs(minutes), tolerance_min) << text_of(found[k].jd);
        worst = std::max(worst, std::fabs(minutes));
    }
    return worst;
}

} // namespace

// The Sun within two degrees of either pole and at both poles, 2022. At a pole the Sun's altitude
// follows its declination alone, 23' a day near the equinoxes, so a minute there is an arcsecond
// of altitude (held to 1.5 minutes): the tables' sunrise and sunset come out only with the Sun's
// true semidiameter (a mean 16' put the north pole's 4 minutes late).
TEST_F(RiseSetScan, TheSunNearAndAtThePolesMatchesThePublishedTables) {
    // clang-format off
    const Published lat89[] = {
        {3, 16, 8, 11, true}, {3, 16, 12, 37, false}, {3, 17, 6, 11, true}, {3, 17, 14, 42, false},
        {3, 18, 4, 40, true}, {3, 18, 16, 21, false}, {3, 19, 3, 14, true}, {3, 19, 18, 2, false},
        {3, 20, 1, 39, true}, {3, 20, 20, 31, false}, {3, 20, 23, 14, true},
        {9, 22, 20, 14, false}, {9, 23, 0, 1, true}, {9, 23, 18, 7, false}, {9, 24, 2, 12, true},
        {9, 24, 16, 35, false}, {9, 25, 3, 50, true}, {9, 25, 15, 11, false}, {9, 26, 5, 28, true},
        {9, 26, 13, 40, false}, {9, 27, 7, 37, true}, {9, 27, 11, 35, false},
    };
    const Published lat90[] = {{3, 18, 13, 2, true}, {9, 25, 4, 13, false}};
    const Published south88[] = {{3, 17, 20, 13, false}, {3, 17, 22, 18, true}, {3, 18, 18, 35, false}, {3, 18, 23, 56, true}, {3, 19, 17, 34, false}, {3, 20, 0, 58, true}, {3, 20, 16, 43, false}, {3, 21, 1, 50, true}, {3, 21, 15, 57, false}, {3, 22, 2, 38, true}, {3, 22, 15, 12, false}, {3, 23, 3, 24, true}, {3, 23, 14, 28, false}, {3, 24, 4, 11, true}, {3, 24, 13, 42, false}, {3, 25, 5, 2, true}, {3, 25, 12, 53, false}, {3, 26, 6, 0, true}, {3, 26, 11, 56, false}, {3, 27, 7, 19, true}, {3, 27, 10, 37, false}, {9, 16, 7, 8, true}, {9, 16, 10, 56, false}, {9, 17, 5, 56, true}, {9, 17, 12, 9, false}, {9, 18, 5, 1, true}, {9, 18, 13, 5, false}, {9, 19, 4, 13, true}, {9, 19, 13, 54, false}, {9, 20, 3, 28, true}, {9, 20, 14, 40, false}, {9, 21, 2, 44, true}, {9, 21, 15, 26, false}, {9, 22, 2, 0, true}, {9, 22, 16, 13, false}, {9, 23, 1, 14, true}, {9, 23, 17, 4, false}, {9, 24, 0, 24, true}, {9, 24, 18, 6, false}, {9, 24, 23, 23, true}, {9, 25, 19, 43, false}, {9, 25, 21, 45, true}};
    const Published south90[] = {{3, 22, 18, 7, false}, {9, 20, 21, 52, true}};
    // clang-format on
    const struct {
        const char* name;
        astro::ObserverSite place;
        const Published* events;
        std::size_t count;
        double tolerance_min;
    } cases[] = {
        {"89 N 30 E",
         {.lat_deg = 89.0, .lon_deg = 30.0, .height_m = 0.0},
         lat89,
         std::size(lat89),
         1.0},
        {"90 N", {.lat_deg = 90.0, .lon_deg = 0.0, .height_m = 0.0}, lat90, std::size(lat90), 1.5},
        {"88 S 45 E",
         {.lat_deg = -88.0, .lon_deg = 45.0, .height_m = 0.0},
         south88,
         std::size(south88),
         1.0},
        {"90 S",
         {.lat_deg = -90.0, .lon_deg = 0.0, .height_m = 0.0},
         south90,
         std::size(south90),
         1.5},
    };
    const double from = jd_of(2022, 1, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = found_by_day(
            events::daily_rise_transit_set(eph(), events::sun_target(), c.place, from, 365), from);
        const double worst = worst_against_table(found, 2022, c.events, c.count, c.tolerance_min);
        std::printf("the Sun in 2022 at %s: %zu events, largest difference from the published "
                    "table %.2f min\n",
                    c.name, c.count, worst);
    }
}

// The Moon at 85 N for the whole of 2026: 91 events, days with two of one kind and passes of an
// hour above the horizon among them, each within a minute although in the shortest pass
// (2026-11-05, 22:55 to 23:58) the Moon's altitude changes by only 10" a minute at the horizon: a
// few arcseconds of its apparent place would move the events by a minute.
TEST_F(RiseSetScan, TheMoonAt85NorthMatchesThePublishedTable) {
    // clang-format off
    const Published table[] = {
{1, 8, 3, 58, false},
{1, 8, 12, 27, true},
{1, 9, 0, 21, false},
{1, 23, 1, 37, true},
{1, 23, 14, 8, false},
{1, 23, 21, 45, true},
{2, 5, 0, 5, false},
{2, 5, 14, 39, true},
{2, 5, 19, 59, false},
{2, 19, 1, 14, true},
{2, 19, 9, 51, false},
{2, 19, 21, 23, true},
{3, 4, 0, 3, false},
{3, 4, 9, 22, true},
{3, 4, 20, 23, false},
{3, 18, 21, 11, true},
{3, 19, 13, 9, false},
{3, 19, 16, 8, true},
{3, 31, 0, 37, false},
{3, 31, 4, 13, true},
{3, 31, 20, 2, false},
{4, 1, 12, 30, true},
{4, 1, 15, 13, false},
{4, 14, 21, 17, true},
{4, 15, 6, 51, false},
{4, 15, 17, 26, true},
{4, 27, 19, 19, false},
{4, 28, 7, 43, true},
{4, 28, 15, 42, false},
{5, 11, 22, 33, true},
{5, 12, 0, 40, false},
{5, 12, 17, 23, true},
{5, 13, 10, 7, false},
{5, 13, 12, 2, true},
{5, 24, 18, 31, false},
{5, 25, 4, 2, true},
{5, 25, 15, 1, false},
{6, 8, 16, 55, true},
{6, 9, 4, 18, false},
{6, 9, 13, 14, true},
{6, 20, 18, 20, false},
{6, 20, 23, 50, true},
{6, 21, 14, 15, false},
{7, 5, 16, 20, true},
{7, 6, 0, 19, false},
{7, 6, 12, 40, true},
{7, 18, 13, 48, false},
{7, 19, 2, 32, true},
{7, 19, 10, 0, false},
{8, 1, 16, 22, true},
{8, 1, 20, 0, false},
{8, 2, 11, 51, true},
{8, 3, 4, 18, false},
{8, 3, 6, 59, true},
{8, 14, 14, 1, false},
{8, 14, 21, 16, true},
{8, 15, 10, 5, false},
{8, 29, 11, 13, true},
{8, 29, 23, 26, false},
{8, 30, 7, 29, true},
{9, 11, 9, 59, false},
{9, 11, 23, 28, true},
{9, 12, 5, 58, false},
{9, 25, 11, 8, true},
{9, 25, 18, 41, false},
{9, 26, 7, 20, true},
{10, 8, 9, 48, false},
{10, 8, 18, 33, true},
{10, 9, 6, 6, false},
{10, 23, 7, 9, true},
{10, 23, 20, 54, false},
{10, 24, 3, 8, true},
{11, 4, 9, 48, false},
{11, 4, 14, 8, true},
{11, 5, 5, 26, false},
{11, 5, 22, 55, true},
{11, 5, 23, 58, false},
{11, 19, 6, 59, true},
{11, 19, 15, 44, false},
{11, 20, 3, 25, true},
{12, 2, 4, 31, false},
{12, 2, 17, 55, true},
{12, 3, 0, 43, false},
{12, 16, 7, 17, true},
{12, 16, 10, 52, false},
{12, 17, 2, 55, true},
{12, 17, 18, 30, false},
{12, 17, 22, 37, true},
{12, 29, 3, 55, false},
{12, 29, 13, 49, true},
{12, 30, 0, 15, false},
    };
    // clang-format on
    const astro::ObserverSite place{.lat_deg = 85.0, .lon_deg = 135.0, .height_m = 0.0};
    const double from = jd_of(2026, 1, 1);
    const auto found = found_by_day(
        events::daily_rise_transit_set(eph(), events::moon_target(), place, from, 365), from);
    const double worst = worst_against_table(found, 2026, table, std::size(table), 1.0);
    std::printf("the Moon in 2026 at 85 N 135 E: %zu events, largest difference from the "
                "published table %.2f min\n",
                std::size(table), worst);
}
