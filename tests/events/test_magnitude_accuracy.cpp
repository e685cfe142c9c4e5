// Magnitudes through the whole chain (the model's places, the phase geometry, the laws) against
// published ephemeris magnitudes: JPL Horizons' APmag for every planet with a law and the Moon,
// Mallama and Hilton's own output where Horizons used other laws (Neptune) or left Saturn's rings
// out, T-mag for a comet, and the magnitude announced for 4 Vesta's 2025 opposition.
#include "astro/delta_t.hpp"
#include "events/magnitude.hpp"
#include "simulation/kepler.hpp"
#include "store/model_store.hpp"
#include "support/jd.hpp"
#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>

using testing_support::jd_of;

namespace {

constexpr double MJD_OFFSET = 2400000.5;

class MagnitudeAccuracy : public testing::Test {
protected:
    static void SetUpTestSuite() {
        db_ = std::make_unique<testing_support::SeededDb>();
        SQLite::Database db(db_->db_path(), SQLite::OPEN_READWRITE);
        SQLite::Statement ins(db, "INSERT INTO catalog(name, class, a_au, e, i_deg, Omega_deg, "
                                  "arg_peri_deg, M0_deg, epoch_jd) VALUES(?,?,?,?,?,?,?,?,?)");
        // The shipped rows of data/catalogue/asteroids.csv and comets.csv (the Small-Body
        // Database's elements), converted as the catalogue builder converts them.
        const double vesta[] = {2.361987199696643, .08840189374260063, 7.140782834645754,
                                103.800809741353,  151.2577798334132,  61.19229900418838,
                                59800 + MJD_OFFSET};
        const double q = 0.585978111516909, e = 0.967142908462304;
        const double a = q / (1.0 - e);
        const double epoch = 49400 + MJD_OFFSET;
        const double halley[] = {
            a,
            e,
            162.262690579161,
            58.42008097656843,
            111.3324851045177,
            sim::mean_anomaly_from_perihelion_deg(a, 0.0, 2446467.395317050925, epoch),
            epoch};
        for (const auto& [name, cls, el] :
             {std::tuple{"4 Vesta", "asteroid", vesta}, std::tuple{"1P/Halley", "comet", halley}}) {
            ins.bind(1, name);
            ins.bind(2, cls);
            for (int k = 0; k < 7; ++k) {
                ins.bind(3 + k, el[k]);
            }
            ins.exec();
            ins.reset();
        }
        eph_ = std::make_unique<events::SkyEphemeris>(store::load_model(db_->db_path()));
    }
    static void TearDownTestSuite() {
        eph_.reset();
        db_.reset();
    }
    static inline std::unique_ptr<testing_support::SeededDb> db_;
    static inline std::unique_ptr<events::SkyEphemeris> eph_;
};

TEST_F(MagnitudeAccuracy, PlanetsAndTheMoonAgreeWithHorizons) {
    const struct {
        events::SkyTarget target;
        double utc_jd;
        double published;
    } cases[] = {
        // Mars, Horizons observer table (APmag), 2006-01-01 and 2006-01-10 at 0h UT.
        {events::body_target("Marte"), jd_of(2006, 1, 1), -0.597},
        {events::body_target("Marte"), jd_of(2006, 1, 10), -0.328},
        // The Moon, Horizons APmag at 0h UT: 56° and 88° from full.
        {events::moon_target(), jd_of(2024, 1, 1), -11.150},
        {events::moon_target(), jd_of(2024, 1, 4), -10.126},
    };
    double worst = 0.0;
    for (const auto& c : cases) {
        const auto m = events::apparent_magnitude(*eph_, c.target, c.utc_jd);
        ASSERT_TRUE(m.has_value()) << c.target.name;
        // 0.1 mag: the laws' own scatter (Mars's rotation terms are not modelled).
        EXPECT_NEAR(*m, c.published, 0.1) << c.target.name << " at JD " << c.utc_jd;
        worst = std::max(worst, std::abs(*m - c.published));
    }
    std::printf("largest difference from Horizons: %.3f mag\n", worst);
    // The Moon named as a body of the model is the same Moon.
    EXPECT_EQ(events::apparent_magnitude(*eph_, events::body_target("Luna"), jd_of(2024, 1, 1)),
              events::apparent_magnitude(*eph_, events::moon_target(), jd_of(2024, 1, 1)));
}

// Every planet with a law through the model's own places: the distances and the phase angle the
// chain derives, then the magnitude, against published ephemeris values.
TEST_F(MagnitudeAccuracy, PlanetsAgreeWithPublishedEphemerisMagnitudes) {
    const struct {
        const char* planet;
        double utc_jd;
        double published, r_au, delta_au, phase_deg;
        const char* what;
    } cases[] = {
        // JPL Horizons observer tables (APmag, r, delta, S-T-O at 0h UT) made on 2019-04-28,
        // quoted with their headers in the test data of Astronomy Engine
        // (github.com/cosinekitty/astronomy at d542445, generate/magnitude/Venus.txt, Mars.txt,
        // Jupiter.txt, Saturn.txt, Uranus.txt; MIT licence). Horizons then printed Saturn's globe
        // without its
        // rings (0.92 at the 2017 opposition with the rings open 27 degrees), so Saturn is taken
        // only where no lit ring faces the Earth: in their plane on 2025-03-23, and on 2025-04-16
        // with the Sun and the Earth on opposite faces. Its Uranus law was an older one, 0.07 mag
        // brighter than Mallama and Hilton's; its Neptune law 0.13 mag fainter, hence the
        // Neptune rows below come from the paper.
        {"Venus", jd_of(2010, 1, 1), -3.96, 0.727242589828, 1.70809470731038, 3.5680, "near full"},
        {"Venus", jd_of(2010, 9, 28), -4.78, 0.727378419016, 0.39382224378356, 123.9667,
         "greatest brilliancy"},
        {"Venus", jd_of(2010, 10, 14), -4.56, 0.725783438190, 0.30662474157565, 147.2661,
         "crescent"},
        {"Venus", jd_of(2010, 10, 24), -4.20, 0.724519194229, 0.27659833201622, 165.5389,
         "thin crescent (second law)"},
        {"Venus", jd_of(2010, 11, 1), -4.28, 0.723436712934, 0.27214710937613, 170.1446,
         "thin crescent (second law)"},
        {"Marte", jd_of(2018, 7, 28), -2.78, 1.399363465178, 0.38574583647546, 4.7568,
         "opposition"},
        {"Marte", jd_of(2018, 11, 15), -0.33, 1.405975282321, 0.88789919292799, 44.3063,
         "largest phase"},
        {"Marte", jd_of(2019, 9, 3), 1.73, 1.665749665925, 2.67441569746357, 0.6637, "conjunction"},
        {"Jupiter", jd_of(2010, 2, 28), -2.02, 4.990321096979, 5.98061404569744, 0.1981,
         "conjunction"},
        {"Jupiter", jd_of(2010, 6, 24), -2.43, 4.969115317110, 4.85717888298582, 11.8047,
         "quadrature"},
        {"Jupiter", jd_of(2010, 9, 20), -2.94, 4.957786140014, 3.95404849923145, 0.4689,
         "opposition"},
        {"Saturno", jd_of(2025, 3, 23), 1.20, 9.605864454094, 10.5877261505703, 0.9678,
         "rings edge-on"},
        {"Saturno", jd_of(2025, 4, 16), 1.26, 9.598544890443, 10.4537020306004, 3.0000,
         "rings unlit"},
        {"Urano", jd_of(2010, 6, 22), 5.85, 20.09409907848, 20.0686005258664, 2.9002, "quadrature"},
        {"Urano", jd_of(2010, 9, 20), 5.73, 20.09212801278, 19.0882755777358, 0.1011, "opposition"},
        // Mallama and Hilton's own output for Horizons rows (file Ap_Mag_Output_V3.txt of the
        // paper's supplementary program, as in tests/astro/test_magnitude.cpp). Neptune at the
        // Julian years the paper prints (1970.8963, 2009.6299); Saturn with its rings open 26
        // degrees at 2032-12-25 0h UT, where the model's r and delta equal the row's (checked
        // below like every row's).
        {"Neptuno", 2451545.0 + (1970.8963 - 2000.0) * 365.25, 7.997, 30.322109867761,
         31.3091610098214, 0.0549, "1970, before the brightening"},
        {"Neptuno", 2451545.0 + (2009.6299 - 2000.0) * 365.25, 7.701, 30.028181709541,
         29.0158521665744, 0.0381, "2009, after it"},
        {"Saturno", jd_of(2032, 12, 25), -0.552, 9.014989659493, 8.03160470546889, 0.1055,
         "rings open"},
    };
    double worst = 0.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.planet) + ", " + c.what);
        const events::SkyTarget target = events::body_target(c.planet);
        const double tt_jd = astro::tt_jd_from_utc(c.utc_jd);
        const astro::PhaseGeometry g =
            astro::phase_geometry(eph_->geocentric_j2000_au(target, tt_jd),
                                  eph_->geocentric_j2000_au(events::sun_target(), tt_jd));
        // The geometry first, so that a wrong place shows as such and not as a wrong law.
        // A Julian year to four decimals fixes the instant to 0.02 d, in which Neptune's delta
        // moves by up to 3e-4 AU.
        const double distance_tol = std::string(c.planet) == "Neptuno" ? 5e-4 : 1e-4;
        EXPECT_NEAR(g.r_au, c.r_au, distance_tol);
        EXPECT_NEAR(g.delta_au, c.delta_au, distance_tol);
        EXPECT_NEAR(g.phase_deg, c.phase_deg, 0.01);
        const auto m = events::apparent_magnitude(*eph_, target, c.utc_jd);
        ASSERT_TRUE(m.has_value());
        EXPECT_NEAR(*m, c.published, 0.1);
        std::printf("%-8s %-30s %7.3f (published %6.3f, %+.3f)\n", c.planet, c.what, *m,
                    c.published, *m - c.published);
        worst = std::max(worst, std::abs(*m - c.published));
    }
    std::printf("largest difference from the published magnitudes: %.3f mag\n", worst);
}

TEST_F(MagnitudeAccuracy, AnAsteroidAndACometAgreeWithPublishedValues) {
    // 4 Vesta at its opposition of 2025-05-02: mag. +5.7 (BBC Sky at Night Magazine, "Asteroid
    // Vesta at opposition", May 2025), from the shipped H 3.20 and the default G.
    astro::Photometry vesta;
    vesta.h_mag = 3.20;
    const auto m_vesta =
        events::apparent_magnitude(*eph_, events::body_target("4 Vesta"), jd_of(2025, 5, 2), vesta);
    ASSERT_TRUE(m_vesta.has_value());
    EXPECT_NEAR(*m_vesta, 5.7, 0.3);
    // 1P/Halley on 2024-01-01 at 0h UT: Horizons T-mag 25.543 from the Small-Body Database's M1
    // 5.5 and K1 8.0.
    astro::Photometry halley;
    halley.m1_mag = 5.5;
    halley.k1 = 8.0;
    const auto m_halley = events::apparent_magnitude(*eph_, events::body_target("1P/Halley"),
                                                     jd_of(2024, 1, 1), halley);
    ASSERT_TRUE(m_halley.has_value());
    EXPECT_NEAR(*m_halley, 25.543, 0.3);
    std::printf("Vesta %.3f (5.7 published), Halley %.3f (25.543 published)\n", *m_vesta,
                *m_halley);
    // No photometry, no magnitude; the Sun and stars have none from here either.
    EXPECT_FALSE(
        events::apparent_magnitude(*eph_, events::body_target("4 Vesta"), jd_of(2025, 5, 2))
            .has_value());
    EXPECT_FALSE(
        events::apparent_magnitude(*eph_, events::sun_target(), jd_of(2025, 5, 2)).has_value());
}

} // namespace
