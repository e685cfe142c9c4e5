// The magnitude laws against the values their publishers print for a given geometry: Mallama and
// Hilton's own test output (the supplementary program of their 2018 paper, file
// Ap_Mag_Output_V3.txt), and JPL Horizons' APmag and T-mag for an asteroid and a comet.
#include "astro/magnitude.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

using astro::Planet;

astro::Photometry photometry(std::optional<double> h, std::optional<double> m1,
                             std::optional<double> k1) {
    astro::Photometry p;
    p.h_mag = h;
    p.m1_mag = m1;
    p.k1 = k1;
    return p;
}

TEST(PlanetMagnitude, ReproducesThePublishedTestOutputOfTheLaws) {
    // r (AU), delta (AU), phase angle (deg), sub-solar and sub-observer latitudes (deg), year, and
    // the published V. The Mars values include rotation and season terms the law here leaves out
    // (the paper's own Mars values differ from the bare law by up to 0.073 mag here), hence
    // their wider tolerance; the others are printed to 0.001.
    const struct {
        Planet planet;
        astro::PhaseGeometry g;
        astro::SubLatitudes lat;
        double year;
        double v, tol;
    } cases[] = {
        {Planet::Mercury, {0.310295423552, 1.32182643625754, 1.1677}, {}, 2006, -2.477, 5e-4},
        {Planet::Mercury, {0.413629222334, 0.92644808718613, 90.1662}, {}, 2006, 0.181, 5e-4},
        {Planet::Mercury, {0.448947624811, 0.56004973217883, 178.7284}, {}, 2006, 7.167, 5e-4},
        // Venus near full, in a broad crescent, and in the thin crescent of the second law.
        {Planet::Venus, {0.722722540169, 1.71607489554051, 1.3232}, {}, 2006, -3.917, 5e-4},
        {Planet::Venus, {0.721480714554, 0.37762511206278, 124.1348}, {}, 2006, -4.916, 5e-4},
        {Planet::Venus, {0.726166592736, 0.28889582420642, 179.1845}, {}, 2006, -3.090, 5e-4},
        {Planet::Mars, {1.381191244505, 0.37274381097911, 4.8948}, {}, 2006, -2.862, 0.1},
        {Planet::Mars, {1.664150453905, 2.58995164518460, 11.5877}, {}, 2006, 1.788, 0.1},
        {Planet::Jupiter, {5.446231815414, 6.44985867459088, 0.2446}, {}, 2006, -1.667, 5e-4},
        {Planet::Jupiter, {4.957681473205, 3.95393078136013, 0.3431}, {}, 2006, -2.934, 5e-4},
        {Planet::Jupiter, {5.227587855371, 5.23501920009381, 147.0989}, {}, 2006, 0.790, 5e-4},
        // Saturn with its rings open 26°.
        {Planet::Saturn,
         {9.014989659493, 8.03160470546889, 0.1055},
         {-26.224864126755417, -26.332275658328648},
         2006,
         -0.552,
         5e-4},
        {Planet::Uranus,
         {18.321003215845, 17.3229728525108, 0.0410},
         {-20.29, -20.28},
         2006,
         5.381,
         5e-4},
        {Planet::Uranus,
         {19.38003071775, 11.1884243801383, 161.7728},
         {-71.16, 55.11},
         2006,
         8.318,
         5e-4},
        {Planet::Neptune, {30.322109867761, 31.3091610098214, 0.0549}, {}, 1970.8963, 7.997, 5e-4},
        {Planet::Neptune, {30.028181709541, 29.0158521665744, 0.0381}, {}, 2009.6299, 7.701, 5e-4},
        {Planet::Neptune, {29.94386311956, 0.00940968942251, 88.4363}, {}, 2018.1409, -8.296, 5e-4},
    };
    double worst = 0.0;
    for (const auto& c : cases) {
        const auto m = astro::planet_magnitude(c.planet, c.g, c.lat, c.year);
        ASSERT_TRUE(m.has_value());
        EXPECT_NEAR(*m, c.v, c.tol)
            << "planet " << static_cast<int>(c.planet) << " phase " << c.g.phase_deg;
        worst = std::max(worst, std::abs(*m - c.v));
    }
    std::printf("largest difference from the published test output: %.4f mag\n", worst);
}

TEST(PlanetMagnitude, SaturnsRingsBrightenItAndTheLawStopsWhereThePaperDoes) {
    const astro::PhaseGeometry g{9.5, 8.5, 3.0};
    const double edge_on = *astro::planet_magnitude(Planet::Saturn, g, {0.0, 0.0});
    const double open = *astro::planet_magnitude(Planet::Saturn, g, {25.0, 25.0});
    // Wide open rings add about 0.8 mag of light (-1.825 sin 25° and the opposition surge term).
    EXPECT_LT(open, edge_on - 0.7);
    // Sun and Earth on opposite faces: the rings are seen unlit, as edge-on.
    EXPECT_DOUBLE_EQ(*astro::planet_magnitude(Planet::Saturn, g, {2.0, -2.0}), edge_on);
    EXPECT_FALSE(astro::planet_magnitude(Planet::Saturn, {9.5, 8.5, 7.0}, {10, 10}).has_value());
    EXPECT_FALSE(astro::planet_magnitude(Planet::Earth, g).has_value());
}

TEST(SmallBodyMagnitude, MatchesHorizonsForAnAsteroidAndAComet) {
    // 15 Eunomia, 2024-01-01: H 5.43, G 0.23, r 2.348, delta 3.082, phase 13.97°; Horizons APmag
    // 10.445 (rounded geometry, hence 0.02).
    EXPECT_NEAR(astro::hg_magnitude(5.43, 0.23, {2.348, 3.082, 13.97}), 10.445, 0.02);
    // 1P/Halley, 2024-01-01: the Small-Body Database's M1 5.5 and K1 8.0 (ICQ 2005 Handbook),
    // r 35.14339998453, delta 34.3019476043591; Horizons T-mag 25.543. K1 multiplies log10(r)
    // itself: taken as 2.5 K1 it would give 43.
    const astro::PhaseGeometry halley{35.14339998453, 34.3019476043591, 0.8436};
    EXPECT_NEAR(astro::comet_magnitude(5.5, 8.0, halley), 25.543, 0.001);
    EXPECT_NEAR(*astro::small_body_magnitude(photometry({}, 5.5, 8.0), halley), 25.543, 0.001);
}

TEST(SmallBodyMagnitude, TheHgLawAtItsFixedPointsAndDefaults) {
    // At unit distances and zero phase the magnitude is H whatever G.
    for (const double g : {0.0, 0.15, 0.4}) {
        EXPECT_NEAR(astro::hg_magnitude(7.0, g, {1.0, 1.0, 0.0}), 7.0, 1e-12);
    }
    // A body with H and no G takes G = 0.15; with nothing it has no magnitude.
    const astro::PhaseGeometry g{2.0, 1.5, 20.0};
    EXPECT_DOUBLE_EQ(*astro::small_body_magnitude(photometry(9.0, {}, {}), g),
                     astro::hg_magnitude(9.0, 0.15, g));
    EXPECT_FALSE(astro::small_body_magnitude({}, g).has_value());
    // A comet's M1 without K1 is no law.
    EXPECT_FALSE(astro::small_body_magnitude(photometry({}, 9.0, {}), g).has_value());
}

TEST(PhaseGeometry, DistancesAndTheAngleAtTheBody) {
    // The Sun at 1 AU along x; the body 1 AU along y from the Earth: r = sqrt 2, phase 45°.
    const astro::PhaseGeometry g = astro::phase_geometry({0, 1, 0}, {1, 0, 0});
    EXPECT_NEAR(g.r_au, std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(g.delta_au, 1.0, 1e-15);
    EXPECT_NEAR(g.phase_deg, 45.0, 1e-12);
    // At opposition the phase is zero; at inferior conjunction 180°.
    EXPECT_NEAR(astro::phase_geometry({-2, 0, 0}, {1, 0, 0}).phase_deg, 0.0, 1e-12);
    EXPECT_NEAR(astro::phase_geometry({0.3, 0, 0}, {1, 0, 0}).phase_deg, 180.0, 1e-12);
}

} // namespace
