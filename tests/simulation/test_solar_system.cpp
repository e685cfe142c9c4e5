#include "astro/ephemeris.hpp"
#include "database/database.hpp"
#include "simulation/solar_system.hpp"
#include "store/model_store.hpp"
#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using sim::SolarSystem;
using sim::Vec3;
using testing_support::SeededDb;

namespace {

void expect_vec(const Vec3& got, const Vec3& want, const std::string& what) {
    EXPECT_EQ(got.x, want.x) << what;
    EXPECT_EQ(got.y, want.y) << what;
    EXPECT_EQ(got.z, want.z) << what;
}

Vec3 pos(const SolarSystem& s, const std::string& name) {
    return s.positions().at(static_cast<std::size_t>(s.index_of(name)));
}

bool all_finite(const SolarSystem& s) {
    auto ok = [](const Vec3& v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    };
    for (const auto& p : s.positions()) {
        if (!ok(p)) {
            return false;
        }
    }
    return ok(s.moon_pos()) && ok(s.sun_pos());
}

} // namespace

TEST(BodyModel, LoadsTheSeedBodiesInOrder) {
    SeededDb fixture;
    SolarSystem s = store::load_model();
    ASSERT_EQ(s.bodies().size(), 31U);
    const char* planets[] = {"Mercurio", "Venus", "Tierra",  "Marte", "Jupiter",
                             "Saturno",  "Urano", "Neptuno", "Pluton"};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(s.bodies()[i].name, planets[i]);
        EXPECT_EQ(s.parent_of()[i], -1);
        EXPECT_TRUE(s.elements()[i].has);
        EXPECT_FALSE(s.elements()[i].is_jpl);
    }
    EXPECT_EQ(s.bodies()[9].name, "Luna");
    EXPECT_EQ(s.parent_of()[9], 2);
    struct Parent {
        const char* name;
        int parent;
    } parents[] = {{"Io", 4}, {"Phobos", 3}, {"Titan", 5}, {"Miranda", 6}, {"Nereid", 7}};
    for (const auto& p : parents) {
        EXPECT_EQ(s.parent_of()[static_cast<std::size_t>(s.index_of(p.name))], p.parent) << p.name;
    }
    EXPECT_EQ(s.bodies()[30].name, "Nereid");
    EXPECT_FALSE(s.moon_el().has);
    for (const auto& p : s.positions()) {
        EXPECT_EQ(p, Vec3{});
    }
    const auto& earth = s.bodies()[2];
    EXPECT_EQ(earth.true_radius_au, 6371.0 / 149597870.7);
    EXPECT_EQ(earth.color_r, 0.5);
    EXPECT_EQ(earth.radius_px, 3.0);
    EXPECT_EQ(s.bodies()[4].radius_px, 6.0);
    EXPECT_EQ(s.bodies()[9].radius_px, 1.2);
    EXPECT_EQ(s.bodies()[9].true_radius_au, 5e-06);
    EXPECT_EQ(s.bodies()[0].period_days, 365.25 * std::pow(0.38709893, 1.5));
    const auto& triton = s.index_of("Triton");
    EXPECT_EQ(s.bodies()[static_cast<std::size_t>(triton)].period_days, -5.876);
    EXPECT_EQ(s.elements()[static_cast<std::size_t>(triton)].period_days_custom, -5.876);
    EXPECT_EQ(s.elements()[0].prec_deg_cent, 0.043);
}

TEST(BodyModel, CatalogAndSatelliteRules) {
    SeededDb fixture;
    {
        SQLite::Database db(fixture.db_path(), SQLite::OPEN_READWRITE);
        db.exec(
            "INSERT INTO catalog(name,class,a_au,e,i_deg,Omega_deg,arg_peri_deg,M0_deg,epoch_jd)"
            " VALUES('Marte','asteroid',9,0,0,0,0,0,2451545),"
            "('Ceres','asteroid',2.77,0.0785,10.59,80.3,73.6,77.37,2458600.5),"
            "('Ceres','asteroid',5,0,0,0,0,0,2451545),"
            "('SinEje','asteroid',NULL,0,0,0,0,0,2451545)");
        db.exec("INSERT INTO satellites(name,parent,a_rel,e,i_deg,Omega_deg,arg_peri_deg,M0_deg,"
                "epoch_jd,period_days,color_r,color_g,color_b) VALUES"
                "('Hijo','Nieto',0.001,0,0,0,0,0,2451545,1,1,1,1),"
                "('Nieto','Io',0.0001,0,0,0,0,0,2451545,0.5,1,1,1),"
                "('Bisnieto','Nieto',0.00001,0,0,0,0,0,2451545,0.1,1,1,1),"
                "('Huerfano','Ceres2',0.001,0,0,0,0,0,2451545,1,1,1,1)");
    }
    SolarSystem s = store::load_model();
    ASSERT_EQ(s.bodies().size(), 31U + 1U + 2U);
    const int ceres = s.index_of("Ceres");
    ASSERT_EQ(ceres, 9);
    EXPECT_EQ(s.bodies()[9].a_au, 2.77);
    EXPECT_EQ(s.bodies()[9].color_r, 0.9);
    EXPECT_EQ(s.bodies()[9].radius_px, 1.5);
    EXPECT_TRUE(s.elements()[9].is_jpl);
    EXPECT_EQ(s.bodies()[9].true_radius_au, 473.0 / 149597870.7);
    EXPECT_EQ(s.index_of("SinEje"), -1);
    EXPECT_EQ(s.index_of("Hijo"), -1); // its parent row comes later
    EXPECT_EQ(s.index_of("Huerfano"), -1);
    const int nieto = s.index_of("Nieto");
    const int bisnieto = s.index_of("Bisnieto");
    ASSERT_GE(nieto, 0);
    ASSERT_GE(bisnieto, 0);
    EXPECT_EQ(s.parent_of()[static_cast<std::size_t>(bisnieto)], nieto);

    // A satellite of a satellite ends at grandparent + parent + own offset.
    s.update_positions(2451600.0);
    const Vec3 io = pos(s, "Io");
    const Vec3 n = pos(s, "Nieto");
    const Vec3 b = pos(s, "Bisnieto");
    const auto& nel = s.elements()[static_cast<std::size_t>(nieto)];
    const auto& bel = s.elements()[static_cast<std::size_t>(bisnieto)];
    const Vec3 own_n = sim::position_at("Nieto", nel, 2451600.0);
    const Vec3 own_b = sim::position_at("Bisnieto", bel, 2451600.0);
    EXPECT_EQ(n.x, own_n.x + io.x);
    EXPECT_EQ(b.x, own_b.x + n.x);
    EXPECT_EQ(b.y, own_b.y + n.y);
}

TEST(BodyModel, MoonOrbitRowIsUsedAndKeptAcrossReloads) {
    SeededDb fixture;
    {
        SQLite::Database db(fixture.db_path(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO moon_orbit VALUES(0.00257,0.0549,5.145,125.08,318.15,135.27,2451545),"
                "(0.1,0.1,0,0,0,0,2451545)");
    }
    SolarSystem s = store::load_model();
    ASSERT_TRUE(s.moon_el().has);
    EXPECT_EQ(s.moon_el().a, 0.00257);
    EXPECT_EQ(s.moon_el().omega_deg, 318.15);
    {
        SQLite::Database db(fixture.db_path(), SQLite::OPEN_READWRITE);
        db.exec("DELETE FROM moon_orbit");
    }
    s.set_central("Jupiter");
    s.update_positions(2451545.0);
    store::reload_model(s);
    EXPECT_TRUE(s.moon_el().has);
    EXPECT_EQ(s.central(), "Jupiter");
    for (const auto& p : s.positions()) {
        EXPECT_EQ(p, Vec3{});
    }
}

TEST(BodyModel, DatabaseErrorsGiveAPartialUsableModel) {
    testing_support::TempAppRoot root;
    {
        // A file without tables: no bodies, and the message on standard output.
        SQLite::Database db(db::get_db_path(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("CREATE TABLE moon_orbit(a REAL, e REAL, i_deg REAL, Omega_deg REAL, "
                "arg_peri_deg REAL, M0_deg REAL, epoch_jd REAL)");
        db.exec("CREATE TABLE features(name TEXT, radius_km REAL)");
        db.exec("CREATE TABLE system_orbits(name TEXT, a REAL, e REAL, i_deg REAL, Omega_deg REAL,"
                " arg_peri_deg REAL, M0_deg REAL, epoch_jd REAL, precession_deg_per_century REAL)");
        db.exec("INSERT INTO system_orbits VALUES('Tierra',1.00000011,0.01671,5e-05,-11.26064,"
                "114.20783,357.51716,2451545.0,0)");
    }
    testing::internal::CaptureStdout();
    SolarSystem s = store::load_model();
    s.set_position_model(sim::PositionModel::Elements); // the pinned two-body places
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("DB Error loading orbits: ", 0), 0U) << out;
    EXPECT_NE(out.find("catalog"), std::string::npos) << out;
    ASSERT_EQ(s.bodies().size(), 1U); // the planet read before the missing catalog table
    s.update_positions(2451545.0);
    // The Earth's pinned x at J2000.0 (Propagation.ReproducesThePinnedPositionsAtJ2000): the rows
    // read before the failure propagate as a whole database does.
    EXPECT_EQ(s.positions()[0].x, -0.1771618150749978);
    EXPECT_TRUE(all_finite(s));
}

TEST(BodyModel, DegenerateRowsNeverFail) {
    SeededDb fixture;
    {
        SQLite::Database db(fixture.db_path(), SQLite::OPEN_READWRITE);
        db.exec(
            "INSERT INTO catalog(name,class,a_au,e,i_deg,Omega_deg,arg_peri_deg,M0_deg,epoch_jd)"
            " VALUES('NulosE','asteroid',2,NULL,1,1,1,1,2451545),"
            "('NulosEpoca','asteroid',2,0.1,1,1,1,1,NULL),"
            "('Texto','asteroid','dos',0.1,1,1,1,1,2451545),"
            "('Hiperbolico','comet',-1.5,1.8,120,10,20,5,2460000.5),"
            "('Parabolico','comet',0.8,1.0,40,10,20,3,2460000.5),"
            "('EjeCero','asteroid',0,0.3,1,1,1,1,2451545),"
            "('EjeNegativo','asteroid',-2,0.3,1,1,1,1,2451545),"
            "('ExcNegativa','asteroid',2,-0.3,1,1,1,1,2451545)");
        db.exec("INSERT INTO satellites(name,parent,a_rel,e,i_deg,Omega_deg,arg_peri_deg,M0_deg,"
                "epoch_jd,period_days,color_r,color_g,color_b) VALUES"
                "('SinPeriodo','Tierra',0.001,0.1,0,0,0,0,2451545,NULL,NULL,NULL,NULL),"
                "('PeriodoNegativo','Tierra',0.001,0.1,0,0,0,0,2451545,-3,1,1,1)");
        db.exec("INSERT INTO moon_orbit VALUES(NULL,0.05,5,125,318,135,2451545)");
    }
    SolarSystem s = store::load_model();
    EXPECT_EQ(s.index_of("NulosE"), -1);
    EXPECT_EQ(s.index_of("NulosEpoca"), -1);
    EXPECT_EQ(s.index_of("Texto"), -1);
    EXPECT_EQ(s.index_of("ExcNegativa"), -1);
    // No perihelion distance above zero: not a physical orbit.
    EXPECT_EQ(s.index_of("EjeCero"), -1);
    EXPECT_EQ(s.index_of("EjeNegativo"), -1);
    EXPECT_FALSE(s.moon_el().has);
    for (const char* name : {"Hiperbolico", "Parabolico", "SinPeriodo", "PeriodoNegativo"}) {
        EXPECT_GE(s.index_of(name), 0) << name;
    }
    for (double jd : {2451545.0, 2460000.5, 2470000.0, 2300000.0}) {
        for (const char* c : {"Sol", "Tierra", "Hiperbolico", "Parabolico"}) {
            s.set_central(c);
            s.update_positions(jd);
            EXPECT_TRUE(all_finite(s)) << jd << " " << c;
            for (std::size_t i = 0; i < s.bodies().size(); ++i) {
                for (const auto& p : s.get_orbit_path(static_cast<int>(i))) {
                    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << s.bodies()[i].name;
                }
            }
        }
    }
    s.set_central("Sol");
    EXPECT_TRUE(s.get_orbit_path(s.index_of("Hiperbolico")).empty());
    EXPECT_TRUE(s.get_orbit_path(s.index_of("Parabolico")).empty());
}

TEST(OpenOrbits, StandWhereTheKeplerProblemPutsThem) {
    // Hyperbolic: at the epoch with M0 = 0 the body is at perihelion, q = |a| (e - 1).
    sim::OrbitalEl hyp;
    hyp.a = -2.0;
    hyp.e = 1.5;
    hyp.epoch_jd = 2460000.5;
    hyp.has = true;
    const Vec3 p0 = sim::position_at("C/x", hyp, hyp.epoch_jd);
    EXPECT_NEAR(p0.x, 1.0, 1e-12);
    EXPECT_NEAR(p0.y, 0.0, 1e-12);
    // 100 days later: Kepler's hyperbolic equation holds for the distance found.
    const double t = hyp.epoch_jd + 100.0;
    const Vec3 p = sim::position_at("C/x", hyp, t);
    const double r = std::hypot(p.x, p.y, p.z);
    const double coshH = (r / 2.0 + 1.0) / 1.5;
    const double H = std::acosh(coshH);
    const double M = sim::K_GAUSS / std::pow(2.0, 1.5) * 100.0;
    EXPECT_NEAR(1.5 * std::sinh(H) - H, M, 1e-10);
    EXPECT_GT(p.y, 0.0); // moving forward, away from perihelion

    // Parabolic (Barker): r = q (1 + tan^2(nu/2)), and the time relation holds.
    sim::OrbitalEl par;
    par.a = 0.5; // perihelion distance q for e = 1
    par.e = 1.0;
    par.epoch_jd = 2460000.5;
    par.has = true;
    const Vec3 q0 = sim::position_at("C/y", par, par.epoch_jd);
    EXPECT_NEAR(q0.x, 0.5, 1e-12);
    const Vec3 q1 = sim::position_at("C/y", par, par.epoch_jd + 30.0);
    const double nu = std::atan2(q1.y, q1.x);
    const double s = std::tan(nu / 2);
    EXPECT_NEAR(s + s * s * s / 3, sim::K_GAUSS / std::sqrt(2 * 0.125) * 30.0, 1e-10);
    EXPECT_NEAR(std::hypot(q1.x, q1.y), 0.5 * (1 + s * s), 1e-12);
}

// Bit-exact on purpose, but no independent reference: these are the propagation's own recorded
// outputs, pinned so that any change of formula, evaluation order or floating-point contraction
// shows at once (the window, the command-line companion and the benchmarks must keep getting the
// same numbers). Accuracy against published positions is checked with tolerances elsewhere.
struct Pinned {
    const char* name;
    Vec3 at_j2000;
};

TEST(Propagation, ReproducesThePinnedPositionsAtJ2000) {
    SeededDb fixture;
    SolarSystem s = store::load_model();
    // The database's elements: the two-body places the model has always given.
    s.set_position_model(sim::PositionModel::Elements);
    s.update_positions(2451545.0);
    const Pinned cases[] = {
        {"Tierra", {-0.1771618150749978, 0.9672150920703619, 7.976158569664465e-07}},
        {"Mercurio", {-0.13008672616631128, -0.4472903420687914, -0.024597628495464804}},
        {"Marte", {1.3905906051751595, -0.012431541855836614, -0.034465939932666764}},
        {"Jupiter", {3.999717828043121, 2.9455025299132482, -0.10181014489756092}},
        {"Io", {3.998758294712476, 2.9481415105992266, -0.10180853305277995}},
    };
    for (const auto& c : cases) {
        expect_vec(pos(s, c.name), c.at_j2000, c.name);
    }
    expect_vec(s.sun_pos(), {}, "sun_pos");
    // Each path starts on its body.
    const auto earth_path = s.get_orbit_path(2);
    ASSERT_EQ(earth_path.size(), 100U);
    EXPECT_EQ(earth_path[0], (sim::Point2{-0.1771618150749978, 0.9672150920703619}));
    EXPECT_EQ(s.get_orbit_path(0)[0], (sim::Point2{-0.13008672616631128, -0.4472903420687914}));

    s.set_central("Tierra");
    s.update_positions(2451545.0);
    expect_vec(pos(s, "Tierra"), {}, "Tierra centred");
    expect_vec(s.sun_pos(), {0.1771618150749978, -0.9672150920703619, -7.976158569664465e-07},
               "sun_pos centred");
}

TEST(Propagation, ReproducesThePinnedPositionsIn2023) {
    SeededDb fixture;
    SolarSystem s = store::load_model();
    // The database's elements: the two-body places the model has always given.
    s.set_position_model(sim::PositionModel::Elements);
    s.update_positions(2460000.5);
    const Pinned cases[] = {
        {"Tierra", {-0.902632510770781, 0.40598040718865314, 1.9364919141531986e-07}},
        {"Mercurio", {0.10156554298241294, -0.441241500838196, -0.045365774822164306}},
        {"Marte", {-0.6627600788056134, 1.4808116306798147, 0.047325864595679286}},
        {"Jupiter", {4.741604925391668, 1.4228532763587876, -0.11213228081039506}},
    };
    for (const auto& c : cases) {
        expect_vec(pos(s, c.name), c.at_j2000, c.name);
    }
}

// The Moon of the lunar theory (eraMoon98 turned onto the model's ecliptic) about the Earth of
// its elements, and the planets whose seed rows carry the published mean longitudes: the model's
// own recorded outputs (no outside reference, as for Pinned above), to 1e-12 AU in the model's
// frame, Sun-centred and Earth-centred.
TEST(Propagation, TheLunarTheoryAndTheSeedRowsGiveThePinnedPositions) {
    SeededDb fixture;
    SolarSystem s = store::load_model();
    // The database's elements: the two-body places the model has always given.
    s.set_position_model(sim::PositionModel::Elements);
    struct Case {
        double jd;
        const char* centre;
        const char* name; // "moon_pos" for the model's Moon
        Vec3 want;
    } cases[] = {
        {2451545.0,
         "Sol",
         "moon_pos",
         {-0.17911107722033845, 0.9653769850225963, 0.00024327249831940985}},
        {2451545.0,
         "Tierra",
         "moon_pos",
         {-0.0019492621453406477, -0.0018381070477656168, 0.0002424748824624434}},
        {2451545.0,
         "Sol",
         "Venus",
         {-0.7183193282447048, -0.032709022042272856, 0.04101634795387676}},
        {2451545.0, "Sol", "Neptuno", {16.804484038366624, -24.99174704957241, 0.1273232742294414}},
        {2451545.0, "Sol", "Pluton", {-9.88237402166471, -27.964066839475258, 5.85152963974011}},
        {2460000.5,
         "Sol",
         "moon_pos",
         {-0.9006294173492649, 0.407563229091854, 1.1140315735120925e-05}},
        {2460000.5,
         "Tierra",
         "moon_pos",
         {0.0020030934215161016, 0.001582821903200848, 1.0946666543705606e-05}},
        {2460000.5,
         "Sol",
         "Venus",
         {0.4828992534818244, 0.5373539200872708, -0.020530982086902377}},
        {2460000.5,
         "Sol",
         "Neptuno",
         {29.766210836173663, -2.784367190286723, -0.6282625108502594}},
        {2460000.5,
         "Sol",
         "Pluton",
         {16.305862292612385, -30.603342312997444, -1.4416077643144496}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.jd << " " << c.centre << " " << c.name);
        s.set_central(c.centre);
        s.update_positions(c.jd);
        const bool moon = std::string(c.name) == "moon_pos";
        const Vec3 got = moon ? s.moon_pos() : pos(s, c.name);
        EXPECT_NEAR(got.x, c.want.x, 1e-12);
        EXPECT_NEAR(got.y, c.want.y, 1e-12);
        EXPECT_NEAR(got.z, c.want.z, 1e-12);
        if (moon) {
            // One Moon: the body "Luna" stands exactly where the model's Moon does.
            expect_vec(pos(s, "Luna"), s.moon_pos(), "Luna");
        }
    }
}

// The Moon's line is the osculating ellipse of the lunar theory at the instant: it starts on the
// Moon, closes after about a month and keeps the Moon's distance from the Earth.
TEST(Propagation, TheMoonsLinePassesThroughTheMoon) {
    SeededDb fixture;
    SolarSystem s = store::load_model();
    // The database's elements: the two-body places the model has always given.
    s.set_position_model(sim::PositionModel::Elements);
    const int luna = s.index_of("Luna");
    ASSERT_EQ(s.moon_index(), luna);
    for (double jd : {2451545.0, 2460000.5, 2466154.25}) {
        for (const char* centre : {"Tierra", "Sol"}) {
            SCOPED_TRACE(testing::Message() << jd << " " << centre);
            s.set_central(centre);
            s.update_positions(jd);
            const auto path = s.get_orbit_path(luna);
            ASSERT_EQ(path.size(), 100U);
            EXPECT_NEAR(path[0].x, s.moon_pos().x, 1e-12);
            EXPECT_NEAR(path[0].y, s.moon_pos().y, 1e-12);
            const sim::OrbitalEl el = s.orbit_elements(luna);
            EXPECT_EQ(el.epoch_jd, jd);
            EXPECT_NEAR(sim::orbit_period_days(el), 27.3, 1.5);
            EXPECT_LT(el.e, 0.1);
            EXPECT_NEAR(el.i_deg, 5.1, 0.4); // to the ecliptic, within the Moon's nutation
            const Vec3 e = s.earth();
            for (const auto& p : path) {
                const double r = std::hypot(p.x - e.x, p.y - e.y);
                EXPECT_GT(r, 0.0023);
                EXPECT_LT(r, 0.0028);
            }
        }
    }
    // Another body keeps its own elements for its path.
    EXPECT_EQ(s.orbit_elements(s.index_of("Marte")), s.elements()[3]);
}

// A calculation that never looks at the Moon may leave it out: every other body stands where it
// does with the Moon, and the Moon stays where it was.
TEST(Propagation, LeavingTheMoonOutMovesNothingElse) {
    SeededDb fixture;
    SolarSystem with = store::load_model();
    SolarSystem without = store::load_model();
    without.set_with_moon(false);
    with.update_positions(2451545.0);
    without.update_positions(2451545.0);
    const Vec3 before = without.moon_pos();
    for (double jd : {2460000.5, 2466154.25}) {
        with.update_positions(jd);
        without.update_positions(jd);
        for (std::size_t i = 0; i < with.bodies().size(); ++i) {
            if (static_cast<int>(i) != with.moon_index()) {
                expect_vec(without.positions()[i], with.positions()[i], with.bodies()[i].name);
            }
        }
        expect_vec(without.sun_pos(), with.sun_pos(), "sun_pos");
        expect_vec(without.moon_pos(), before, "moon_pos");
    }
}

// The elements through a position and velocity put the body back at that position at their
// epoch and move it with that velocity.
TEST(OsculatingElements, ReproduceTheStateTheyComeFrom) {
    struct Case {
        Vec3 r;
        Vec3 v;
        double mass;
    } cases[] = {
        {{-0.0019492621453406477, -0.0018381070477656168, 0.0002424748824624434},
         {0.00039, -0.00044, 0.00003},
         sim::EARTH_MOON_MASS},
        {{1.0, 0.0, 0.0}, {0.0, 0.01720209895, 0.0}, 1.0}, // circle, in the plane
        {{0.3, -0.2, 0.1}, {0.01, 0.025, -0.004}, 1.0},    // inclined ellipse
        {{0.0, 2.0, -0.5}, {0.011, 0.0, 0.002}, 1.0},      // retrograde
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r.x << " " << c.r.y);
        const double epoch = 2460000.5;
        const sim::OrbitalEl el = sim::osculating_elements(c.r, c.v, c.mass, epoch);
        ASSERT_LT(el.e, 1.0);
        const double scale = std::hypot(c.r.x, c.r.y, c.r.z);
        const Vec3 p = sim::position_at("X", el, epoch);
        EXPECT_NEAR(p.x, c.r.x, 1e-12 * scale);
        EXPECT_NEAR(p.y, c.r.y, 1e-12 * scale);
        EXPECT_NEAR(p.z, c.r.z, 1e-12 * scale);
        const double h = 1e-3;
        const Vec3 a = sim::position_at("X", el, epoch - h);
        const Vec3 b = sim::position_at("X", el, epoch + h);
        const double vs = std::hypot(c.v.x, c.v.y, c.v.z);
        EXPECT_NEAR((b.x - a.x) / (2 * h), c.v.x, 1e-6 * vs);
        EXPECT_NEAR((b.y - a.y) / (2 * h), c.v.y, 1e-6 * vs);
        EXPECT_NEAR((b.z - a.z) / (2 * h), c.v.z, 1e-6 * vs);
    }
}

// The Moon of a moon_orbit row is the Moon too: the body "Luna" goes with it, and its line is
// that row's orbit.
TEST(Propagation, AMoonOrbitRowMovesTheOneMoon) {
    SeededDb fixture;
    {
        SQLite::Database db(fixture.db_path(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO moon_orbit VALUES(0.00257,0.0549,5.145,125.08,318.15,135.27,2451545)");
    }
    SolarSystem s = store::load_model();
    // The database's elements: the two-body places the model has always given.
    s.set_position_model(sim::PositionModel::Elements);
    ASSERT_TRUE(s.moon_el().has);
    for (const char* centre : {"Sol", "Tierra", "Jupiter"}) {
        s.set_central(centre);
        s.update_positions(2460000.5);
        expect_vec(pos(s, "Luna"), s.moon_pos(), centre);
        // The Moon moves along the row's fixed ellipse: it lies within one step of the
        // 100 samples (2 pi a / 100) of some point of the line.
        const auto path = s.get_orbit_path(s.index_of("Luna"));
        ASSERT_EQ(path.size(), 100U);
        double nearest = 1.0;
        for (const auto& p : path) {
            nearest = std::min(nearest, std::hypot(p.x - s.moon_pos().x, p.y - s.moon_pos().y));
        }
        EXPECT_LT(nearest, 2 * astro::PI * 0.00257 / 100) << centre;
    }
    EXPECT_EQ(s.orbit_elements(s.index_of("Luna")).a, 0.00257);
}

TEST(Propagation, CentresAndPathEdgeCases) {
    SeededDb fixture;
    SolarSystem s = store::load_model();
    // The pinned two-body places.
    s.set_position_model(sim::PositionModel::Elements);
    s.set_central("Atlantida"); // no such body: heliocentric, Sun at -0
    s.update_positions(2451545.0);
    EXPECT_EQ(pos(s, "Tierra").x, -0.1771618150749978);
    EXPECT_EQ(s.sun_pos(), Vec3{});
    s.set_central("");
    s.update_positions(2451545.0);
    EXPECT_EQ(pos(s, "Tierra").x, -0.1771618150749978);

    s.set_central("Sol");
    s.update_positions(2451545.0);
    EXPECT_TRUE(s.get_orbit_path(2, 0).empty());
    const auto one = s.get_orbit_path(2, 1);
    ASSERT_EQ(one.size(), 1U);
    EXPECT_EQ(one[0], s.get_orbit_path(2)[0]);
    EXPECT_TRUE(s.get_orbit_path(-1).empty());
    EXPECT_TRUE(s.get_orbit_path(999).empty());

    // A satellite's path is its relative orbit shifted by the parent's current x and y.
    const int io = s.index_of("Io");
    const auto path = s.get_orbit_path(io);
    const auto& el = s.elements()[static_cast<std::size_t>(io)];
    const Vec3 rel = sim::position_at("Io", el, el.epoch_jd);
    EXPECT_EQ(path[0].x, rel.x + pos(s, "Jupiter").x);
    EXPECT_EQ(path[0].y, rel.y + pos(s, "Jupiter").y);

    // Mercury's rotation angle grows with its precession.
    const auto& mel = s.elements()[0];
    const double t = mel.epoch_jd + 36525.0;
    sim::OrbitalEl no_prec = mel;
    no_prec.prec_deg_cent = 0.0;
    no_prec.omega_deg += 0.043;
    const Vec3 with = sim::position_at("Mercurio", mel, t);
    const Vec3 shifted = sim::position_at("Mercurio", no_prec, t);
    EXPECT_NEAR(with.x, shifted.x, 1e-15);
    EXPECT_NEAR(with.y, shifted.y, 1e-15);
}

TEST(Propagation, ABodyNamedSolShiftsHeliocentricPathsWhenAnotherBodyIsCentral) {
    SeededDb fixture;
    {
        SQLite::Database db(fixture.db_path(), SQLite::OPEN_READWRITE);
        // The least axis an orbit may have (a zero axis is no orbit and is not loaded).
        db.exec("INSERT INTO system_orbits(name,a,e,i_deg,Omega_deg,arg_peri_deg,M0_deg,epoch_jd,"
                "precession_deg_per_century) VALUES('Sol',1e-4,0,0,0,0,0,2451545,0)");
    }
    SolarSystem s = store::load_model();
    s.set_central("Tierra");
    s.update_positions(2451545.0);
    const Vec3 sun_body = pos(s, "Sol");
    EXPECT_NEAR(sun_body.x, s.sun_pos().x, 1e-4); // within its own tiny orbit of the Sun
    const auto path = s.get_orbit_path(s.index_of("Marte"));
    s.set_central("Sol");
    const auto helio = s.get_orbit_path(s.index_of("Marte"));
    EXPECT_EQ(path[0].x, helio[0].x + sun_body.x);
}

// A body that circles a planet moves with the planet's mass, not the Sun's: a Moon at the Moon's
// distance takes a sidereal month, not an hour. Reference periods, independent of the model: the
// Moon 27.32 days, Triton 5.88 days, and 2 pi sqrt(a^3 / GM) = 0.2904 days at 1000 km about Ceres
// (G M = 6.674e-11 x 9.393e20 kg, the mass the physical data holds).
TEST(Satellites, MoveWithTheMassOfTheBodyTheyCircle) {
    SeededDb fixture;
    {
        SQLite::Database db(fixture.db_path(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO moon_orbit VALUES(0.00257,0,0,0,0,0,2451545)");
        db.exec("INSERT INTO catalog(name,class,a_au,e,i_deg,Omega_deg,arg_peri_deg,M0_deg,"
                "epoch_jd) VALUES('Ceres','asteroid',2.77,0.0785,10.59,80.3,73.6,77.37,2458600.5)");
        db.exec("INSERT INTO satellites(name,parent,a_rel,e,i_deg,Omega_deg,arg_peri_deg,M0_deg,"
                "epoch_jd,period_days,color_r,color_g,color_b) VALUES"
                "('SinPeriodo','Tierra',0.00257,0,0,0,0,0,2451545,NULL,1,1,1),"
                "('CeroNeptuno','Neptuno',0.00237,0,0,0,0,0,2451545,0,1,1,1),"
                "('DeCeres','Ceres',6.684587e-06,0,0,0,0,0,2451545,NULL,1,1,1)");
    }
    SolarSystem s = store::load_model();
    s.set_position_model(sim::PositionModel::Elements); // the pinned two-body places
    ASSERT_TRUE(s.moon_el().has);
    const double two_pi = 2 * astro::PI;
    const struct {
        const char* name;
        double period_days;
        double tolerance;
    } cases[] = {
        {"SinPeriodo", 27.32, 0.05}, {"CeroNeptuno", 5.88, 0.02}, {"DeCeres", 0.2904, 0.001}};
    for (const auto& c : cases) {
        const int i = s.index_of(c.name);
        ASSERT_GE(i, 0) << c.name;
        const auto& el = s.elements()[static_cast<std::size_t>(i)];
        EXPECT_NEAR(two_pi / sim::mean_motion(el), c.period_days, c.tolerance) << c.name;
        EXPECT_NEAR(sim::orbit_period_days(el), c.period_days, c.tolerance) << c.name;
    }

    // The Moon's row: half a month later it stands on the far side of the Earth, a whole month
    // later back where it started (the Sun's mass would have it circle every 68 minutes).
    auto moon_from_earth = [&s](double jd) {
        s.update_positions(jd);
        const Vec3 e = s.earth();
        return Vec3{s.moon_pos().x - e.x, s.moon_pos().y - e.y, s.moon_pos().z - e.z};
    };
    const double month = sim::orbit_period_days(0.00257, sim::EARTH_MOON_MASS);
    EXPECT_NEAR(month, 27.32, 0.05);
    const Vec3 start = moon_from_earth(2451545.0);
    const Vec3 half = moon_from_earth(2451545.0 + month / 2);
    const Vec3 whole = moon_from_earth(2451545.0 + month);
    EXPECT_NEAR(half.x, -start.x, 1e-6);
    EXPECT_NEAR(half.y, -start.y, 1e-6);
    EXPECT_NEAR(whole.x, start.x, 1e-6);
    EXPECT_NEAR(whole.y, start.y, 1e-6);
}

TEST(BodyModel, BuiltFromRowsInMemoryWithoutADatabase) {
    auto row = [](const char* name, const char* parent, double a, double e) {
        sim::ElementRow r;
        r.name = name;
        r.parent = parent;
        r.elements = {a, e, 1.0, 2.0, 3.0, 4.0, 2451545.0};
        return r;
    };
    sim::SystemRows rows;
    rows.planets = {row("Tierra", "", 1.0, 0.0167), row("Roto", "", 1.0, 0.1)};
    rows.planets[1].elements[3] = std::nullopt; // a missing node: the row cannot be propagated
    rows.catalogue = {row("Tierra", "", 2.0, 0.1), row("Eros", "", 1.458, 0.2228),
                      row("Abierto", "", -2.0, 1.5)};
    rows.satellites = {row("Luna", "Tierra", 0.00257, 0.0549), row("Huerfana", "Nadie", 0.1, 0)};
    rows.satellites[0].period_days = 27.321;
    rows.radii_km = {{"Eros", 8.4}, {"Tierra", std::nullopt}};
    rows.moon_orbit = row("", "", 0.00257, 1.2); // an open orbit: the Moon stays as it was

    const SolarSystem s(rows);
    ASSERT_EQ(s.bodies().size(), 4U);
    EXPECT_EQ(s.bodies()[0].name, "Tierra");
    EXPECT_FALSE(s.elements()[0].is_jpl);
    EXPECT_EQ(s.bodies()[1].name, "Eros");
    EXPECT_TRUE(s.elements()[1].is_jpl);
    EXPECT_EQ(s.bodies()[1].true_radius_au, 8.4 / 149597870.7);
    EXPECT_EQ(s.bodies()[0].true_radius_au, 1e-05);
    EXPECT_EQ(s.bodies()[2].name, "Abierto");
    EXPECT_EQ(s.bodies()[3].name, "Luna");
    EXPECT_EQ(s.parent_of()[3], 0);
    EXPECT_EQ(s.elements()[3].period_days_custom, 27.321);
    EXPECT_EQ(s.elements()[1].M0_deg, 4.0);
    EXPECT_FALSE(s.moon_el().has);
    EXPECT_EQ(s.moon_index(), 3);
}

// Under the precise theories (the default) the Earth and the planets stand where VSOP87B puts
// them, Pluto where its series does within its years (its elements beyond), the Moon where
// ELP/MPP02 puts it about that Earth; satellites and catalogue bodies keep their elements and
// move with their parents.
TEST(PreciseModel, PlacesTheSunsFamilyByTheTheoriesAndTheRestByTheirElements) {
    SeededDb fixture;
    SolarSystem precise = store::load_model();
    SolarSystem elements = store::load_model();
    ASSERT_EQ(precise.position_model(), sim::PositionModel::Precise);
    elements.set_position_model(sim::PositionModel::Elements);
    const double jd = 2460676.5;
    precise.update_positions(jd);
    elements.update_positions(jd);
    const struct {
        const char* name;
        astro::Planet planet;
    } planets[] = {
        {"Mercurio", astro::Planet::Mercury}, {"Venus", astro::Planet::Venus},
        {"Tierra", astro::Planet::Earth},     {"Marte", astro::Planet::Mars},
        {"Jupiter", astro::Planet::Jupiter},  {"Saturno", astro::Planet::Saturn},
        {"Urano", astro::Planet::Uranus},     {"Neptuno", astro::Planet::Neptune},
    };
    for (const auto& p : planets) {
        expect_vec(pos(precise, p.name), astro::planet_position_au(p.planet, jd), p.name);
    }
    const astro::EclipticSpherical pluto = astro::pluto_spherical(jd);
    EXPECT_NEAR(norm(pos(precise, "Pluton")), pluto.r, 1e-12);
    const Vec3 moon = precise.moon_pos() - precise.earth();
    EXPECT_LT(norm(moon - astro::moon_position_au(jd)), 1e-14); // the sum and difference rounded
    expect_vec(pos(precise, "Luna"), precise.moon_pos(), "Luna");
    // A satellite keeps its orbit about its (precise) planet.
    const Vec3 io_precise = pos(precise, "Io") - pos(precise, "Jupiter");
    const Vec3 io_elements = pos(elements, "Io") - pos(elements, "Jupiter");
    EXPECT_LT(norm(io_precise - io_elements), 1e-12);
    // The elements are not the theory: Mars differs by far more than the theory's error.
    EXPECT_GT(norm(pos(precise, "Marte") - pos(elements, "Marte")), 1e-4);
    // After its series' years Pluto follows its elements.
    precise.update_positions(astro::PLUTO_SERIES_LAST_JD + 10.0);
    elements.update_positions(astro::PLUTO_SERIES_LAST_JD + 10.0);
    expect_vec(pos(precise, "Pluton"), pos(elements, "Pluton"), "Pluton after 2099");
}

// Each planet's line is the osculating ellipse of its precise state at the last update: it starts
// on the planet, so the disc sits on its line.
TEST(PreciseModel, EachPlanetsLinePassesThroughThePlanet) {
    SeededDb fixture;
    SolarSystem s = store::load_model();
    for (double jd : {2451545.0, 2460676.5}) {
        s.update_positions(jd);
        for (const char* name : {"Mercurio", "Venus", "Tierra", "Marte", "Jupiter", "Saturno",
                                 "Urano", "Neptuno", "Pluton"}) {
            SCOPED_TRACE(testing::Message() << jd << " " << name);
            const int i = s.index_of(name);
            const sim::OrbitalEl el = s.orbit_elements(i);
            EXPECT_EQ(el.epoch_jd, jd);
            const auto path = s.get_orbit_path(i);
            ASSERT_EQ(path.size(), 100U);
            EXPECT_NEAR(path[0].x, pos(s, name).x, 1e-9);
            EXPECT_NEAR(path[0].y, pos(s, name).y, 1e-9);
        }
    }
}

// A catalogue of tens of thousands is placed in chunks over the cores: every body, chunk edges
// included, stands exactly where its own elements put it, whatever the model and the centre; a
// catalogue body whose elements change between two updates moves with them.
TEST(LargeCatalogue, EveryBodyStandsWhereItsElementsPutIt) {
    constexpr int COUNT = 3 * 4096 + 7;
    SolarSystem s;
    sim::OrbitalEl earth;
    earth.a = 1.00000261;
    earth.e = 0.01671123;
    earth.i_deg = 0.0;
    earth.Omega_deg = 0.0;
    earth.omega_deg = 102.93768193;
    earth.M0_deg = 100.46457166;
    earth.epoch_jd = 2451545.0;
    earth.has = true;
    s.add_body(sim::Body{"Tierra"}, earth, -1);
    std::vector<sim::OrbitalEl> els;
    for (int k = 0; k < COUNT; ++k) {
        sim::OrbitalEl el;
        el.a = 1.5 + 4.0 * ((k * 37) % 1000) / 1000.0;
        el.e = k % 50 == 49 ? 1.2 : 0.35 * ((k * 91) % 1000) / 1000.0;
        el.i_deg = (k * 7) % 30;
        el.Omega_deg = (k * 13) % 360;
        el.omega_deg = (k * 29) % 360;
        el.M0_deg = (k * 53) % 360;
        el.epoch_jd = 2460000.5;
        el.has = true;
        el.is_jpl = true;
        els.push_back(el);
        s.add_body(sim::Body{"C" + std::to_string(k)}, el, -1);
    }
    struct Case {
        sim::PositionModel model;
        const char* centre;
        double jd;
    } cases[] = {
        {sim::PositionModel::Elements, "Sol", 2460676.5},
        {sim::PositionModel::Precise, "Sol", 2460700.25},
        {sim::PositionModel::Precise, "Tierra", 2461000.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.centre);
        s.set_position_model(c.model);
        s.set_central(c.centre);
        s.update_positions(c.jd);
        const Vec3 origin = c.centre == std::string("Sol") ? Vec3{} : s.earth() - s.sun_pos();
        for (int k = 0; k < COUNT; ++k) {
            const Vec3 own = sim::position_at("C", els[std::size_t(k)], c.jd);
            const Vec3 got = s.positions()[std::size_t(k) + 1];
            ASSERT_EQ(got.x, own.x - origin.x) << k;
            ASSERT_EQ(got.y, own.y - origin.y) << k;
            ASSERT_EQ(got.z, own.z - origin.z) << k;
        }
    }
    // Edited elements move the body at the next update, in the middle of a chunk as at its end.
    s.set_central("Sol");
    for (const int k : {4095, 4096, 6000, COUNT - 1}) {
        els[std::size_t(k)].a += 0.5;
        s.set_elements(std::size_t(k) + 1, els[std::size_t(k)]);
    }
    s.update_positions(2460800.5);
    for (const int k : {4095, 4096, 6000, COUNT - 1}) {
        const Vec3 own = sim::position_at("C", els[std::size_t(k)], 2460800.5);
        expect_vec(s.positions()[std::size_t(k) + 1], own, "edited " + std::to_string(k));
    }
}

namespace {

// The Earth and catalogue bodies of many shapes and orientations: circles to e = 0.8 from 0.4 to
// 100 AU, and orbits the sketch leaves to the exact solution (e = 0.95, a hyperbola).
SolarSystem shapes_model(std::vector<sim::OrbitalEl>& els) {
    SolarSystem s;
    sim::OrbitalEl earth;
    earth.a = 1.00000261;
    earth.e = 0.01671123;
    earth.omega_deg = 102.93768193;
    earth.M0_deg = 100.46457166;
    earth.epoch_jd = 2451545.0;
    earth.has = true;
    s.add_body(sim::Body{"Tierra"}, earth, -1);
    const struct {
        double a, e;
    } shapes[] = {{0.4, 0.0}, {1.5, 0.05}, {2.7, 0.2},  {5.2, 0.45},
                  {40, 0.25}, {100, 0.8},  {3.0, 0.95}, {2.0, 1.3}};
    int k = 0;
    for (const auto& shape : shapes) {
        for (int turn = 0; turn < 6; ++turn, ++k) {
            sim::OrbitalEl el;
            el.a = shape.a;
            el.e = shape.e;
            el.i_deg = 34.0 * turn;
            el.Omega_deg = 61.0 * turn + 5;
            el.omega_deg = 97.0 * turn + 11;
            el.M0_deg = 53.0 * k;
            el.epoch_jd = 2460000.5;
            el.has = true;
            el.is_jpl = true;
            els.push_back(el);
            s.add_body(sim::Body{"C" + std::to_string(k)}, el, -1);
        }
    }
    return s;
}

} // namespace

// A large catalogue's bodies are first placed by a sketch and solved exactly when read: at every
// instant of a running clock (steps forward and back, jumps, hundreds of steps in a row) the
// sketch stays within its tolerance of the exact place, and position() and positions() give the
// exact place itself, whatever the centre.
TEST(LargeCatalogue, SketchedPlacesStayWithinToleranceAndReadingsAreExact) {
    std::vector<sim::OrbitalEl> els;
    SolarSystem s = shapes_model(els);
    s.set_defer_from(1);
    s.set_position_model(sim::PositionModel::Elements);
    std::vector<double> instants;
    double jd = 2460676.5;
    for (int k = 0; k < 150; ++k) {
        instants.push_back(jd += 1.0); // the fastest clock, a day a frame
    }
    for (const double step : {0.01, -3.0, 5000.0, -20000.0, 0.5, 400.0, 0.5}) {
        instants.push_back(jd += step);
    }
    for (const char* centre : {"Sol", "Tierra", "C9"}) {
        SCOPED_TRACE(centre);
        s.set_central(centre);
        double worst_au = 0.0;
        for (const double t : instants) {
            s.update_positions(t);
            const std::vector<Vec3> sketched = s.sketched_positions();
            const Vec3 origin =
                centre == std::string("Sol") ? Vec3{} : Vec3{} - s.sun_pos(); // the centre's place
            for (std::size_t k = 0; k < els.size(); ++k) {
                const Vec3 own = sim::position_at("C", els[k], t);
                const Vec3 exact{own.x - origin.x, own.y - origin.y, own.z - origin.z};
                const Vec3 got = sketched[k + 1];
                worst_au = std::max(worst_au,
                                    std::hypot(got.x - exact.x, got.y - exact.y, got.z - exact.z));
                expect_vec(s.position(k + 1), exact, "position " + std::to_string(k));
            }
            if (t == instants.back()) {
                for (std::size_t k = 0; k < els.size(); ++k) {
                    const Vec3 own = sim::position_at("C", els[k], t);
                    expect_vec(s.positions()[k + 1],
                               {own.x - origin.x, own.y - origin.y, own.z - origin.z},
                               "positions " + std::to_string(k));
                }
            }
        }
        EXPECT_LE(worst_au, SolarSystem::SKETCH_TOLERANCE_AU);
        // The sketch was drawn on: it is not the exact solution to the last bit everywhere.
        EXPECT_GT(worst_au, 0.0);
    }
}

// Edits after an update keep that update's places, solved with the elements they had; a body
// placed by hand stays there until the next update.
TEST(LargeCatalogue, EditsKeepThePlacesOfTheLastUpdate) {
    std::vector<sim::OrbitalEl> els;
    SolarSystem s = shapes_model(els);
    s.set_defer_from(1);
    const double jd = 2460800.5;
    s.update_positions(jd);
    sim::OrbitalEl moved = els[3];
    moved.a += 0.5;
    s.set_elements(4, moved);
    s.set_position(10, {1.0, 2.0, 3.0});
    for (std::size_t k = 0; k < els.size(); ++k) {
        const Vec3 want = k + 1 == 10 ? Vec3{1.0, 2.0, 3.0} : sim::position_at("C", els[k], jd);
        expect_vec(s.positions()[k + 1], want, "kept " + std::to_string(k));
    }
    s.update_positions(jd);
    expect_vec(s.positions()[4], sim::position_at("C", moved, jd), "moved");
    expect_vec(s.positions()[10], sim::position_at("C", els[9], jd), "placed again");
}

// The snapshot is a value: state_at leaves the model's current places as they were, and
// update_positions keeps exactly what state_at gives, whatever the centre and the position model.
// Its velocities are the derivative of its positions, body by body (planets, Pluto, the Moon,
// satellites about precise planets, a catalogue body, the Sun seen from another centre).
TEST(Snapshot, StateAtChangesNothingAndItsVelocitiesFollowItsPositions) {
    SeededDb fixture;
    {
        SQLite::Database db(fixture.db_path(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO catalog(name,class,a_au,e,i_deg,Omega_deg,arg_peri_deg,M0_deg,"
                "epoch_jd) VALUES('Ceres','asteroid',2.77,0.0785,10.59,80.3,73.6,77.37,2458600.5)");
    }
    const double before_jd = 2460000.5;
    const double jd = 2460676.5;
    for (const auto model : {sim::PositionModel::Precise, sim::PositionModel::Elements}) {
        for (const char* centre : {"Sol", "Tierra", "Jupiter"}) {
            SCOPED_TRACE(testing::Message()
                         << centre << (model == sim::PositionModel::Precise ? " precise" : ""));
            SolarSystem s = store::load_model();
            s.set_position_model(model);
            s.set_central(centre);
            s.update_positions(before_jd);
            const std::vector<Vec3> kept = s.positions();
            const Vec3 kept_moon = s.moon_pos();
            const sim::OrbitalEl kept_line = s.orbit_elements(s.index_of("Marte"));

            const sim::SystemState st = s.state_at(jd);
            EXPECT_EQ(s.positions(), kept);
            EXPECT_EQ(s.moon_pos(), kept_moon);
            EXPECT_EQ(s.positions_jd(), before_jd);
            EXPECT_EQ(s.orbit_elements(s.index_of("Marte")), kept_line);

            s.update_positions(jd);
            EXPECT_EQ(s.positions(), st.positions);
            EXPECT_EQ(s.moon_pos(), st.moon_pos);
            EXPECT_EQ(s.sun_pos(), st.sun_pos);
            EXPECT_EQ(s.earth(), st.earth());

            const sim::SystemState v = s.state_at(jd, true);
            ASSERT_EQ(v.velocities.size(), s.bodies().size());
            // A central difference over 35 s: within a part in 1e7 even for Io's 1.8-day orbit.
            constexpr double h = 2e-4;
            const sim::SystemState ahead = s.state_at(jd + h);
            const sim::SystemState behind = s.state_at(jd - h);
            auto expect_derivative = [&](const Vec3& vel, const Vec3& p1, const Vec3& p0,
                                         const std::string& what) {
                const Vec3 numeric = (p1 - p0) * (0.5 / h);
                EXPECT_LT(norm(vel - numeric), 1e-5 * norm(numeric) + 1e-10) << what;
            };
            for (const char* name :
                 {"Mercurio", "Tierra", "Marte", "Pluton", "Luna", "Io", "Titan", "Ceres"}) {
                const auto i = static_cast<std::size_t>(s.index_of(name));
                ASSERT_LT(i, s.bodies().size()) << name;
                expect_derivative(v.velocities[i], ahead.positions[i], behind.positions[i], name);
            }
            expect_derivative(v.moon_vel, ahead.moon_pos, behind.moon_pos, "moon_pos");
            expect_derivative(v.sun_vel, ahead.sun_pos, behind.sun_pos, "sun_pos");
        }
    }
}

// The catalogue's range propagation is the snapshot's own: ranges cut anywhere give the same
// places as the whole list.
TEST(Snapshot, TwoBodyRangesGiveTheSnapshotsPlaces) {
    SeededDb fixture;
    SolarSystem s = store::load_model();
    s.set_position_model(sim::PositionModel::Elements);
    s.set_central("Sol");
    const double jd = 2460676.5;
    const sim::SystemState st = s.state_at(jd);
    const std::size_t n = s.bodies().size();
    std::vector<Vec3> own(n);
    s.prepare();
    for (std::size_t cut = 0; cut <= n; cut += 7) {
        s.two_body_positions(0, cut, jd, own.data());
        s.two_body_positions(cut, n, jd, own.data() + cut);
        for (std::size_t i = 0; i < n; ++i) {
            if (s.parent_of()[i] == -1 && static_cast<int>(i) != s.moon_index()) {
                ASSERT_EQ(own[i], st.positions[i]) << s.bodies()[i].name;
            }
        }
    }
}

// One body asked alone stands where the whole snapshot puts it, under both position models and
// whatever the centre: satellites on their planets, the Moon's body on the Moon, Pluto past its
// series on its elements, a catalogue body on its own.
TEST(Snapshot, OneBodyAskedAloneStandsWhereTheSnapshotPutsIt) {
    SeededDb fixture;
    {
        SQLite::Database db(fixture.db_path(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO catalog(name,class,a_au,e,i_deg,Omega_deg,arg_peri_deg,M0_deg,"
                "epoch_jd) VALUES('Ceres','asteroid',2.77,0.0785,10.59,80.3,73.6,77.37,2458600.5)");
    }
    for (const auto model : {sim::PositionModel::Precise, sim::PositionModel::Elements}) {
        for (const double jd : {2451545.0, 2460676.5, astro::PLUTO_SERIES_LAST_JD + 10.0}) {
            SCOPED_TRACE(testing::Message()
                         << jd << (model == sim::PositionModel::Precise ? " precise" : ""));
            SolarSystem s = store::load_model();
            s.set_position_model(model);
            s.set_central("Tierra");
            const sim::SystemState st = s.state_at(jd);
            ASSERT_GE(s.moon_index(), 0);
            for (std::size_t i = 0; i < s.bodies().size(); ++i) {
                const Vec3 alone = s.heliocentric_position(i, jd);
                // The same terms, added up the chain in another order.
                EXPECT_LT(norm(alone - st.heliocentric(i)), 1e-14 * (1.0 + norm(alone)))
                    << s.bodies()[i].name;
            }
            // The theory's position with or without its rates: the same to rounding.
            const Vec3 moon = s.moon_about_earth(jd, false).pos_au;
            EXPECT_LT(norm(moon - st.moon_rel_pos), 1e-14);
        }
    }
    SolarSystem s = store::load_model();
    EXPECT_THROW(s.heliocentric_position(s.bodies().size(), 2451545.0), std::out_of_range);
}
