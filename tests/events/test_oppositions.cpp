// Oppositions and conjunctions: published line-ups, the labels by distance from the Sun, the
// detection rules at the edges of the year, and the reduced model against the whole one.
#include "astro/time.hpp"
#include "events/oppositions.hpp"
#include "store/model_store.hpp"
#include "support/catalog_fill.hpp"
#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using testing_support::SeededDb;

std::string utc(double jd) {
    return events::line_up_time_text(jd);
}

int count_type(const std::vector<events::LineUp>& v, const std::string& type) {
    int n = 0;
    for (const auto& e : v) {
        n += e.type == type ? 1 : 0;
    }
    return n;
}

} // namespace

TEST(Oppositions, PublishedLineUpsOf2025) {
    SeededDb fx;
    const sim::SolarSystem model = store::load_model();
    // Mars: opposition 2025-01-16 02:30 UTC at 0.642 AU (published); the precise theory's hourly
    // answer is the nearest whole hour, 03:00, at 0.6437 AU (the database's elements put it at
    // 10:00, 0.644 AU). Venus: inferior conjunction 2025-03-23 at 0.281 AU.
    const auto mars = events::find_line_ups(model, "Marte", 2025);
    ASSERT_EQ(mars.size(), 1U);
    EXPECT_EQ(mars[0].type, "Oposición");
    EXPECT_EQ(utc(mars[0].jd), "2025-01-16 03:00:00");
    EXPECT_NEAR(mars[0].distance_au, 0.6437, 0.0005);

    const auto venus = events::find_line_ups(model, "Venus", 2025);
    ASSERT_EQ(count_type(venus, "Conjunción inferior"), 1);
    for (const auto& e : venus) {
        if (e.type == "Conjunción inferior") {
            EXPECT_EQ(utc(e.jd).substr(0, 10), "2025-03-23");
            EXPECT_NEAR(e.distance_au, 0.281, 0.0005);
        } else {
            // Venus is never farther from the Sun than the Earth.
            EXPECT_EQ(e.type, "Conjunción superior");
        }
    }
}

TEST(Oppositions, OuterPlanetsLineUpAtMostTwiceAndMercuryAlternates) {
    SeededDb fx;
    const sim::SolarSystem model = store::load_model();
    for (const char* name : {"Marte", "Jupiter", "Saturno", "Urano", "Neptuno", "Pluton"}) {
        for (int year : {2024, 2025, 2026}) {
            const auto ev = events::find_line_ups(model, name, year);
            EXPECT_LE(count_type(ev, "Oposición"), 1) << name << " " << year;
            EXPECT_LE(count_type(ev, "Conjunción"), 1) << name << " " << year;
            EXPECT_EQ(count_type(ev, "Conjunción inferior") + count_type(ev, "Conjunción superior"),
                      0)
                << name << " " << year;
        }
    }
    const auto mercury = events::find_line_ups(model, "Mercurio", 2025);
    ASSERT_GE(mercury.size(), 6U);
    for (std::size_t k = 0; k < mercury.size(); ++k) {
        EXPECT_TRUE(mercury[k].type == "Conjunción inferior" ||
                    mercury[k].type == "Conjunción superior")
            << mercury[k].type;
        if (k > 0) {
            EXPECT_NE(mercury[k].type, mercury[k - 1].type) << utc(mercury[k].jd);
            EXPECT_GT(mercury[k].jd, mercury[k - 1].jd);
        }
    }
}

TEST(Oppositions, RefinedInstantIsTheBestHourAndCloseToTheCrossing) {
    SeededDb fx;
    sim::SolarSystem model = store::load_model();
    const int e = events::last_index_of(model, "Tierra");
    const int t = events::last_index_of(model, "Marte");
    const auto ev = events::scan_line_ups(model, e, t, 2025);
    ASSERT_EQ(ev.size(), 1U);
    // Within an hour of the true crossing: the difference changes sign within half an hour.
    const double before = events::longitude_difference(model, e, t, ev[0].jd - 1.0 / 48);
    const double after = events::longitude_difference(model, e, t, ev[0].jd + 1.0 / 48);
    EXPECT_LT(before * after, 0.0);
    const double at = std::fabs(events::longitude_difference(model, e, t, ev[0].jd));
    for (int h : {-2, -1, 1, 2}) {
        EXPECT_GT(std::fabs(events::longitude_difference(model, e, t, ev[0].jd + h / 24.0)), at);
    }
}

TEST(Oppositions, ReducedModelGivesTheSameEventsAsTheWholeModel) {
    SeededDb fx;
    testing_support::fill_catalog(fx.db_path(), 300);
    sim::SolarSystem model = store::load_model();
    ASSERT_GT(model.bodies().size(), 300U);
    for (const char* name : {"Mercurio", "Marte", "Sintetico 17", "Io"}) {
        const int e = events::last_index_of(model, "Tierra");
        const int t = events::last_index_of(model, name);
        ASSERT_GE(t, 0) << name;
        const auto fast = events::find_line_ups(model, name, 2025);
        const auto scanned = events::scan_line_ups(model, e, t, 2025);
        ASSERT_EQ(fast.size(), scanned.size()) << name;
        for (std::size_t k = 0; k < fast.size(); ++k) {
            EXPECT_EQ(fast[k].jd, scanned[k].jd) << name;
            EXPECT_EQ(fast[k].type, scanned[k].type) << name;
            EXPECT_EQ(fast[k].distance_au, scanned[k].distance_au) << name;
        }
    }
}

TEST(Oppositions, LaterBodyOfTheSameNameIsUsed) {
    SeededDb fx;
    {
        // A catalogue copy of Mars is skipped by the loader; a satellite row of the same name is
        // not, and comes later.
        SQLite::Database db(fx.db_path(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO satellites(name, parent, a_rel, e, i_deg, Omega_deg, arg_peri_deg, "
                "M0_deg, epoch_jd, period_days) VALUES('Marte', 'Jupiter', 0.01, 0.0, 0, 0, 0, "
                "0, 2451545.0, 10.0)");
    }
    sim::SolarSystem model = store::load_model();
    const int first = model.index_of("Marte");
    const int last = events::last_index_of(model, "Marte");
    ASSERT_LT(first, last);
    const auto ev = events::find_line_ups(model, "Marte", 2025);
    const auto scanned =
        events::scan_line_ups(model, events::last_index_of(model, "Tierra"), last, 2025);
    ASSERT_EQ(ev.size(), scanned.size());
    // Jupiter's opposition of 2026-01-10 is outside 2025; its 2025 conjunction is in June.
    ASSERT_EQ(ev.size(), 1U);
    EXPECT_EQ(ev[0].type, "Conjunción");
    EXPECT_EQ(utc(ev[0].jd).substr(0, 7), "2025-06");
}

TEST(Oppositions, RefusesWhatItCannotScan) {
    SeededDb fx;
    const sim::SolarSystem model = store::load_model();
    EXPECT_THROW(events::find_line_ups(model, "Vulcano", 2025), events::OppositionsError);
    for (int year : {-1, 0, 9999, 10000}) {
        EXPECT_THROW(events::find_line_ups(model, "Marte", year), events::OppositionsError) << year;
    }
    // The first and last supported years scan to the end.
    EXPECT_NO_THROW(events::find_line_ups(model, "Mercurio", 1));
    const auto last = events::find_line_ups(model, "Mercurio", 9998);
    EXPECT_FALSE(last.empty());
    for (const auto& e : last) {
        EXPECT_LT(e.jd, astro::END_JD);
    }
}

TEST(Oppositions, AtPublishedLineUpsThePlanetsStandWithinADegree) {
    SeededDb fx;
    sim::SolarSystem model = store::load_model();
    auto at = [](int y, int m, int d, int hh, int mm) {
        astro::CalendarTime t;
        t.year = y;
        t.month = m;
        t.day = d;
        t.hour = hh;
        t.minute = mm;
        return astro::utc_to_jd(t);
    };
    // Published instants (UTC) at which the body's and the Earth's heliocentric longitudes agree.
    struct Case {
        const char* name;
        double jd;
    } cases[] = {
        {"Marte", at(2025, 1, 16, 2, 30)},   // opposition
        {"Venus", at(2025, 3, 23, 1, 0)},    // inferior conjunction
        {"Jupiter", at(2024, 12, 7, 21, 0)}, // opposition
        {"Saturno", at(2025, 9, 21, 4, 0)},  // opposition
    };
    // Two-body orbits from fixed elements: the heliocentric longitudes agree to about a degree.
    constexpr double TOLERANCE_DEG = 1.0;
    double worst = 0.0;
    for (const auto& c : cases) {
        const double diff =
            events::longitude_difference(model, events::last_index_of(model, "Tierra"),
                                         events::last_index_of(model, c.name), c.jd);
        const double err = std::fabs(diff) * 180.0 / M_PI;
        worst = std::max(worst, err);
        EXPECT_LT(err, TOLERANCE_DEG) << c.name;
    }
    std::printf("heliocentric longitude differences at published line-ups: largest %.3f deg\n",
                worst);
}
