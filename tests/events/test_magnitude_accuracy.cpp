// Magnitudes through the whole chain (the model's places, the phase geometry, the laws) against
// published ephemeris magnitudes: JPL Horizons' APmag for Mars and the Moon and T-mag for a comet,
// and the magnitude announced for 4 Vesta's 2025 opposition.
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
