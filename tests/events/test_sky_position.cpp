// The apparent places of the sky ephemeris against ERFA's own chain, and the planner's altitudes
// against the ephemeris's.
#include "astro/apparent.hpp"
#include "astro/delta_t.hpp"
#include "astro/ephemeris.hpp"
#include "events/lunar_seasons.hpp"
#include "events/night_planner.hpp"
#include "simulation/lunar_theory.hpp"
#include "simulation/solar_system.hpp"
#include "store/model_store.hpp"
#include "support/seeded_ephemeris.hpp"

#include <erfa.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using astro::Vec3;

class SkyPosition : public testing_support::SeededEphemerisTest {};

double separation_arcsec(double ra1_rad, double dec1_rad, double ra2_rad, double dec2_rad) {
    return eraSeps(ra1_rad, dec1_rad, ra2_rad, dec2_rad) * ERFA_DR2AS;
}

// UTC instants a few days from new moon and beyond, when the Sun bends the Moon's light by a few
// milliarcseconds at most (ERFA's eraAtciqz bends it, the program does not).
constexpr double MOON_INSTANTS_UTC[] = {2460689.0, 2460741.19, 2460845.3, 2461280.75, 2463000.4};

// The Moon's apparent place against ERFA's astrometry functions fed with its barycentric state:
// ERFA's Earth (eraEpv00) plus the Moon about it from the lunar theory, where the Moon was one
// light time earlier, seen from where the Earth is now, turned to the apparent place by
// eraApci13 and eraAtciqz (IAU 2006/2000A, aberration with ERFA's Earth velocity, the Sun's
// light deflection). Adding the annual aberration to the Moon's geometric place instead would
// put it some 20" off.
TEST_F(SkyPosition, TheMoonsApparentPlaceIsErfasWithinAFewMilliarcseconds) {
    double worst = 0.0;
    for (const double utc : MOON_INSTANTS_UTC) {
        SCOPED_TRACE(testing::Message() << "UTC JD " << utc);
        const double tt = astro::tt_jd_from_utc(utc);
        auto earth_bary = [](double t) {
            double pvh[2][3];
            double pvb[2][3];
            eraEpv00(ERFA_DJ00, t - ERFA_DJ00, pvh, pvb);
            return Vec3{pvb[0][0], pvb[0][1], pvb[0][2]};
        };
        auto moon_bary = [&](double t) {
            return earth_bary(t) + sim::ecliptic_to_equatorial(astro::moon_position_au(t));
        };
        const Vec3 earth_now = earth_bary(tt);
        double tau = 0.0;
        Vec3 p{};
        for (int k = 0; k < 3; ++k) {
            p = moon_bary(tt - tau) - earth_now;
            tau = norm(p) / astro::C_AU_PER_DAY;
        }
        astro::ApparentPlace sun =
            eph().apparent_place(events::sun_target(), astro::apparent_frame_at(utc), utc);
        eraASTROM astrom;
        double eo = 0.0;
        eraApci13(ERFA_DJ00, tt - ERFA_DJ00, &astrom, &eo);
        double ri = 0.0;
        double di = 0.0;
        eraAtciqz(std::atan2(p.y, p.x), std::atan2(p.z, std::hypot(p.x, p.y)), &astrom, &ri, &di);
        const double ra_ref = eraAnp(ri - eo);

        const astro::ApparentFrame frame = astro::apparent_frame_at(utc);
        for (const events::SkyTarget& target :
             {events::moon_target(), events::body_target("Luna")}) {
            const astro::ApparentPlace moon = eph().apparent_place(target, frame, utc);
            const double elongation =
                separation_arcsec(sun.ra_hours * 15.0 * ERFA_DD2R, sun.dec_deg * ERFA_DD2R,
                                  moon.ra_hours * 15.0 * ERFA_DD2R, moon.dec_deg * ERFA_DD2R) /
                3600.0;
            ASSERT_GT(elongation, 30.0) << "an instant too close to new moon";
            const double off = separation_arcsec(moon.ra_hours * 15.0 * ERFA_DD2R,
                                                 moon.dec_deg * ERFA_DD2R, ra_ref, di);
            worst = std::fmax(worst, off);
            // The precession-nutation models differ by a milliarcsecond, the Earth's velocity
            // by 0.003", the Sun's deflection by a few milliarcseconds.
            EXPECT_LT(off, 0.02) << target.name;
        }
    }
    std::printf("largest difference from ERFA: %.4f\"\n", worst);
}

// The planner interpolates the Moon its own way; its altitudes are the ephemeris's, light time
// and aberration included, to a small fraction of an arcsecond.
TEST_F(SkyPosition, ThePlannersMoonAltitudesAreTheEphemerisOnes) {
    const astro::ObserverSite place{.lat_deg = 40.4168, .lon_deg = -3.7038, .height_m = 650.0};
    const double from = 2460845.0;
    const auto track =
        events::altitude_track(eph(), events::moon_target(), place, from, from + 1.0, 97.0);
    ASSERT_GT(track.size(), 10u);
    for (const events::AltAzSample& s : track) {
        // The planner's frame is that of the middle of its two-day cell.
        const astro::ApparentFrame frame =
            astro::apparent_frame_at((std::floor(s.jd / 2.0) + 0.5) * 2.0);
        const astro::Horizontal h = eph().horizontal(events::moon_target(), frame, s.jd, place);
        EXPECT_NEAR(s.alt_deg, h.alt_deg, 0.2 / 3600.0) << s.jd;
        EXPECT_NEAR(s.az_deg, h.az_deg, 0.2 / 3600.0 / std::cos(h.alt_deg * ERFA_DD2R)) << s.jd;
    }
}

// One illumination: the planner's (the night's summary) is the information panel's and the
// events rows' (the model's snapshot) at the same instant.
TEST_F(SkyPosition, OneIlluminationOfTheMoon) {
    sim::SolarSystem model = store::load_model(db_path());
    for (const double utc : MOON_INSTANTS_UTC) {
        model.update_positions_utc(utc);
        EXPECT_NEAR(events::get_moon_details(model).illumination_pct,
                    100.0 * events::moon_illuminated_fraction(eph(), utc), 1e-9)
            << utc;
    }
}

// Under the database's elements the sky's Sun is the Earth the model has always placed there
// (the two-body places pinned in tests/simulation), reversed.
TEST(SkyPositionElements, TheSunStandsOppositeTheEarthOfTheElements) {
    testing_support::SeededDb fixture;
    sim::SolarSystem model = store::load_model(fixture.db_path());
    model.set_position_model(sim::PositionModel::Elements);
    const events::SkyEphemeris eph(model);
    const struct {
        double tt_jd;
        Vec3 earth;
    } cases[] = {
        {2451545.0, {-0.1771618150749978, 0.9672150920703619, 7.976158569664465e-07}},
        {2460000.5, {-0.902632510770781, 0.40598040718865314, 1.9364919141531986e-07}},
    };
    for (const auto& c : cases) {
        const Vec3 want = sim::ecliptic_to_equatorial(c.earth * -1.0);
        const Vec3 got = eph.geocentric_j2000_au(events::sun_target(), c.tt_jd);
        EXPECT_EQ(got.x, want.x) << c.tt_jd;
        EXPECT_EQ(got.y, want.y) << c.tt_jd;
        EXPECT_EQ(got.z, want.z) << c.tt_jd;
    }
}

} // namespace
