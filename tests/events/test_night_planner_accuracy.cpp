// Rise, transit and set against published times and against independent computations. Each test
// prints its largest difference; the tolerances are the ones observers' tables are held to.
#include "astro/apparent.hpp"
#include "astro/delta_t.hpp"
#include "astro/time.hpp"
#include "events/night_planner.hpp"
#include "simulation/solar_system.hpp"
#include "store/model_store.hpp"
#include "support/jd.hpp"
#include "support/temp_root.hpp"

#include <erfa.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using testing_support::jd_of;

namespace {

const astro::ObserverSite MADRID{.lat_deg = 40.4168, .lon_deg = -3.7038, .height_m = 0.0};

struct ScanEvent {
    double jd = 0.0;
    bool rising = false;
};

std::vector<ScanEvent> dense_moon_scan(const events::SkyEphemeris& eph,
                                       const astro::ObserverSite& place, double from, double to);

// One seeded database and its model for the whole file: building them is most of the cost.
class Planner : public testing::Test {
protected:
    static void SetUpTestSuite() {
        db_ = std::make_unique<testing_support::SeededDb>();
        const sim::SolarSystem model = store::load_model(db_->db_path());
        eph_ = std::make_unique<events::SkyEphemeris>(model);
    }
    static void TearDownTestSuite() {
        scan_.reset();
        eph_.reset();
        db_.reset();
    }
    static const events::SkyEphemeris& eph() { return *eph_; }
    /// The dense scan of the Moon at Madrid from 2025-01-01 over 368 days, computed once.
    static const std::vector<ScanEvent>& moon_scan();

private:
    static inline std::unique_ptr<testing_support::SeededDb> db_;
    static inline std::unique_ptr<events::SkyEphemeris> eph_;
    static inline std::unique_ptr<std::vector<ScanEvent>> scan_;
};

double minutes_between(double a_jd, double b_jd) {
    return std::fabs(a_jd - b_jd) * 1440.0;
}

std::string text_of(double jd) {
    return astro::format_utc(astro::jd_to_utc(jd));
}

// The zero of f in [a, b] by bisection to a tenth of a second; f(a) and f(b) differ in sign.
template <class F> double bisect(F&& f, double a, double b) {
    double fa = f(a);
    while (b - a > 1e-6) {
        const double m = (a + b) / 2;
        const double fm = f(m);
        if ((fm < 0) == (fa < 0)) {
            a = m;
            fa = fm;
        } else {
            b = m;
        }
    }
    return (a + b) / 2;
}

// Every rise and set of the Moon's upper limb at the 34' horizon in [from, to), found by
// sampling its altitude every minute and interpolating between the two samples around each
// change of sign: a brute-force search that knows nothing of culminations.
std::vector<ScanEvent> dense_moon_scan(const events::SkyEphemeris& eph,
                                       const astro::ObserverSite& place, double from, double to) {
    const events::SkyTarget moon = events::moon_target();
    astro::ApparentFrame frame = astro::apparent_frame_at(from);
    auto limb = [&](double t) {
        if (std::fabs(t - frame.utc_jd) > 0.5) {
            frame = astro::apparent_frame_at(t);
        }
        const auto geo = eph.apparent_place(moon, frame, t);
        const auto topo = astro::topocentric_place(frame, geo, t, place);
        const double semidiameter_deg = astro::rad2deg(
            std::asin(astro::MOON_RADIUS_KM / (topo.distance_au * astro::KM_PER_AU)));
        return astro::horizontal_of(frame, geo, t, place).alt_deg + semidiameter_deg + 34.0 / 60.0;
    };
    std::vector<ScanEvent> out;
    const long minutes = std::lround((to - from) * 1440.0);
    double t0 = from;
    double f0 = limb(t0);
    for (long k = 1; k <= minutes; ++k) {
        const double t1 = from + static_cast<double>(k) / 1440.0;
        const double f1 = limb(t1);
        if ((f0 < 0) != (f1 < 0)) {
            out.push_back({t0 + (t1 - t0) * f0 / (f0 - f1), f1 >= 0});
        }
        t0 = t1;
        f0 = f1;
    }
    return out;
}

const std::vector<ScanEvent>& Planner::moon_scan() {
    if (!scan_) {
        const double from = jd_of(2025, 1, 1);
        scan_ = std::make_unique<std::vector<ScanEvent>>(
            dense_moon_scan(eph(), MADRID, from, from + 368));
    }
    return *scan_;
}

} // namespace

TEST(DeltaT, FollowsTheObservedValuesAndJoinsItsPieces) {
    // Observed ΔT at the start of each year (seconds), from the Astronomical Almanac's table.
    const struct {
        double year;
        double observed_s;
    } observed[] = {{1700.0, 9.0},  {1800.0, 13.7},  {1900.0, -2.7},  {1950.0, 29.15},
                    {1980.0, 50.5}, {2000.0, 63.83}, {2010.0, 66.07}, {2020.0, 69.36}};
    for (const auto& o : observed) {
        SCOPED_TRACE(o.year);
        // The polynomials are fits: within 2.5 s over the telescopic era (the fit for 2005-2050
        // runs ahead of the Earth, which has sped up since).
        EXPECT_NEAR(astro::delta_t_seconds(o.year), o.observed_s, 2.5);
    }
    for (double boundary : {-500.0, 500.0, 1600.0, 1700.0, 1800.0, 1860.0, 1900.0, 1920.0, 1941.0,
                            1961.0, 1986.0, 2005.0, 2050.0, 2150.0}) {
        SCOPED_TRACE(boundary);
        EXPECT_NEAR(astro::delta_t_seconds(boundary - 1e-9), astro::delta_t_seconds(boundary), 5.0);
    }
    // Where UTC is defined TT − UTC counts its leap seconds (32 s of TAI − UTC in 2000, IERS
    // Bulletin C) and ΔT is left to the Earth's rotation.
    EXPECT_NEAR((astro::tt_jd_from_utc(2451545.0) - 2451545.0) * 86400.0, 32.0 + 32.184, 1e-4);
}

TEST(SiderealTime, EarthRotationAngleAtJ2000) {
    // IERS Conventions (2010), eq. 5.15: ERA at J2000.0 UT1 is 0.7790572732640 turns; the UTC
    // instant of that UT1 is UT1 − UTC (0.36 s) earlier.
    const double utc = 2451545.0 - astro::ut1_minus_utc_days(2451545.0);
    EXPECT_NEAR(astro::earth_rotation_angle_deg(utc), 0.7790572732640 * 360.0, 1e-8);
    // The apparent sidereal time differs from it by the equation of the origins (< 1 degree
    // within centuries of J2000.0) and advances as the Earth rotation angle, 360.9856123 degrees a
    // day.
    const auto frame = astro::apparent_frame_at(jd_of(2025, 3, 1));
    const double gast = astro::apparent_sidereal_time_deg(frame, jd_of(2025, 3, 1));
    const double later = astro::apparent_sidereal_time_deg(frame, jd_of(2025, 3, 1, 6));
    EXPECT_NEAR(std::fmod(later - gast + 720.0, 360.0), std::fmod(0.25 * 360.9856123035484, 360.0),
                1e-6);
}

TEST(Aberration, ApparentPlacesFollowErfasOwnChain) {
    // ERFA's ICRS-to-CIRS chain (eraApci13: the Earth of eraEpv00, IAU 2006/2000A; then eraAb and
    // the bias-precession-nutation matrix, as eraAtciqz applies them, without the Sun's light
    // deflection, which apparent_place leaves out), turned from the CIO to the equinox by the
    // equation of the origins, against apparent_place for directions all round the sky from
    // 1950 to 2050. The annual aberration reaches 20.5"; a mean Earth orbit gets it 0.02" wrong.
    const struct {
        double ra_hours, dec_deg;
    } stars[] = {{0.0, 0.0},  {6.75, -16.7}, {18.6, 38.8}, {14.26, 19.2},
                 {2.5, 89.3}, {12.0, -60.0}, {21.0, 5.0},  {9.5, -40.0}};
    double worst_arcsec = 0.0;
    for (int year = 1950; year <= 2050; year += 7) {
        for (double day : {0.0, 91.3, 182.6, 273.9}) {
            const double utc = jd_of(year, 1, 1) + day;
            const astro::ApparentFrame frame = astro::apparent_frame_at(utc);
            eraASTROM astrom;
            double eo = 0.0;
            eraApci13(2400000.5, frame.tt_jd - 2400000.5, &astrom, &eo);
            for (const auto& star : stars) {
                const astro::Vec3 u = astro::unit_vector_of(star.ra_hours, star.dec_deg);
                const astro::ApparentPlace ours = astro::apparent_place(frame, u, true);
                double p[3] = {u.x, u.y, u.z};
                double ab[3];
                double cirs[3];
                eraAb(p, astrom.v, astrom.em, astrom.bm1, ab);
                eraRxp(astrom.bpn, ab, cirs);
                double ri = 0.0;
                double di = 0.0;
                eraC2s(cirs, &ri, &di);
                const double ra_equinox = eraAnp(ri - eo);
                const double sep_arcsec =
                    eraSeps(ra_equinox, di, astro::deg2rad(ours.ra_hours * 15.0),
                            astro::deg2rad(ours.dec_deg)) *
                    206264.806;
                worst_arcsec = std::max(worst_arcsec, sep_arcsec);
                EXPECT_LT(sep_arcsec, 0.005) << year << " +" << day << " d, RA " << star.ra_hours;
            }
        }
    }
    std::printf("Apparent places against ERFA's chain, largest difference: %.4f\"\n", worst_arcsec);
}

TEST_F(Planner, SunMatchesPublishedTimesWithinOneMinute) {
    // The published times the sunrise-equation tests use (UTC).
    const struct {
        const char* place;
        astro::ObserverSite where;
        int y, m, d;
        double rise, transit, set;
    } cases[] = {
        {"Madrid", MADRID, 2025, 6, 21, jd_of(2025, 6, 21, 4, 44, 50),
         jd_of(2025, 6, 21, 12, 16, 40), jd_of(2025, 6, 21, 19, 48, 31)},
        {"Madrid", MADRID, 2025, 12, 21, jd_of(2025, 12, 21, 7, 34, 27),
         jd_of(2025, 12, 21, 12, 13, 0), jd_of(2025, 12, 21, 16, 51, 34)},
        {"Quito",
         {.lat_deg = -0.1807, .lon_deg = -78.4678, .height_m = 0.0},
         2025,
         3,
         20,
         jd_of(2025, 3, 20, 11, 17, 55),
         jd_of(2025, 3, 20, 17, 21, 0),
         jd_of(2025, 3, 20, 23, 24, 25)},
    };
    double worst = 0.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        const double start = jd_of(c.y, c.m, c.d) - c.where.lon_deg / 360.0;
        const auto r =
            events::rise_transit_set(eph(), events::sun_target(), c.where, start, start + 1);
        ASSERT_TRUE(r.rise && r.transit && r.set);
        for (const auto& [got, want] : {std::pair{r.rise->jd, c.rise}, std::pair{r.set->jd, c.set},
                                        std::pair{r.transit->jd, c.transit}}) {
            worst = std::max(worst, minutes_between(got, want));
            EXPECT_LT(minutes_between(got, want), 1.0) << text_of(got);
        }
    }
    std::printf("Sun, largest difference from published times: %.2f min\n", worst);
}

TEST_F(Planner, MoonAtMadridMatchesThePublishedTimes) {
    // Published for Madrid, 2025-01-01 (UTC): moonrise 09:11, moonset 18:33.
    const auto r = events::rise_transit_set(eph(), events::moon_target(), MADRID, jd_of(2025, 1, 1),
                                            jd_of(2025, 1, 2));
    ASSERT_TRUE(r.rise && r.set);
    std::printf("Moon, Madrid 2025-01-01: rise %s, set %s\n", text_of(r.rise->jd).c_str(),
                text_of(r.set->jd).c_str());
    EXPECT_LT(minutes_between(r.rise->jd, jd_of(2025, 1, 1, 9, 11)), 2.0);
    EXPECT_LT(minutes_between(r.set->jd, jd_of(2025, 1, 1, 18, 33)), 2.0);
}

TEST_F(Planner, MoonOverAYearMissesNoDayAndInventsNone) {
    const double from = jd_of(2025, 1, 1);
    std::vector<ScanEvent> scan;
    std::copy_if(moon_scan().begin(), moon_scan().end(), std::back_inserter(scan),
                 [&](const ScanEvent& e) { return e.jd < from + 365; });
    const auto days =
        events::daily_rise_transit_set(eph(), events::moon_target(), MADRID, from, 365);
    std::vector<ScanEvent> found;
    int days_without_rise = 0;
    int days_without_set = 0;
    for (const auto& d : days) {
        if (d.rise) {
            found.push_back({d.rise->jd, true});
        } else {
            ++days_without_rise;
        }
        if (d.set) {
            found.push_back({d.set->jd, false});
        } else {
            ++days_without_set;
        }
    }
    std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.jd < b.jd; });
    ASSERT_EQ(found.size(), scan.size());
    double worst = 0.0;
    for (std::size_t i = 0; i < scan.size(); ++i) {
        SCOPED_TRACE(text_of(scan[i].jd));
        EXPECT_EQ(found[i].rising, scan[i].rising);
        worst = std::max(worst, minutes_between(found[i].jd, scan[i].jd));
        EXPECT_LT(minutes_between(found[i].jd, scan[i].jd), 1.0);
    }
    // About one day a month has no moonrise and one no moonset.
    EXPECT_GE(days_without_rise, 11);
    EXPECT_LE(days_without_rise, 13);
    EXPECT_GE(days_without_set, 11);
    EXPECT_LE(days_without_set, 13);
    std::printf("Moon 2025 at Madrid: %zu events, %d days without a rise, %d without a set, "
                "largest difference from the dense scan %.3f min\n",
                scan.size(), days_without_rise, days_without_set, worst);
}

TEST_F(Planner, MoonAtHighLatitudesGrazesWithoutLosingEvents) {
    // Far north the Moon's highest or lowest point comes within a degree of the horizon for a day
    // or two every month, where a rise and a set may come minutes apart and the extreme of the
    // altitude lies well off the meridian.
    const struct {
        const char* name;
        astro::ObserverSite place;
    } places[] = {{"Tromsø", {.lat_deg = 69.6492, .lon_deg = 18.9553, .height_m = 0.0}},
                  {"Longyearbyen", {.lat_deg = 78.2232, .lon_deg = 15.6267, .height_m = 0.0}}};
    for (const auto& p : places) {
        SCOPED_TRACE(p.name);
        const double from = jd_of(2025, 1, 1);
        const auto scan = dense_moon_scan(eph(), p.place, from, from + 365);
        const auto days =
            events::daily_rise_transit_set(eph(), events::moon_target(), p.place, from, 365);
        std::vector<ScanEvent> found;
        for (const auto& d : days) {
            if (d.rise) {
                found.push_back({d.rise->jd, true});
            }
            if (d.set) {
                found.push_back({d.set->jd, false});
            }
        }
        std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.jd < b.jd; });
        // The daily pass keeps the first rise and set of a day: compare with the scan's first.
        std::vector<ScanEvent> first_of_day;
        for (const auto& e : scan) {
            const bool seen = std::any_of(first_of_day.begin(), first_of_day.end(), [&](auto& f) {
                return f.rising == e.rising && std::floor(f.jd - from) == std::floor(e.jd - from);
            });
            if (!seen) {
                first_of_day.push_back(e);
            }
        }
        ASSERT_EQ(found.size(), first_of_day.size());
        double worst = 0.0;
        for (std::size_t i = 0; i < found.size(); ++i) {
            SCOPED_TRACE(text_of(first_of_day[i].jd));
            EXPECT_EQ(found[i].rising, first_of_day[i].rising);
            worst = std::max(worst, minutes_between(found[i].jd, first_of_day[i].jd));
            EXPECT_LT(minutes_between(found[i].jd, first_of_day[i].jd), 1.0);
        }
        std::printf("Moon 2025 at %s: %zu events in the scan, %zu first of their day; largest "
                    "difference %.3f min\n",
                    p.name, scan.size(), found.size(), worst);
    }
}

TEST_F(Planner, NextMoonriseIsFoundFromEveryStart) {
    const double from = jd_of(2025, 1, 1);
    std::vector<double> rises;
    for (const auto& e : moon_scan()) {
        if (e.rising) {
            rises.push_back(e.jd);
        }
    }
    double worst = 0.0;
    int misses = 0;
    for (int k = 0; k < 365 * 48; ++k) {
        const double start = from + k / 48.0;
        const auto next = events::next_rise(eph(), events::moon_target(), MADRID, start);
        const auto first = std::upper_bound(rises.begin(), rises.end(), start);
        ASSERT_NE(first, rises.end());
        if (!next || minutes_between(next->jd, *first) >= 1.0 || next->jd <= start) {
            ++misses;
            ADD_FAILURE() << "from " << text_of(start) << " expected " << text_of(*first);
            continue;
        }
        worst = std::max(worst, minutes_between(next->jd, *first));
    }
    EXPECT_EQ(misses, 0);
    std::printf("Next moonrise from %d starts: largest difference %.3f min\n", 365 * 48, worst);
}

TEST_F(Planner, StarTransitMatchesSiderealTimeWithinOneMinute) {
    // Independent: Meeus's mean sidereal time (Astronomical Algorithms, eq. 12.4) and the
    // approximate annual precession in right ascension (ch. 21), no nutation or aberration
    // (together under three seconds of time).
    const struct {
        const char* name;
        double ra_hours, dec_deg;
    } stars[] = {{"Sirius", 6.752481, -16.716116},
                 {"Vega", 18.615649, 38.783689},
                 {"Betelgeuse", 5.919529, 7.407064},
                 {"Arcturus", 14.261020, 19.182410}};
    // (Not Polaris: near the pole the approximate precession and the neglected nutation and
    // aberration grow with 1/cos(dec), and the reference itself is off by minutes.)
    double worst = 0.0;
    for (const auto& s : stars) {
        for (double day : {jd_of(2025, 1, 1), jd_of(2026, 12, 16), jd_of(2027, 2, 19)}) {
            SCOPED_TRACE(testing::Message() << s.name << " " << text_of(day));
            const auto target = events::star_target(s.name, s.ra_hours, s.dec_deg);
            const auto tr = events::next_transit(eph(), target, MADRID, day);
            const double T = (tr.jd - 2451545.0) / 36525.0;
            const double years = T * 100.0;
            const double ra0 = astro::deg2rad(s.ra_hours * 15.0);
            const double dec0 = astro::deg2rad(s.dec_deg);
            const double ra_deg =
                s.ra_hours * 15.0 +
                (46.1244 + 20.0431 * std::sin(ra0) * std::tan(dec0)) * years / 3600.0;
            const double gmst = 280.46061837 + 360.98564736629 * (tr.jd - 2451545.0) +
                                0.000387933 * T * T - T * T * T / 38710000.0;
            double ha = std::fmod(gmst + MADRID.lon_deg - ra_deg, 360.0);
            ha = ha > 180 ? ha - 360 : (ha < -180 ? ha + 360 : ha);
            const double minutes = std::fabs(ha) / 360.98564736629 * 1440.0;
            worst = std::max(worst, minutes);
            EXPECT_LT(minutes, 1.0);
            EXPECT_GE(tr.jd, day);
            EXPECT_LT(tr.jd, day + 1.0);
        }
    }
    std::printf("Star transits, largest difference from sidereal time: %.3f min\n", worst);
}

TEST_F(Planner, PlanetsRiseAndSetWithinFiveMinutesOfAnIndependentEphemeris) {
    // Independent: ERFA's planetary theory (eraPlan94, Simon et al. 1994) and Earth (eraEpv00)
    // for the positions, and its CIO-based ICRS-to-observed chain (eraAtco13, no refraction)
    // for the altitude, instead of the model's orbital elements and the equinox-based path.
    const struct {
        const char* name;
        int np; // eraPlan94 planet number
    } planets[] = {{"Mercurio", 1}, {"Venus", 2}, {"Marte", 4},  {"Jupiter", 5},
                   {"Saturno", 6},  {"Urano", 7}, {"Neptuno", 8}};
    const double days[] = {jd_of(2025, 1, 1), jd_of(2025, 7, 15), jd_of(2026, 12, 16),
                           jd_of(2027, 2, 19)};
    double worst = 0.0;
    std::string worst_case;
    std::map<std::string, double> worst_of;
    for (const auto& p : planets) {
        for (double day : days) {
            SCOPED_TRACE(testing::Message() << p.name << " " << text_of(day));
            auto erfa_alt = [&](double utc) {
                const double tt = astro::tt_jd_from_utc(utc);
                double pv[2][3], eh[2][3], eb[2][3];
                eraEpv00(2400000.5, tt - 2400000.5, eh, eb);
                double g[3] = {0, 0, 0};
                double tau = 0.0;
                for (int k = 0; k < 3; ++k) {
                    eraPlan94(2400000.5, tt - tau - 2400000.5, p.np, pv);
                    for (int i = 0; i < 3; ++i) {
                        g[i] = pv[0][i] - eh[0][i];
                    }
                    tau = eraPm(g) / 173.1446326846693;
                }
                double ra = 0, dec = 0;
                eraC2s(g, &ra, &dec);
                double aob, zob, hob, dob, rob, eo;
                eraAtco13(ra, dec, 0, 0, 0, 0, 2400000.5, utc - 2400000.5, 0.0,
                          astro::deg2rad(MADRID.lon_deg), astro::deg2rad(MADRID.lat_deg), 0.0, 0, 0,
                          0.0, 15.0, 0.5, 0.55, &aob, &zob, &hob, &dob, &rob, &eo);
                return 90.0 - astro::rad2deg(zob) + 34.0 / 60.0;
            };
            const auto r =
                events::rise_transit_set(eph(), events::body_target(p.name), MADRID, day, day + 1);
            for (const auto& ev : {r.rise, r.set}) {
                ASSERT_TRUE(ev.has_value());
                const double a = ev->jd - 0.02;
                const double b = ev->jd + 0.02;
                ASSERT_NE(erfa_alt(a) < 0, erfa_alt(b) < 0) << "no crossing within 30 min";
                const double ref = bisect(erfa_alt, a, b);
                const double d = minutes_between(ev->jd, ref);
                worst_of[p.name] = std::max(worst_of[p.name], d);
                if (d > worst) {
                    worst = d;
                    worst_case = std::string(p.name) + " " + text_of(ref);
                }
                EXPECT_LT(d, 5.0);
            }
        }
    }
    for (const auto& [name, d] : worst_of) {
        std::printf("  %s: %.2f min\n", name.c_str(), d);
    }
    std::printf("Planets, largest difference from ERFA's ephemeris: %.2f min (%s)\n", worst,
                worst_case.c_str());
}

TEST_F(Planner, MoonIlluminationAtPublishedPhases) {
    // Principal phases of January 2025 (UTC) as published by the US Naval Observatory.
    const struct {
        double jd;
        double lit;
    } phases[] = {{jd_of(2025, 1, 6, 23, 56), 0.5},
                  {jd_of(2025, 1, 13, 22, 27), 1.0},
                  {jd_of(2025, 1, 21, 20, 31), 0.5},
                  {jd_of(2025, 1, 29, 12, 36), 0.0}};
    for (const auto& p : phases) {
        SCOPED_TRACE(text_of(p.jd));
        EXPECT_NEAR(events::moon_illuminated_fraction(eph(), p.jd), p.lit, 0.01);
    }
}
