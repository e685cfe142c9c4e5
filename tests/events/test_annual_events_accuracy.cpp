// The annual events against the sky: published equinoxes, solstices and lunar phases, the Moon
// of the model against an independent lunar theory, and the alignments against the exact phases.
#include "astro/angles.hpp"
#include "astro/time.hpp"
#include "events/annual_events.hpp"
#include "support/jd.hpp"
#include "support/temp_root.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using testing_support::SeededDb;

using testing_support::jd_of;

// The Moon's geocentric ecliptic longitude (degrees, J2000.0 equinox) from the main periodic
// terms of Meeus, Astronomical Algorithms, ch. 47 (good to about 0.1 degree): an independent
// reference for the two-body Moon of the model.
double meeus_moon_longitude_j2000_deg(double jd) {
    const double T = (jd - 2451545.0) / 36525.0;
    const double Lp = 218.3164477 + 481267.88123421 * T;
    const double D = 297.8501921 + 445267.1114034 * T;
    const double M = 357.5291092 + 35999.0502909 * T;
    const double Mp = 134.9633964 + 477198.8675055 * T;
    const double F = 93.2720950 + 483202.0175233 * T;
    const double E = 1 - 0.002516 * T;
    struct Term {
        int d, m, mp, f;
        double coeff; // 1e-6 degree
    } terms[] = {
        {0, 0, 1, 0, 6288774}, {2, 0, -1, 0, 1274027}, {2, 0, 0, 0, 658314},  {0, 0, 2, 0, 213618},
        {0, 1, 0, 0, -185116}, {0, 0, 0, 2, -114332},  {2, 0, -2, 0, 58793},  {2, -1, -1, 0, 57066},
        {2, 0, 1, 0, 53322},   {2, -1, 0, 0, 45758},   {0, 1, -1, 0, -40923}, {1, 0, 0, 0, -34720},
        {0, 1, 1, 0, -30383},  {2, 0, 0, -2, 15327},   {0, 0, 1, 2, -12528},  {0, 0, 1, -2, 10980},
    };
    double sum = 0;
    for (const auto& t : terms) {
        const double arg = astro::deg2rad(t.d * D + t.m * M + t.mp * Mp + t.f * F);
        sum += t.coeff * (t.m != 0 ? E : 1.0) * std::sin(arg);
    }
    // Longitude of the date back to the J2000.0 equinox (general precession).
    return astro::normalize_deg(Lp + sum / 1e6 - 1.3969713 * T);
}

// The Moon's elongation from the Sun, degrees in (-180, 180], from the theory above and the
// system's apparent solar longitude brought to the same equinox.
double true_elongation_deg(double jd) {
    const double T = (jd - 2451545.0) / 36525.0;
    const double sun = astro::solar_apparent_longitude_deg(jd) - 1.3969713 * T;
    double e = astro::normalize_deg(meeus_moon_longitude_j2000_deg(jd) - sun);
    return e > 180.0 ? e - 360.0 : e;
}

// Real new moons (target 0) and full moons (target 180) in [from, to), by bisection on the
// elongation.
std::vector<double> true_syzygies(double from, double to, double target_deg) {
    auto f = [target_deg](double jd) {
        double d = astro::normalize_deg(true_elongation_deg(jd) - target_deg);
        return d > 180.0 ? d - 360.0 : d;
    };
    std::vector<double> out;
    for (double a = from; a < to; a += 0.5) {
        const double b = a + 0.5;
        // The elongation grows about 6 degrees per half day: a sign change near 0 is a crossing.
        if (f(a) < 0 && f(b) >= 0) {
            double lo = a;
            double hi = b;
            for (int k = 0; k < 40; ++k) {
                const double mid = (lo + hi) / 2;
                (f(mid) < 0 ? lo : hi) = mid;
            }
            if (lo < to) {
                out.push_back(lo);
            }
        }
    }
    return out;
}

double angle_diff_deg(double a, double b) {
    double d = astro::normalize_deg(a - b);
    return d > 180.0 ? 360.0 - d : d;
}

} // namespace

TEST(AnnualEventsAccuracy, SeasonsMatchPublishedInstantsWithinMinutes) {
    SeededDb fx;
    const sim::SolarSystem model;
    // Published equinoxes and solstices, UTC (rounded to the minute where not given to the second).
    struct Case {
        int year;
        double instants[4];
    } cases[] = {
        {2000,
         {jd_of(2000, 3, 20, 7, 35), jd_of(2000, 6, 21, 1, 48), jd_of(2000, 9, 22, 17, 27),
          jd_of(2000, 12, 21, 13, 37)}},
        {2024,
         {jd_of(2024, 3, 20, 3, 6), jd_of(2024, 6, 20, 20, 51), jd_of(2024, 9, 22, 12, 44),
          jd_of(2024, 12, 21, 9, 20)}},
        {2025,
         {jd_of(2025, 3, 20, 9, 1, 27), jd_of(2025, 6, 21, 2, 42), jd_of(2025, 9, 22, 18, 19),
          jd_of(2025, 12, 21, 15, 3)}},
        {2026,
         {jd_of(2026, 3, 20, 14, 46), jd_of(2026, 6, 21, 8, 24), jd_of(2026, 9, 23, 0, 5),
          jd_of(2026, 12, 21, 20, 50)}},
    };
    // Low-accuracy solar longitude (about 0.01 degree) and no dynamical-time correction.
    constexpr double TOLERANCE_MIN = 15.0;
    double worst = 0.0;
    for (const auto& c : cases) {
        const auto ev =
            events::compute_year_events(c.year, 0, 0, model, events::PhaseRows::RefinedDaily);
        ASSERT_EQ(ev.seasons.size(), 4U);
        for (int k = 0; k < 4; ++k) {
            const double minutes = std::fabs(ev.seasons[k].jd - c.instants[k]) * 1440.0;
            worst = std::max(worst, minutes);
            EXPECT_LT(minutes, TOLERANCE_MIN) << c.year << " " << ev.seasons[k].name;
        }
    }
    std::printf("seasons: largest difference %.1f min\n", worst);
}

TEST(AnnualEventsAccuracy, ExactNewAndFullMoonsOf2025NearPublishedInstants) {
    SeededDb fx;
    const sim::SolarSystem model;
    const auto ev =
        events::compute_year_events(2025, 0, 0, model, events::PhaseRows::ExactAndDaily);
    // Published new and full moons of 2025, UTC.
    const double nuevas[] = {
        jd_of(2025, 1, 29, 12, 36),  jd_of(2025, 2, 28, 0, 45),  jd_of(2025, 3, 29, 10, 58),
        jd_of(2025, 4, 27, 19, 31),  jd_of(2025, 5, 27, 3, 2),   jd_of(2025, 6, 25, 10, 31),
        jd_of(2025, 7, 24, 19, 11),  jd_of(2025, 8, 23, 6, 6),   jd_of(2025, 9, 21, 19, 54),
        jd_of(2025, 10, 21, 12, 25), jd_of(2025, 11, 20, 6, 47), jd_of(2025, 12, 20, 1, 43)};
    const double llenas[] = {
        jd_of(2025, 1, 13, 22, 27, 32), jd_of(2025, 2, 12, 13, 53), jd_of(2025, 3, 14, 6, 55),
        jd_of(2025, 4, 13, 0, 22),      jd_of(2025, 5, 12, 16, 56), jd_of(2025, 6, 11, 7, 44),
        jd_of(2025, 7, 10, 20, 37),     jd_of(2025, 8, 9, 7, 55),   jd_of(2025, 9, 7, 18, 9),
        jd_of(2025, 10, 7, 3, 48),      jd_of(2025, 11, 5, 13, 19), jd_of(2025, 12, 4, 23, 14)};
    // The two-body Moon stands within about 4 degrees of the real one: hours at 0.5 deg/hour.
    constexpr double TOLERANCE_H = 8.0;
    double worst = 0.0;
    auto check = [&](const char* type, const double* published, int n) {
        for (int k = 0; k < n; ++k) {
            int matches = 0;
            for (const auto& r : ev.lunar_phases) {
                const double hours = std::fabs(r.jd - published[k]) * 24.0;
                if (r.type == type && hours < TOLERANCE_H) {
                    ++matches;
                    worst = std::max(worst, hours);
                }
            }
            EXPECT_EQ(matches, 1) << type << " "
                                  << astro::format_utc(astro::jd_to_utc(published[k]));
        }
    };
    check("Exacta: Nueva", nuevas, 12);
    check("Exacta: Llena", llenas, 12);
    std::printf("exact phases 2025: largest difference %.2f h\n", worst);
}

TEST(AnnualEventsAccuracy, TheMoonStandsWithinFourDegreesOfAnIndependentTheory) {
    SeededDb fx;
    sim::SolarSystem model;
    // The built-in Moon follows its perigee and node but no perturbation: its largest error,
    // the evection, reaches 1.3 degrees and the others add up to a few degrees.
    constexpr double TOLERANCE_DEG = 4.5; // the largest measured is about 4 degrees
    double worst = 0.0;
    for (double jd = jd_of(2000, 1, 1); jd < jd_of(2041, 1, 1); jd += 1.37) {
        model.update_positions(jd);
        const astro::Vec3 e = model.earth();
        const astro::Vec3 m = model.moon_pos;
        const double lon = astro::normalize_deg(astro::rad2deg(std::atan2(m.y - e.y, m.x - e.x)));
        const double err = angle_diff_deg(lon, meeus_moon_longitude_j2000_deg(jd));
        worst = std::max(worst, err);
        ASSERT_LT(err, TOLERANCE_DEG) << astro::format_utc(astro::jd_to_utc(jd));
    }
    std::printf("Moon longitude 2000-2040: largest difference %.2f deg\n", worst);
}

// Every exact new and full moon of the model has exactly one alignment row of its kind within an
// hour, and every real one (from the independent theory) exactly one within the Moon's error.
TEST(AnnualEventsAccuracy, EachNewAndFullMoonOf2000To2040HasExactlyOneAlignmentRow) {
    SeededDb fx;
    const sim::SolarSystem model;
    // A Moon within about 4 degrees, moving 0.5 degree per hour against the Sun.
    constexpr double REAL_TOLERANCE_H = 8.0;
    double worst_exact_min = 0.0;
    std::vector<double> errors_h;
    for (int year = 2000; year <= 2040; ++year) {
        SCOPED_TRACE(year);
        const auto ev =
            events::compute_year_events(year, 0, 0, model, events::PhaseRows::ExactAndDaily);
        int principal = 0;
        for (const auto& p : ev.lunar_phases) {
            const bool nueva = p.type == "Exacta: Nueva";
            if (!nueva && p.type != "Exacta: Llena") {
                continue;
            }
            // An alignment in the last hour of the year may fall into the next one.
            if (p.jd < ev.start_jd + 1.0 / 24 || p.jd > ev.end_jd - 1.0 / 24) {
                continue;
            }
            ++principal;
            int matches = 0;
            for (const auto& a : ev.eclipses) {
                const double minutes = std::fabs(a.jd - p.jd) * 1440.0;
                if (minutes <= 60.0) {
                    ++matches;
                    worst_exact_min = std::max(worst_exact_min, minutes);
                    EXPECT_EQ(a.type, nueva ? "Eclipse Solar" : "Eclipse Lunar") << p.utc;
                }
            }
            EXPECT_EQ(matches, 1) << p.type << " " << p.utc;
        }
        // No alignment without its phase.
        EXPECT_GE(static_cast<int>(ev.eclipses.size()), principal);
        EXPECT_LE(static_cast<int>(ev.eclipses.size()), principal + 2);

        for (const bool nueva : {true, false}) {
            // Far enough from the year's bounds that the row cannot belong to the next year.
            for (double real :
                 true_syzygies(ev.start_jd + 0.5, ev.end_jd - 0.5, nueva ? 0.0 : 180.0)) {
                int matches = 0;
                for (const auto& a : ev.eclipses) {
                    const double hours = std::fabs(a.jd - real) * 24.0;
                    if (hours < REAL_TOLERANCE_H) {
                        ++matches;
                        errors_h.push_back(hours);
                        EXPECT_EQ(a.type, nueva ? "Eclipse Solar" : "Eclipse Lunar");
                    }
                }
                EXPECT_EQ(matches, 1) << astro::format_utc(astro::jd_to_utc(real));
            }
        }
    }
    ASSERT_GT(errors_h.size(), 1000U);
    std::sort(errors_h.begin(), errors_h.end());
    std::printf("alignments vs exact phases: largest %.1f min; vs real new and full moons: median "
                "%.2f h, largest %.2f h\n",
                worst_exact_min, errors_h[errors_h.size() / 2], errors_h.back());
}
