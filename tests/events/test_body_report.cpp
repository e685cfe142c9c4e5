// The body report behind the information panel: what it says for each kind of body, that the
// Moon's orbit is the one that moves the Moon in the model, and the stored physical data.
#include "events/body_report.hpp"
#include "simulation/body_names.hpp"
#include "store/model_store.hpp"
#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr double JD = 2460400.25;

class BodyReportTest : public testing::Test {
protected:
    void SetUp() override { model.update_positions(JD); }
    void change(const std::string& sql) {
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        db.exec(sql);
    }
    void reload() {
        store::reload_model(model, root.db_path());
        model.update_positions(JD);
    }
    events::BodyReport report(const std::string& name) {
        return events::body_report(model, name, root.db_path());
    }

    testing_support::SeededDb root;
    sim::SolarSystem model = store::load_model(root.db_path());
};

TEST_F(BodyReportTest, EachKindOfBodySaysWhatItHas) {
    using Kind = events::BodyReport::Kind;
    struct Case {
        const char* name;
        Kind kind;
        bool from_earth;
        bool speed;
        bool phase;
        bool physical;
    } cases[] = {
        {"Sol", Kind::sun, false, false, false, false},
        {"Planeta X", Kind::unknown, false, false, false, false},
        {"marte", Kind::unknown, false, false, false, false}, // names are exact
        {"Tierra", Kind::body, false, false, false, true},    // not seen from itself
        {"Marte", Kind::body, true, true, true, true},
        // A satellite's distance is about its planet: no speed about the Sun.
        {"Io", Kind::body, true, false, true, false},
        {"Luna", Kind::moon, true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const events::BodyReport r = report(c.name);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.from_earth.has_value(), c.from_earth);
        EXPECT_EQ(r.orbital_speed_km_s.has_value(), c.speed);
        EXPECT_EQ(r.from_earth && r.from_earth->phase, c.phase);
        EXPECT_EQ(r.physical.has_value(), c.physical);
        EXPECT_EQ(r.moon_phase.has_value(), c.kind == Kind::moon);
    }
}

TEST_F(BodyReportTest, DistancesFollowThePositionsInAnyFrame) {
    for (const char* centre : {"Sol", "Tierra", "Marte"}) {
        SCOPED_TRACE(centre);
        model.set_central(centre);
        model.update_positions(JD);
        const auto& p = model.positions();
        const astro::Vec3 mars = p[static_cast<std::size_t>(model.index_of("Marte"))];
        const astro::Vec3 earth = p[static_cast<std::size_t>(model.index_of("Tierra"))];
        const astro::Vec3 sun = model.sun_pos();
        const events::BodyReport r = report("Marte");
        EXPECT_NEAR(r.sun_distance_au, std::hypot(mars.x - sun.x, mars.y - sun.y, mars.z - sun.z),
                    1e-12);
        ASSERT_TRUE(r.from_earth);
        EXPECT_NEAR(r.from_earth->distance_au,
                    std::hypot(mars.x - earth.x, mars.y - earth.y, mars.z - earth.z), 1e-12);
        // Vis-viva from the Earth's mean speed.
        ASSERT_TRUE(r.orbital_speed_km_s);
        EXPECT_NEAR(*r.orbital_speed_km_s, 29.78 * std::sqrt(2 / r.sun_distance_au - 1 / r.a_au),
                    1e-9);
    }
}

// The Moon's orbit is read from the model: its own body row, or the moon_orbit row that then
// moves it; never a fixed text.
TEST_F(BodyReportTest, TheMoonsElementsComeFromTheModel) {
    struct Case {
        const char* name;
        const char* sql;
        double i_deg, e, a_au, period_days;
    } cases[] = {
        {"the seed's body row", "SELECT 1", 5.14, 0.0549, 0.00257, 27.321},
        {"an edited body row",
         "UPDATE satellites SET i_deg = 5.3, e = 0.061, a_rel = 0.00258, period_days = 27.5 "
         "WHERE name = 'Luna'",
         5.3, 0.061, 0.00258, 27.5},
        // Period from the semi-major axis about the Earth and Moon's mass, the Sun's mass over
        // that of the Earth and Moon being 328900.561 (IAU 2009 system of constants):
        // 365.25 × 0.0026^1.5 × sqrt(328900.561) days.
        {"a moon_orbit row",
         "INSERT INTO moon_orbit VALUES(0.0026, 0.05, 5.2, 125.08, 318.15, 135.27, 2451545)", 5.2,
         0.05, 0.0026, 365.25 * std::pow(0.0026, 1.5) * std::sqrt(328900.561)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        change(c.sql);
        reload();
        const events::BodyReport r = report(sim::body::MOON);
        ASSERT_EQ(r.kind, events::BodyReport::Kind::moon);
        EXPECT_DOUBLE_EQ(r.elements.i_deg, c.i_deg);
        EXPECT_DOUBLE_EQ(r.elements.e, c.e);
        EXPECT_DOUBLE_EQ(r.a_au, c.a_au);
        EXPECT_NEAR(r.period_days, c.period_days, 1e-9);
    }
}

TEST_F(BodyReportTest, PhysicalDataAsStoredAndMissingValues) {
    auto physical = report("Marte").physical;
    ASSERT_TRUE(physical);
    EXPECT_EQ(physical->mass_kg, 6.4171e23);
    EXPECT_EQ(physical->radius_km, 3389.5);
    EXPECT_EQ(physical->gravity_m_s2, 3.71);
    EXPECT_EQ(physical->rotation_hours, 24.62);

    change("UPDATE features SET gravity = NULL, rot_hours = 'lento' WHERE name = 'Marte'");
    physical = report("Marte").physical;
    ASSERT_TRUE(physical);
    EXPECT_TRUE(physical->radius_km);
    EXPECT_FALSE(physical->gravity_m_s2);
    EXPECT_FALSE(physical->rotation_hours);

    change("DROP TABLE features");
    EXPECT_FALSE(report("Marte").physical);
    EXPECT_EQ(report("Marte").kind, events::BodyReport::Kind::body); // the rest still there
}

TEST(PhaseAt, AngleBetweenTheEarthAndTheSunSeenFromTheBody) {
    struct Case {
        const char* name;
        astro::Vec3 body, earth, sun;
        double angle_deg, lit_percent;
    } cases[] = {
        {"opposition: fully lit", {2, 0, 0}, {1, 0, 0}, {0, 0, 0}, 0, 100},
        {"quadrature: half lit", {1, 0, 0}, {0, 0, 0}, {1, 1, 0}, 90, 50},
        {"between the Earth and the Sun: dark", {1, 0, 0}, {2, 0, 0}, {0, 0, 0}, 180, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto phase = events::phase_at(c.body, c.earth, c.sun);
        ASSERT_TRUE(phase);
        EXPECT_NEAR(phase->angle_deg, c.angle_deg, 1e-12);
        EXPECT_NEAR(phase->lit_percent, c.lit_percent, 1e-12);
    }
    // A body standing on the Earth or on the Sun has no phase.
    EXPECT_FALSE(events::phase_at({1, 0, 0}, {1, 0, 0}, {0, 0, 0}));
    EXPECT_FALSE(events::phase_at({0, 0, 0}, {1, 0, 0}, {0, 0, 0}));
}

} // namespace
