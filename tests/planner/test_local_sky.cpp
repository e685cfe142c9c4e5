// The local sky's geometry: the stereographic projection there and back, where the zenith, the
// horizon and the cardinal points land, the celestial poles on the horizon sphere, and the stars
// turned all at once standing where the planner's own path puts them one by one.
#include "planner/local_sky.hpp"
#include "planner/sky.hpp"
#include "support/jd.hpp"
#include "support/temp_root.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using planner::StereoProjection;

// Angle between two directions given by altitude and azimuth, degrees.
double separation_deg(const astro::Horizontal& a, const astro::Horizontal& b) {
    const double c = astro::dot(planner::horizon_vector(a), planner::horizon_vector(b));
    const double s =
        astro::norm(astro::cross(planner::horizon_vector(a), planner::horizon_vector(b)));
    return astro::rad2deg(std::atan2(s, c));
}

TEST(StereoProjection, ScreenAndBackGiveTheSameDirection) {
    struct Centre {
        double alt_deg, az_deg, field_deg;
    };
    // The whole sky at the zenith, the south horizon, a few degrees toward the east, a view
    // tipped below the horizon, and the nadir.
    const Centre centres[] = {{90, 180, 180},  {0, 180, 90}, {20, 95, 3},
                              {-30, 310, 120}, {-90, 0, 60}, {89.999, 7, 10}};
    double worst_deg = 0.0;
    for (const Centre& c : centres) {
        const StereoProjection p(c.alt_deg, c.az_deg, c.field_deg, 1600, 1000);
        // Points over the whole screen and somewhat beyond it.
        for (double x = -400; x <= 2000; x += 97) {
            for (double y = -300; y <= 1300; y += 83) {
                const astro::Horizontal h = p.to_horizontal(x, y);
                const auto back = p.to_screen(h);
                ASSERT_TRUE(back.has_value());
                EXPECT_NEAR(back->x, x, 1e-6) << c.alt_deg << " " << c.az_deg;
                EXPECT_NEAR(back->y, y, 1e-6) << c.alt_deg << " " << c.az_deg;
            }
        }
        // And from the sky: every 7.5° of altitude and azimuth that has an image.
        for (double alt = -90; alt <= 90; alt += 7.5) {
            for (double az = 0; az < 360; az += 7.5) {
                const astro::Horizontal h{alt, az};
                if (p.cos_from_centre(planner::horizon_vector(h)) < -0.999) {
                    continue; // too near the point opposite the centre to come back exactly
                }
                const auto s = p.to_screen(h);
                ASSERT_TRUE(s.has_value());
                worst_deg = std::max(worst_deg, separation_deg(h, p.to_horizontal(s->x, s->y)));
            }
        }
    }
    EXPECT_LT(worst_deg, 1e-9) << "largest round-trip error, degrees";
}

TEST(StereoProjection, TheZenithInTheMiddleAndTheHorizonAroundIt) {
    // 1600 × 1000: the horizon just fits the height, radius 500 px.
    const StereoProjection p(90, 180, 180, 1600, 1000);
    struct Case {
        const char* what;
        double alt_deg, az_deg, x, y;
    };
    const Case cases[] = {
        {"cenit", 90, 0, 800, 500},
        {"N", 0, 0, 800, 0},
        {"E", 0, 90, 300, 500},
        {"S", 0, 180, 800, 1000},
        {"O", 0, 270, 1300, 500},
        // Halfway up, 2 tan(22.5°) of the horizon's 2 tan(45°) from the middle.
        {"NE a 45°", 45, 45, 800 - 500 * std::tan(astro::deg2rad(22.5)) * std::sqrt(0.5),
         500 - 500 * std::tan(astro::deg2rad(22.5)) * std::sqrt(0.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto s = p.to_screen(astro::Horizontal{c.alt_deg, c.az_deg});
        ASSERT_TRUE(s.has_value());
        EXPECT_NEAR(s->x, c.x, 1e-9);
        EXPECT_NEAR(s->y, c.y, 1e-9);
    }
    // The nadir, opposite the centre, has no image; the clamped point falls back to the middle.
    EXPECT_FALSE(p.to_screen(astro::Horizontal{-90, 0}).has_value());
    const planner::ScreenPoint nadir = p.to_screen_clamped({0, 0, -1}, 1e4);
    EXPECT_EQ(nadir.x, 800.0);
    EXPECT_EQ(nadir.y, 500.0);
}

TEST(StereoProjection, AViewOfAFewDegreesSpansItsFieldAcrossTheShorterSide) {
    for (const double field : {2.0, 5.0, 60.0}) {
        SCOPED_TRACE(field);
        const StereoProjection p(30, 100, field, 1600, 1000);
        // Half the field above and below the centre: the top and bottom edges.
        EXPECT_NEAR(p.to_screen(astro::Horizontal{30 + field / 2, 100})->y, 0.0, 1e-6);
        EXPECT_NEAR(p.to_screen(astro::Horizontal{30 - field / 2, 100})->y, 1000.0, 1e-6);
        // Looking east at 30°, the azimuth grows to the right (toward the south).
        EXPECT_GT(p.to_screen(astro::Horizontal{30, 100 + field / 10})->x, 800.0);
        if (field <= 5.0) {
            // Pixels per radian at the centre: half the height over the small half-angle (the
            // projection widens by a part in 10,000 over a few degrees).
            EXPECT_NEAR(p.px_per_rad() * astro::deg2rad(field / 2) / 500.0, 1.0, 2e-4);
        }
    }
}

TEST(StereoProjection, FarPointsAreClampedAlongTheirOwnDirection) {
    const StereoProjection p(0, 180, 90, 1600, 1000);
    // The north horizon is opposite the centre; the point just above it is very far up.
    const astro::Vec3 far = planner::horizon_vector({89.0, 0.0}); // near the zenith: on screen
    const planner::ScreenPoint near_zenith = p.to_screen_clamped(far, 1e5);
    EXPECT_EQ(near_zenith.x, p.to_screen(far)->x);
    const astro::Vec3 behind = planner::horizon_vector({1.0, 10.0});
    const planner::ScreenPoint c = p.to_screen_clamped(behind, 5000.0);
    EXPECT_NEAR(std::hypot(c.x - 800, c.y - 500), 5000.0, 1e-6);
    const auto exact = p.to_screen(behind);
    ASSERT_TRUE(exact.has_value());
    // Same direction from the middle as the exact image.
    EXPECT_NEAR(std::atan2(c.y - 500, c.x - 800), std::atan2(exact->y - 500, exact->x - 800), 1e-9);
}

TEST(HorizonTurn, TheCelestialPolesStandAtTheLatitudeOverTheNorthAndSouthPoints) {
    const double jd = testing_support::jd_of(2026, 12, 17, 20, 0, 0);
    struct Case {
        double lat_deg, lon_deg;
    };
    for (const Case c :
         {Case{40.4168, -3.7038}, Case{-33.87, 151.21}, Case{78.2, 15.6}, Case{0.0, -78.5}}) {
        SCOPED_TRACE(c.lat_deg);
        planner::ObserverSite site;
        site.lat_deg = c.lat_deg;
        site.lon_deg = c.lon_deg;
        const planner::HorizonTurn turn(jd, site);
        // The poles of date, which the Earth turns about.
        const astro::Horizontal north = planner::horizontal_of_vector(turn.of_date({0, 0, 1}));
        const astro::Horizontal south = planner::horizontal_of_vector(turn.of_date({0, 0, -1}));
        EXPECT_NEAR(north.alt_deg, c.lat_deg, 1e-9);
        EXPECT_NEAR(south.alt_deg, -c.lat_deg, 1e-9);
        if (c.lat_deg != 0.0) {
            EXPECT_NEAR(north.az_deg, 0.0, 1e-9);
            EXPECT_NEAR(south.az_deg, 180.0, 1e-9);
        }
        // The J2000.0 axes and back.
        const astro::Vec3 v = astro::unit_vector_of(5.9195, 7.407);
        const astro::Vec3 back = turn.to_j2000(turn.of_j2000(v));
        EXPECT_NEAR(astro::norm(back - v), 0.0, 1e-14);
    }
}

class LocalSkyStars : public testing::Test {
protected:
    static void SetUpTestSuite() {
        db_ = std::make_unique<testing_support::SeededDb>();
        sky_ = std::make_unique<planner::Sky>(db_->db_path());
    }
    static void TearDownTestSuite() {
        sky_.reset();
        db_.reset();
    }
    static inline std::unique_ptr<testing_support::SeededDb> db_;
    static inline std::unique_ptr<planner::Sky> sky_;
};

TEST_F(LocalSkyStars, TurnedTogetherTheyStandWhereThePlannerPutsEachOne) {
    // J2000.0 places of the Hipparcos catalogue, to the digits the star table keeps.
    struct Star {
        const char* name;
        double ra_hours, dec_deg;
    };
    const Star stars[] = {
        {"Betelgeuse", 5.919529, 7.407064}, {"Sirius", 6.752481, -16.716116},
        {"Polaris", 2.530301, 89.264109},   {"Vega", 18.615649, 38.783692},
        {"Canopus", 6.399197, -52.695661},  {"Rigel", 5.242298, -8.201638},
        {"Capella", 5.278155, 45.997991},   {"Antares", 16.490128, -26.432002},
    };
    std::vector<double> ra;
    std::vector<double> dec;
    for (const Star& s : stars) {
        ra.push_back(s.ra_hours);
        dec.push_back(s.dec_deg);
    }
    planner::FixedDirections turned(ra, dec);
    planner::ObserverSite madrid;
    madrid.lat_deg = 40.4168;
    madrid.lon_deg = -3.7038;
    double worst_deg = 0.0;
    // Over a day: each star near the horizon at some hour, where the refraction is largest.
    for (int hour = 0; hour < 24; hour += 1) {
        const double jd = testing_support::jd_of(2026, 12, 17, hour, 17, 0);
        const planner::HorizonTurn turn(jd, madrid);
        turned.update(turn);
        for (std::size_t i = 0; i < std::size(stars); ++i) {
            SCOPED_TRACE(stars[i].name);
            const astro::Horizontal expected = sky_->position_of(
                events::star_target(stars[i].name, stars[i].ra_hours, stars[i].dec_deg), jd,
                madrid);
            const astro::Horizontal drawn = planner::horizontal_of_vector(turned.horizon(i));
            const astro::Horizontal one = planner::horizontal_of_vector(
                turn.of_star(astro::unit_vector_of(stars[i].ra_hours, stars[i].dec_deg)));
            worst_deg = std::max(
                {worst_deg, separation_deg(expected, drawn), separation_deg(expected, one)});
            EXPECT_NEAR(drawn.alt_deg, expected.alt_deg, 1e-7);
        }
    }
    // A ten-thousandth of an arcsecond: the same aberration and refraction, only the turn is
    // a matrix instead of an hour angle.
    EXPECT_LT(worst_deg, 3e-8) << "largest difference, degrees";
}

TEST(Toward, StepsAlongTheGreatCircleToTheOtherPoint) {
    const astro::Vec3 a = planner::horizon_vector({10, 100});
    const astro::Vec3 b = planner::horizon_vector({50, 200});
    const astro::Vec3 p = planner::toward(a, b, astro::deg2rad(1.0));
    EXPECT_NEAR(astro::norm(p), 1.0, 1e-15);
    EXPECT_NEAR(astro::rad2deg(std::acos(astro::dot(a, p))), 1.0, 1e-9);
    // In the plane of a and b, and nearer to b than a is.
    EXPECT_NEAR(astro::dot(p, astro::unit(astro::cross(a, b))), 0.0, 1e-15);
    EXPECT_GT(astro::dot(p, b), astro::dot(a, b));
    // No circle between a point and itself.
    EXPECT_EQ(planner::toward(a, a, 0.1), a);
}

} // namespace
