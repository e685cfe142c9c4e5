// Oppositions and conjunctions: published line-ups, the labels by distance from the Sun, the
// detection rules at the edges of the year, and the reduced model against the whole one.
#include "astro/apparent.hpp"
#include "astro/ephemeris.hpp"
#include "astro/time.hpp"
#include "events/oppositions.hpp"
#include "events/sky_position.hpp"
#include "store/model_store.hpp"
#include "support/catalog_fill.hpp"
#include "support/jd.hpp"
#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>
#include <erfa.h>
#include <erfam.h>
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

// The apparent elongation of a planet from the Sun (radians, 0 at conjunction) by ERFA's own
// chain on the same VSOP87B places: UTC to TT by ERFA's leap seconds, the Earth's barycentric
// velocity from eraEpv00, light time to the planet, aberration of both bodies (eraAb), IAU 2006/
// 2000A precession-nutation (eraPnm06a) and the true obliquity of date.
double erfa_elongation_rad(astro::Planet planet, double utc_jd) {
    double tai1 = 0.0, tai2 = 0.0, tt1 = 0.0, tt2 = 0.0;
    eraUtctai(2400000.5, utc_jd - 2400000.5, &tai1, &tai2);
    eraTaitt(tai1, tai2, &tt1, &tt2);
    const double tt = tt1 + tt2;
    double pvh[2][3], pvb[2][3];
    eraEpv00(2400000.5, tt - 2400000.5, pvh, pvb);
    double v[3];
    for (int i = 0; i < 3; ++i) {
        v[i] = pvb[1][i] / ERFA_DC;
    }
    const double bm1 = std::sqrt(1.0 - eraPm(v) * eraPm(v));
    // VSOP87B's ecliptic of J2000.0 onto the equator (IAU 2006 obliquity at J2000.0).
    const double e0 = eraObl06(2451545.0, 0.0);
    auto equatorial = [&](const astro::Vec3& p, double out[3]) {
        out[0] = p.x;
        out[1] = p.y * std::cos(e0) - p.z * std::sin(e0);
        out[2] = p.y * std::sin(e0) + p.z * std::cos(e0);
    };
    double earth[3];
    equatorial(astro::planet_position_au(astro::Planet::Earth, tt), earth);
    double body[3];
    double g[3];
    double tau = 0.0;
    for (int k = 0; k < 3; ++k) {
        equatorial(astro::planet_position_au(planet, tt - tau), body);
        eraPmp(body, earth, g);
        tau = eraPm(g) / ERFA_DC;
    }
    double sun[3];
    eraSxp(-1.0, earth, sun);
    double rbpn[3][3];
    eraPnm06a(2400000.5, tt - 2400000.5, rbpn);
    double dpsi = 0.0, deps = 0.0;
    eraNut06a(2400000.5, tt - 2400000.5, &dpsi, &deps);
    const double eps = eraObl06(2400000.5, tt - 2400000.5) + deps;
    auto longitude = [&](double p[3]) {
        double r = 0.0, u[3], ab[3], d[3], ra = 0.0, dec = 0.0;
        eraPn(p, &r, u);
        eraAb(u, v, eraPm(earth), bm1, ab);
        eraRxp(rbpn, ab, d);
        eraC2s(d, &ra, &dec);
        return std::atan2(std::sin(ra) * std::cos(eps) + std::tan(dec) * std::sin(eps),
                          std::cos(ra));
    };
    return longitude(g) - longitude(sun);
}

} // namespace

// The line-ups against ERFA's chain on the same planetary theory: a few seconds apart (ΔT, the
// precession-nutation models). Light time, aberration or a time scale applied wrongly moves them by
// a minute (UTC read as TT) to several minutes (20" of aberration on one body only).
TEST(Oppositions, LineUpsAgreeWithErfasApparentChain) {
    SeededDb fx;
    const sim::SolarSystem model = store::load_model();
    struct Case {
        const char* name;
        astro::Planet planet;
        int year;
        const char* type;
        const char* date;
    } cases[] = {
        {"Marte", astro::Planet::Mars, 2025, "Oposición", "2025-01-16"},
        {"Venus", astro::Planet::Venus, 2025, "Conjunción inferior", "2025-03-23"},
        {"Jupiter", astro::Planet::Jupiter, 2024, "Oposición", "2024-12-07"},
        {"Saturno", astro::Planet::Saturn, 2025, "Oposición", "2025-09-21"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double target = std::string(c.type) == "Oposición" ? M_PI : 0.0;
        auto offset = [&](double jd) {
            return std::remainder(erfa_elongation_rad(c.planet, jd) - target, 2 * M_PI);
        };
        int found = 0;
        for (const auto& e : events::find_line_ups(model, c.name, c.year)) {
            if (e.type != c.type) {
                continue;
            }
            ++found;
            EXPECT_EQ(utc(e.jd).substr(0, 10), c.date);
            // ERFA's root by bisection within an hour of ours.
            double a = e.jd - 1.0 / 24;
            double b = e.jd + 1.0 / 24;
            ASSERT_LT(offset(a) * offset(b), 0.0) << utc(e.jd);
            while (b - a > 0.1 / 86400) {
                const double m = 0.5 * (a + b);
                (offset(a) < 0) == (offset(m) < 0) ? a = m : b = m;
            }
            const double seconds = (e.jd - a) * 86400.0;
            std::printf("%s %s: %s, ERFA's chain %+.1f s from it\n", c.name, c.type,
                        utc(e.jd).c_str(), -seconds);
            EXPECT_LE(std::fabs(seconds), 10.0) << utc(e.jd) << " against " << utc(a);
        }
        EXPECT_EQ(found, 1);
    }
}

TEST(Oppositions, PublishedLineUpsOf2025) {
    SeededDb fx;
    const sim::SolarSystem model = store::load_model();
    // Mars: opposition 2025-01-16 02:32 UTC at 0.644 AU (published). Venus: inferior conjunction
    // 2025-03-23 at 0.281 AU. The apparent line-up on VSOP87B is 02:38:34 (ERFA's chain agrees to
    // the second, above); the published minute matches the same chain on ERFA's shorter series
    // eraPlan94 (02:32:35; its Mars is 8" from VSOP87B here) or the geometric line-up (02:31:12),
    // so it is held to the 10 minutes asked of line-ups, not to the second.
    const auto mars = events::find_line_ups(model, "Marte", 2025);
    ASSERT_EQ(mars.size(), 1U);
    EXPECT_EQ(mars[0].type, "Oposición");
    EXPECT_NEAR(mars[0].jd, testing_support::jd_of(2025, 1, 16, 2, 32), 10.0 / 1440)
        << utc(mars[0].jd);
    EXPECT_NEAR(mars[0].distance_au, 0.644, 0.0005);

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

// Each instant is where the apparent geocentric ecliptic longitudes of the body and the Sun
// differ by 180 degrees (opposition) or 0 (conjunctions), to the second, not a whole hour of the
// scan; and it lies within an hour of the heliocentric line-up the scan found (aberration and
// light time move it by minutes).
TEST(Oppositions, EachInstantIsTheApparentLineUpToTheSecond) {
    SeededDb fx;
    sim::SolarSystem model = store::load_model();
    const events::SkyEphemeris eph(model);
    auto longitude = [&](const events::SkyTarget& target, double jd) {
        return events::apparent_longitude_rad(eph, target, jd, astro::apparent_frame_at(jd));
    };
    const int e = events::last_index_of(model, "Tierra");
    int off_the_hour = 0;
    int count = 0;
    for (const char* name : {"Mercurio", "Venus", "Marte", "Jupiter", "Saturno"}) {
        const int t = events::last_index_of(model, name);
        for (const auto& ev : events::find_line_ups(model, name, 2025)) {
            SCOPED_TRACE(std::string(name) + " " + ev.type + " " + utc(ev.jd));
            const double target = ev.type == "Oposición" ? M_PI : 0.0;
            auto offset = [&](double jd) {
                return std::remainder(longitude(events::body_target(name), jd) -
                                          longitude(events::sun_target(), jd) - target,
                                      2 * M_PI);
            };
            EXPECT_LT(offset(ev.jd - 1.0 / 86400) * offset(ev.jd + 1.0 / 86400), 0.0);
            const double before = events::longitude_difference(model, e, t, ev.jd - 1.0 / 24);
            const double after = events::longitude_difference(model, e, t, ev.jd + 1.0 / 24);
            EXPECT_TRUE((before < 0) != (after < 0) || std::fabs(before - after) > M_PI)
                << "no heliocentric line-up within an hour";
            const double minutes = ev.jd * 1440.0 - std::round(ev.jd * 24.0) * 60.0;
            off_the_hour += std::fabs(minutes) > 1.0;
            ++count;
        }
    }
    EXPECT_GE(count, 8);
    EXPECT_GT(off_the_hour, count / 2);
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
    using testing_support::jd_of;
    // Published instants (UTC) at which the body's and the Earth's heliocentric longitudes agree.
    struct Case {
        const char* name;
        double jd;
    } cases[] = {
        {"Marte", jd_of(2025, 1, 16, 2, 30)},   // opposition
        {"Venus", jd_of(2025, 3, 23, 1, 0)},    // inferior conjunction
        {"Jupiter", jd_of(2024, 12, 7, 21, 0)}, // opposition
        {"Saturno", jd_of(2025, 9, 21, 4, 0)},  // opposition
    };
    // The precise theory puts the heliocentric longitudes within a tenth of a degree there (the
    // database's two-body elements, about a degree).
    constexpr double TOLERANCE_DEG = 0.1;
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
