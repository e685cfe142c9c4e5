#include "astro/ephemeris.hpp"

#include <erfa.h>
#include <erfam.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

#include "full_theory_cases.inc"

using astro::Planet;
using astro::Vec3;

constexpr double RAD_ARCSEC = 180.0 * 3600.0 / ERFA_DPI;
constexpr double KM_PER_AU = ERFA_DAU / 1000.0;

double wrap_pi(double a) {
    return std::remainder(a, 2.0 * ERFA_DPI);
}

// Angle between two directions, arcseconds.
double separation_arcsec(const Vec3& a, const Vec3& b) {
    double pa[3] = {a.x, a.y, a.z};
    double pb[3] = {b.x, b.y, b.z};
    return eraSepp(pa, pb) * RAD_ARCSEC;
}

// The model's ecliptic of J2000.0 onto the mean equator of J2000.0 (obliquity 84381.448").
Vec3 to_equator(const Vec3& v) {
    const double e = 84381.448 / RAD_ARCSEC;
    return {v.x, v.y * std::cos(e) - v.z * std::sin(e), v.y * std::sin(e) + v.z * std::cos(e)};
}

// Geocentric ecliptic longitude (of date, with nutation in longitude added when `apparent`),
// latitude (deg) of a J2000 ecliptic vector at tt_jd, through ERFA's IAU 2006 ecliptic.
void of_date_deg(const Vec3& v, double tt_jd, bool apparent, double& lon_deg, double& lat_deg) {
    const Vec3 q = to_equator(v);
    double rm[3][3];
    eraEcm06(tt_jd, 0.0, rm);
    double p[3] = {q.x, q.y, q.z};
    double e[3];
    eraRxp(rm, p, e);
    double lon = 0.0, lat = 0.0;
    eraC2s(e, &lon, &lat);
    if (apparent) {
        double dpsi = 0.0, deps = 0.0;
        eraNut06a(tt_jd, 0.0, &dpsi, &deps);
        lon += dpsi;
    }
    lon_deg = eraAnp(lon) * 180.0 / ERFA_DPI;
    lat_deg = lat * 180.0 / ERFA_DPI;
}

struct PlanetName {
    const char* name;
    Planet planet;
    double nearest_au; ///< smallest distance from the Earth: the truncation's R bound is 0.1" there
};
constexpr PlanetName PLANETS[] = {
    {"mercury", Planet::Mercury, 0.549}, {"venus", Planet::Venus, 0.264},
    {"earth", Planet::Earth, 0.264},     {"mars", Planet::Mars, 0.372},
    {"jupiter", Planet::Jupiter, 3.95},  {"saturn", Planet::Saturn, 7.99},
    {"uranus", Planet::Uranus, 17.2},    {"neptune", Planet::Neptune, 28.8},
};

} // namespace

// The truncated tables against the complete theories as the package's own code evaluates them
// (tests/astro/full_theory_cases.inc, 1900–2100): within the truncation's strict bounds.
TEST(Ephemeris, TruncatedTablesStayWithinTheirBoundOfTheFullTheories) {
    double worst_planet = 0.0, worst_moon = 0.0, worst_moon_km = 0.0;
    for (const FullTheoryCase& c : FULL_THEORY_CASES) {
        SCOPED_TRACE(std::string(c.body) + " at " + std::to_string(c.tt_jd));
        const std::string body = c.body;
        if (body == "moon") {
            const astro::EclipticSpherical s = astro::elp_mpp02_spherical(c.tt_jd);
            const double dl = wrap_pi(s.lon_rad - c.l_rad) * std::cos(c.b_rad) * RAD_ARCSEC;
            const double db = (s.lat_rad - c.b_rad) * RAD_ARCSEC;
            EXPECT_LE(std::fabs(dl), 0.1);
            EXPECT_LE(std::fabs(db), 0.1);
            EXPECT_LE(std::fabs(s.r - c.r), 1.0);
            worst_moon = std::max({worst_moon, std::fabs(dl), std::fabs(db)});
            worst_moon_km = std::max(worst_moon_km, std::fabs(s.r - c.r));
            continue;
        }
        if (body == "pluto") {
            // The whole series is kept: the same numbers up to rounding.
            const astro::EclipticSpherical s = astro::pluto_spherical(c.tt_jd);
            EXPECT_NEAR(wrap_pi(s.lon_rad - c.l_rad), 0.0, 1e-12);
            EXPECT_NEAR(s.lat_rad, c.b_rad, 1e-12);
            EXPECT_NEAR(s.r, c.r, 1e-10);
            continue;
        }
        const auto it = std::find_if(std::begin(PLANETS), std::end(PLANETS),
                                     [&](const PlanetName& p) { return body == p.name; });
        ASSERT_NE(it, std::end(PLANETS));
        const astro::EclipticSpherical s = astro::vsop87b_spherical(it->planet, c.tt_jd);
        const double dl = wrap_pi(s.lon_rad - c.l_rad) * std::cos(c.b_rad) * RAD_ARCSEC;
        const double db = (s.lat_rad - c.b_rad) * RAD_ARCSEC;
        const double dr = (s.r - c.r) / it->nearest_au * RAD_ARCSEC;
        // Heliocentric L and B within 0.1" scaled to the nearest approach (Mercury's 0.12" the
        // largest), R within 0.1" as an arc at the nearest approach.
        EXPECT_LE(std::fabs(dl), 0.12);
        EXPECT_LE(std::fabs(db), 0.12);
        EXPECT_LE(std::fabs(dr), 0.1);
        worst_planet = std::max({worst_planet, std::fabs(dl), std::fabs(db), std::fabs(dr)});
    }
    std::printf("largest difference from the full theories: planets %.4f\", Moon %.4f\" and "
                "%.3f km\n",
                worst_planet, worst_moon, worst_moon_km);
}

// Published reference places.
TEST(Ephemeris, AgreesWithPublishedPlaces) {
    struct Case {
        const char* what;
        Planet planet;
        double tt_jd, lon_rad, lat_rad, r_au;
    };
    // The VSOP87 distribution's check file (vsop87.chk), Mars at JD 2415020.0, and Venus at the
    // date of Meeus' Example 32.a (1992-12-20 0h TD), both of the complete VSOP87B as quoted by
    // the astronomia package's test suite (test/planetposition.test.js).
    const Case cases[] = {
        {"Mars, vsop87.chk", Planet::Mars, 2415020.0, 5.018579265623366, -0.02740734998738619,
         1.421877771845356},
        {"Venus, Meeus 32.a", Planet::Venus, 2448976.5, 0.45749253478276586, -0.045729822980889484,
         0.7246016739689574},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const astro::EclipticSpherical s = astro::vsop87b_spherical(c.planet, c.tt_jd);
        EXPECT_LE(std::fabs(wrap_pi(s.lon_rad - c.lon_rad)) * RAD_ARCSEC, 0.1);
        EXPECT_LE(std::fabs(s.lat_rad - c.lat_rad) * RAD_ARCSEC, 0.1);
        EXPECT_NEAR(s.r, c.r_au, 2e-7);
    }
}

// Meeus, Astronomical Algorithms, 2nd ed., Example 37.a: Pluto on 1992-10-13 0h TD,
// l = 232.74071°, b = 14.58782°, r = 29.711111 AU (to the digits printed).
TEST(Ephemeris, PlutoMatchesMeeusExample) {
    const astro::EclipticSpherical s = astro::pluto_spherical(2448908.5);
    EXPECT_NEAR(s.lon_rad * 180.0 / ERFA_DPI, 232.74071, 0.6e-5);
    EXPECT_NEAR(s.lat_rad * 180.0 / ERFA_DPI, 14.58782, 0.6e-5);
    EXPECT_NEAR(s.r, 29.711111, 0.6e-6);
    EXPECT_TRUE(astro::pluto_series_covers(2448908.5));
    EXPECT_FALSE(astro::pluto_series_covers(astro::PLUTO_SERIES_LAST_JD + 1.0));
}

// The Moon against JPL Horizons (DE441), apparent ecliptic longitude and latitude of date, rows
// of 1900-01-01 and 2050-01-01 0h UT as the astronomia package's test/elpmpp02.test.js quotes
// them (with Horizons' ΔT). Our place is geometric plus nutation: the Moon's light time and
// aberration together move it by about 1", so 1.5" is allowed. (The rows' distances are not
// geocentric and are left out, as the package's test leaves them.)
TEST(Ephemeris, MoonMatchesJplHorizons) {
    struct Case {
        double ut_jd, delta_t_s, lon_deg, lat_deg;
    };
    const Case cases[] = {
        {2415020.5, -1.977000, 272.4162611, 1.1082667},
        {2469807.5, 69.183922, 18.6755980, 3.3912135},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ut_jd);
        const double tt = c.ut_jd + c.delta_t_s / 86400.0;
        double lon = 0.0, lat = 0.0;
        of_date_deg(astro::moon_position_au(tt), tt, true, lon, lat);
        const double dl = std::remainder(lon - c.lon_deg, 360.0) * 3600.0;
        const double db = (lat - c.lat_deg) * 3600.0;
        std::printf("Moon vs Horizons: %.3f\" in longitude, %.3f\" in latitude\n", dl, db);
        EXPECT_LE(std::fabs(dl), 1.5);
        EXPECT_LE(std::fabs(db), 1.5);
    }
}

// Meeus, Example 47.a: the Moon on 1992-04-12 0h TD, geometric, mean equinox of date:
// lambda = 133.162655°, beta = -3.229126°, distance 368409.7 km. Meeus' own series is the
// truncated ELP-2000/82 (about 10" in longitude, 4" in latitude): allowed that much.
TEST(Ephemeris, MoonMatchesMeeusExample) {
    const double tt = 2448724.5;
    double lon = 0.0, lat = 0.0;
    of_date_deg(astro::moon_position_au(tt), tt, false, lon, lat);
    EXPECT_LE(std::fabs(lon - 133.162655) * 3600.0, 10.0);
    EXPECT_LE(std::fabs(lat - -3.229126) * 3600.0, 4.0);
    EXPECT_NEAR(norm(astro::moon_position_au(tt)) * KM_PER_AU, 368409.7, 10.0);
}

// Cross-checks with ERFA over 1950–2050: the Earth against eraEpv00 (VSOP2000-based, within
// 11 km of DE405: 0.02" at 1 AU; the frames' equinoxes differ by under 0.1"), the Moon against
// eraMoon98 (Meeus' truncated series: about 10" and 4").
TEST(Ephemeris, AgreesWithErfasOwnSeries) {
    for (double tt = 2433282.5; tt <= 2469807.5; tt += 1234.5) {
        SCOPED_TRACE(tt);
        double pvh[2][3], pvb[2][3];
        eraEpv00(tt, 0.0, pvh, pvb);
        const Vec3 earth_erfa{pvh[0][0], pvh[0][1], pvh[0][2]};
        const Vec3 earth = to_equator(astro::planet_position_au(Planet::Earth, tt));
        EXPECT_LE(separation_arcsec(earth, earth_erfa), 0.15);
        EXPECT_NEAR(norm(earth), norm(earth_erfa), 20.0 / KM_PER_AU);

        double pvm[2][3];
        eraMoon98(tt, 0.0, pvm);
        const Vec3 moon_erfa{pvm[0][0], pvm[0][1], pvm[0][2]};
        EXPECT_LE(separation_arcsec(to_equator(astro::moon_position_au(tt)), moon_erfa), 12.0);
    }
}

// Velocities are the analytic rates of the same series: a central difference over 0.01 day
// agrees to 1e-6 of the speed.
TEST(Ephemeris, VelocitiesAreTheRatesOfThePositions) {
    const double tt = 2460676.5;
    const double h = 0.005;
    for (const PlanetName& p : PLANETS) {
        SCOPED_TRACE(p.name);
        const astro::StateVector s = astro::planet_state(p.planet, tt);
        const Vec3 d = (astro::planet_position_au(p.planet, tt + h) -
                        astro::planet_position_au(p.planet, tt - h)) *
                       (1.0 / (2.0 * h));
        EXPECT_LE(norm(s.vel_au_per_day - d), 1e-6 * norm(d));
        EXPECT_LE(norm(s.pos_au - astro::planet_position_au(p.planet, tt)), 1e-12);
    }
    const astro::StateVector m = astro::moon_state(tt);
    const Vec3 dm =
        (astro::moon_position_au(tt + h) - astro::moon_position_au(tt - h)) * (1.0 / (2.0 * h));
    EXPECT_LE(norm(m.vel_au_per_day - dm), 1e-5 * norm(dm));
    const astro::StateVector pl = astro::pluto_state(tt);
    const auto pluto_at = [](double t) {
        const astro::EclipticSpherical s = astro::pluto_spherical(t);
        return Vec3{s.r * std::cos(s.lat_rad) * std::cos(s.lon_rad),
                    s.r * std::cos(s.lat_rad) * std::sin(s.lon_rad), s.r * std::sin(s.lat_rad)};
    };
    EXPECT_LE(norm(pl.pos_au - pluto_at(tt)), 1e-12);
    const Vec3 dp = (pluto_at(tt + h) - pluto_at(tt - h)) * (1.0 / (2.0 * h));
    EXPECT_LE(norm(pl.vel_au_per_day - dp), 1e-6 * norm(dp));
}
