// The drawn shape of an orbit: the body's own positions lie on it within the stated chord
// tolerance, a comet's perihelion included, and open orbits stop at the distance asked for.
#include "simulation/orbit_outline.hpp"
#include "simulation/solar_system.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double PI = 3.14159265358979323846;

double segment_distance(const sim::Point2& p, const sim::Point2& a, const sim::Point2& b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    const double t =
        len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double polyline_distance(const sim::Point2& p, const std::vector<sim::Point2>& line, bool closed) {
    double best = std::numeric_limits<double>::infinity();
    const std::size_t n = line.size();
    for (std::size_t k = 0; k + 1 < n; ++k) {
        best = std::min(best, segment_distance(p, line[k], line[k + 1]));
    }
    if (closed && n > 1) {
        best = std::min(best, segment_distance(p, line[n - 1], line[0]));
    }
    return best;
}

sim::OrbitalEl elements(double a, double e, double i, double node, double w, double m0) {
    sim::OrbitalEl el;
    el.a = a;
    el.e = e;
    el.i_deg = i;
    el.Omega_deg = node;
    el.omega_deg = w;
    el.M0_deg = m0;
    el.epoch_jd = 2451545.0;
    el.has = true;
    el.is_jpl = true;
    return el;
}

// Closed orbits: wherever the body goes in one period (densely near perihelion, where the old
// sampling by time left long chords), it stays within a chord's sag a (2 pi / n)^2 / 8 of the
// outline; the outline starts at perihelion.
TEST(OrbitOutline, ClosedOrbitsHoldTheBodyWithinTheChordTolerance) {
    struct Case {
        const char* name;
        sim::OrbitalEl el;
        int count;
    } cases[] = {
        {"circle", elements(1.0, 0.0, 0.0, 0.0, 0.0, 10.0), 64},
        {"Earth-like", elements(1.00000261, 0.01671123, 0.0, 0.0, 102.9, 100.0), 256},
        {"inclined asteroid", elements(2.77, 0.0786, 10.6, 80.3, 73.5, 334.3), 128},
        {"Halley-like comet", elements(17.83, 0.96714, 162.26, 58.42, 111.33, 38.4), 1024},
        {"near-parabolic", elements(150.0, 0.995, 45.0, 200.0, 300.0, 359.99), 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto line = sim::orbit_outline(c.el, c.count, 0.0);
        ASSERT_EQ(line.size(), static_cast<std::size_t>(c.count));
        const double step = 2 * PI / c.count;
        const double sag = c.el.a * step * step / 8;
        const double n = sim::mean_motion(c.el);
        const double period = 2 * PI / n;
        // Perihelion passage: M = 0.
        const double t_peri = c.el.epoch_jd - (c.el.M0_deg * PI / 180) / n;
        const sim::Vec3 peri = sim::position_at("x", c.el, t_peri);
        EXPECT_NEAR(line.front().x, peri.x, 1e-9 * c.el.a);
        EXPECT_NEAR(line.front().y, peri.y, 1e-9 * c.el.a);
        double worst = 0;
        for (int k = 0; k < 4000; ++k) {
            // Half the times spread over the period, half within 2 % of it around perihelion.
            const double f = k < 2000 ? k / 2000.0 : (k - 3000) / 2000.0 * 0.04;
            const sim::Vec3 p = sim::position_at("x", c.el, t_peri + f * period);
            worst = std::max(worst, polyline_distance({p.x, p.y}, line, true));
        }
        EXPECT_LE(worst, sag * 1.0001 + 1e-12) << "sag bound " << sag;
    }
}

// Open orbits: the arc runs out to r_max on both sides of perihelion and holds the body there.
TEST(OrbitOutline, OpenOrbitsDrawTheArcWithinTheDistanceAsked) {
    struct Case {
        const char* name;
        sim::OrbitalEl el;
        double r_max;
    } cases[] = {
        {"hyperbola", elements(-2.0, 1.3, 20.0, 40.0, 60.0, 0.0), 12.0},
        {"hyperbola, positive a", elements(0.8, 3.0, 120.0, 10.0, 250.0, 0.0), 8.0},
        {"parabola", elements(0.3, 1.0, 70.0, 300.0, 15.0, 0.0), 10.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto line = sim::orbit_outline(c.el, 2048, c.r_max);
        ASSERT_EQ(line.size(), 2048u);
        // Ends at r_max (the ecliptic projection of a point at r_max is at most r_max away).
        for (const auto& end : {line.front(), line.back()}) {
            EXPECT_LE(std::hypot(end.x, end.y), c.r_max * (1 + 1e-12));
        }
        const double q = sim::apsis_distances(c.el).q;
        const double n = sim::mean_motion(c.el);
        double worst = 0;
        int inside = 0;
        for (int k = -400; k <= 400; ++k) {
            // Times around perihelion passage (M0 = 0 at the epoch), out to where r > r_max.
            const double t =
                c.el.epoch_jd + k * (std::sqrt(c.r_max * c.r_max * c.r_max) / 400) / n / 4;
            const sim::Vec3 p = sim::position_at("x", c.el, t);
            const double r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
            if (r >= c.r_max) {
                continue;
            }
            ++inside;
            worst = std::max(worst, polyline_distance({p.x, p.y}, line, false));
        }
        EXPECT_GT(inside, 50);
        EXPECT_LE(worst, 1e-3 * c.r_max);
        // Perihelion (M0 = 0 at the epoch) sits in the middle of the arc.
        const sim::Vec3 peri = sim::position_at("x", c.el, c.el.epoch_jd);
        const double mid_x = (line[1023].x + line[1024].x) / 2;
        const double mid_y = (line[1023].y + line[1024].y) / 2;
        EXPECT_LT(std::hypot(mid_x - peri.x, mid_y - peri.y), 1e-4 * q);
        // Nothing to draw when perihelion lies beyond the distance asked.
        EXPECT_TRUE(sim::orbit_outline(c.el, 100, q * 0.99).empty());
    }
}

TEST(OrbitOutline, DegenerateRequestsGiveNothing) {
    EXPECT_TRUE(sim::orbit_outline(elements(1.0, 0.1, 0, 0, 0, 0), 1, 0.0).empty());
    EXPECT_TRUE(sim::orbit_outline(elements(0.0, 0.1, 0, 0, 0, 0), 100, 0.0).empty());
}

// Level of detail: an orbit wholly under the Sun's disc is not drawn; any other gets the samples
// of its size on screen, an open orbit those of its drawn extent.
TEST(OrbitOutline, OrbitsUnderTheSunsDiscAreNotDrawnOthersBySizeOnScreen) {
    struct Case {
        const char* name;
        sim::OrbitalEl el;
        double px_per_au, covered_px;
        int samples;
        double r_max_au;
    } cases[] = {
        // Aphelion 2.2 px from the Sun: under a disc of 5 px with its antialiased rim.
        {"tiny orbit under the disc", elements(0.02, 0.1, 5, 0, 0, 0), 100.0, 5.0, 0, 0.0},
        // 3.3 px: its outermost pixels would show past the rim.
        {"just past the rim", elements(0.03, 0.1, 5, 0, 0, 0), 100.0, 5.0, 64, 0.0},
        {"nothing covers it", elements(0.02, 0.1, 5, 0, 0, 0), 100.0, 0.0, 64, 0.0},
        {"belt asteroid", elements(3.0, 0.1, 5, 0, 0, 0), 100.0, 5.0, 128, 0.0},
        {"belt asteroid zoomed out under the disc", elements(3.0, 0.1, 5, 0, 0, 0), 0.5, 5.0, 0,
         0.0},
        // 2 pi sqrt(4000 / 2) = 281 and 2 pi sqrt(6000 / 2) = 344 points.
        {"hyperbola to the extent", elements(-2.0, 1.3, 20, 40, 60, 0), 100.0, 5.0, 512, 40.0},
        {"far parabola to three perihelia", elements(20.0, 1.0, 20, 40, 60, 0), 100.0, 5.0, 512,
         60.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const sim::OrbitDetail d =
            sim::orbit_detail(c.el, c.px_per_au, c.covered_px, 0.25, 64, 8192, 40.0);
        EXPECT_EQ(d.samples, c.samples);
        EXPECT_EQ(d.r_max_au, c.r_max_au);
    }
}

TEST(OrbitOutline, SampleCountFollowsSizeAndZoomInPowersOfTwo) {
    struct Case {
        double size_au, px_per_au;
        int expected;
    } cases[] = {
        {3.0, 100.0, 128},    // 2 pi sqrt(300 / 2) = 77
        {1.0, 50000.0, 1024}, // 2 pi sqrt(25000) = 993
        {1.0, 60000.0, 2048}, // 1088: past 1024
        {0.01, 100.0, 64},    // never below the minimum
        {30.0, 1e6, 8192},    // never above the maximum
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sim::outline_samples(c.size_au, c.px_per_au, 0.25, 64, 8192), c.expected)
            << c.size_au << " AU at " << c.px_per_au;
    }
}

} // namespace
