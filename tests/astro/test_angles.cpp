#include "astro/angles.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

using namespace astro;

TEST(NormalizeDeg, ReducesToOneTurnWithTheLibraryRemainder) {
    struct Case {
        double in, out;
    } cases[] = {{725.5, 5.5}, {-725.5, 354.5}, {360.0, 0.0},
                 {0.0, 0.0},   {-1e-20, 360.0}, {359.999, 359.999}};
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_deg(c.in), c.out) << c.in;
    }
    for (double neg_zero : {-360.0, -0.0, -720.0}) {
        const double r = normalize_deg(neg_zero);
        EXPECT_EQ(r, 0.0);
        EXPECT_TRUE(std::signbit(r)) << neg_zero;
    }
}

// Hour angles and azimuths must never come out as a full turn, whatever the rounding.
TEST(WrapDeg, OneTurnIsHalfOpenAndTheHalfTurnKeepsItsSign) {
    struct Case {
        double in, turn, half;
    } cases[] = {{725.5, 5.5, 5.5},      {-725.5, 354.5, -5.5}, {360.0, 0.0, 0.0},
                 {-1e-20, 0.0, 0.0},     {180.0, 180.0, 180.0}, {-180.0, 180.0, 180.0},
                 {190.0, 190.0, -170.0}, {-0.5, 359.5, -0.5}};
    for (const auto& c : cases) {
        EXPECT_EQ(wrap_deg_360(c.in), c.turn) << c.in;
        EXPECT_EQ(wrap_deg_180(c.in), c.half) << c.in;
    }
}

TEST(DegRad, MultiplyBeforeDividing) {
    EXPECT_EQ(deg2rad(180.0), PI);
    EXPECT_EQ(deg2rad(23.4392911), (23.4392911 * PI) / 180.0);
    EXPECT_EQ(rad2deg(PI), 180.0);
    EXPECT_EQ(rad2deg(1.0), (1.0 * 180.0) / PI);
}

TEST(SolveKepler, SolvesKeplersEquation) {
    EXPECT_EQ(solve_kepler(1.234, 0.0), 1.234);
    EXPECT_EQ(solve_kepler(-7.5, 0.0), -7.5); // not reduced to one turn
    // The root satisfies E - e sin E = M, for low and high eccentricities and any turn of M.
    for (double e : {0.01671, 0.20563, 0.7507, 0.97}) {
        for (double M : {0.1, 2.0, 3.14, 10.0, -7.5}) {
            const double E = solve_kepler(M, e);
            EXPECT_NEAR(E - e * std::sin(E), M, 1e-12) << "e " << e << ", M " << M;
        }
    }
    // Meeus, Astronomical Algorithms, ch. 30, examples 30.a and 30.b (six decimals of a degree).
    struct Published {
        double M_deg, e, E_deg;
    } published[] = {{5.0, 0.1, 5.554589}, {2.0, 0.99, 32.361007}};
    for (const auto& p : published) {
        EXPECT_NEAR(rad2deg(solve_kepler(deg2rad(p.M_deg), p.e)), p.E_deg, 5e-7) << p.e;
    }
}

// The solution is the value of exactly fifteen Newton steps, to the last bit, whether the steps
// settle early or keep trading the last bit: positions pinned elsewhere depend on it.
TEST(SolveKepler, IsTheValueOfFifteenStepsBitForBit) {
    auto fifteen_steps = [](double M, double e) {
        double E = M;
        for (int step = 0; step < 15; ++step) {
            E = E - (E - e * std::sin(E) - M) / (1 - e * std::cos(E));
        }
        return E;
    };
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mean_anomaly(-50.0, 50.0);
    std::uniform_real_distribution<double> eccentricity(0.0, 0.999);
    for (int k = 0; k < 200000; ++k) {
        const double M = mean_anomaly(rng);
        const double e = k % 4 == 0 ? 0.0 : eccentricity(rng);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(solve_kepler(M, e)),
                  std::bit_cast<std::uint64_t>(fifteen_steps(M, e)))
            << "M " << M << ", e " << e;
    }
}

TEST(RotateOrbit, ComposesNodeInclinationAndPerihelion) {
    struct Case {
        double x, y, i, node, w;
        Vec3 expected;
    } cases[] = {
        {1, 0, 0, 0, 90, {0, 1, 0}},
        {0, 1, 90, 0, 0, {0, 0, 1}},
        {1, 0, 0, 90, 0, {0, 1, 0}},
        {1, 0, 45, 90, 90, {-std::sqrt(0.5), 0, std::sqrt(0.5)}},
    };
    for (const auto& c : cases) {
        const Vec3 r = rotate_orbit(c.x, c.y, c.i, c.node, c.w);
        EXPECT_NEAR(r.x, c.expected.x, 1e-15);
        EXPECT_NEAR(r.y, c.expected.y, 1e-15);
        EXPECT_NEAR(r.z, c.expected.z, 1e-15);
    }
}

TEST(CartesianToEquatorial, TurnsByTheObliquity) {
    struct Case {
        double x, y, z, ra, dec;
    } cases[] = {
        {0, 0, 0, 0.0, 0.0},           {1, 0, 0, 0.0, 0.0},
        {-1, 0, 0, 12.0, 0.0},         {0, 1, 0, 6.0, 23.4392911},
        {0, -1, 0, 18.0, -23.4392911}, {0, 0, 2, 18.0, 90.0 - 23.4392911},
    };
    for (const auto& c : cases) {
        const Equatorial q = cartesian_to_equatorial(c.x, c.y, c.z);
        EXPECT_NEAR(q.ra_hours, c.ra, 1e-12) << c.x << "," << c.y << "," << c.z;
        EXPECT_NEAR(q.dec_deg, c.dec, 1e-12);
    }
    EXPECT_EQ(cartesian_to_equatorial(0, 0, 0).ra_hours, 0.0);
}

TEST(SolarLongitude, MatchesPublishedLongitudes) {
    // Meeus, Astronomical Algorithms, example 25.a: 1992 October 13.0, apparent longitude
    // 199.90895 degrees (five decimals, from rounded intermediate values).
    EXPECT_NEAR(solar_apparent_longitude_deg(2448908.5), 199.90895, 2e-5);
    // Published: the Sun's apparent longitude is 0 at the March equinox 2025-03-20 09:01 UTC.
    const double at_equinox = solar_apparent_longitude_deg(2460754.876);
    EXPECT_LT(std::min(at_equinox, 360.0 - at_equinox), 0.01);
    for (double jd = 2400000.5; jd < 2500000.0; jd += 3791.3) {
        const double l = solar_apparent_longitude_deg(jd);
        EXPECT_GE(l, 0.0);
        EXPECT_LE(l, 360.0);
    }
}

// The constants against their published definitions: the WGS 84 defining parameters (NGA
// TR8350.2) as ERFA's eraEform hands them over, the IAU 2012 au, and the SI speed of light.
TEST(Constants, MatchTheirPublishedDefinitions) {
    const Ellipsoid earth = wgs84();
    EXPECT_EQ(earth.equatorial_radius_km, 6378.137);
    EXPECT_NEAR(1.0 / earth.flattening, 298.257223563, 1e-9);
    EXPECT_EQ(KM_PER_AU, 149597870.7);
    EXPECT_NEAR(C_AU_PER_DAY * KM_PER_AU / 86400.0, 299792.458, 1e-9); // km/s
}
