#include "io/console.hpp"
#include "simulation/orbit_bounds.hpp"
#include "simulation/solar_system.hpp"
#include "store/model_store.hpp"
#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>

using sim::OrbitalEl;
using sim::OrbitCentre;

namespace {

OrbitalEl elements(double a, double e, double i = 10, double node = 20, double w = 30,
                   double m = 40, double epoch = 2460000.5) {
    OrbitalEl el;
    el.a = a;
    el.e = e;
    el.i_deg = i;
    el.Omega_deg = node;
    el.omega_deg = w;
    el.M0_deg = m;
    el.epoch_jd = epoch;
    el.has = true;
    return el;
}

bool finite(const sim::Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(OrbitBounds, RefusesWhatNoBodyCanHave) {
    struct Case {
        OrbitalEl el;
        OrbitCentre centre;
        const char* problem; // start of the text; empty: accepted
    } cases[] = {
        {elements(1.458, 0.2228), OrbitCentre::sun, ""},
        {elements(1e-4, 0), OrbitCentre::sun, ""},
        {elements(1e6, 0.5), OrbitCentre::sun, ""},
        {elements(-0.8514, 3.356), OrbitCentre::sun, ""}, // hyperbola, negative a
        {elements(0.8514, 3.356), OrbitCentre::sun, ""},  // hyperbola, a given as |a|
        {elements(0.586, 1.0), OrbitCentre::sun, ""},     // parabola: the column holds q
        {elements(6.2e-5, 0.0151), OrbitCentre::planet, ""},
        {elements(1e-300, 0.1), OrbitCentre::sun, "el semieje mayor «1e-300» UA"},
        {elements(1e300, 0.1), OrbitCentre::sun, "el semieje mayor «1e+300» UA"},
        {elements(9.9e-5, 0.1), OrbitCentre::sun, "el semieje mayor «9.9e-05» UA"},
        {elements(1.000001e6, 0.1), OrbitCentre::sun, "el semieje mayor"},
        {elements(6.2e-5, 0.0151), OrbitCentre::sun, "el semieje mayor"},
        {elements(1e-10, 0.0), OrbitCentre::planet, "el semieje mayor"},
        {elements(0, 0.1), OrbitCentre::sun, "el semieje mayor «0» UA"},
        {elements(INF, 0.1), OrbitCentre::sun, "el semieje mayor «inf» UA"},
        {elements(NaN, 0.1), OrbitCentre::sun, "el semieje mayor «nan» UA"},
        {elements(2, -0.1), OrbitCentre::sun, "la excentricidad «-0.1»"},
        {elements(2, NaN), OrbitCentre::sun, "la excentricidad «nan»"},
        {elements(2, INF), OrbitCentre::sun, "la excentricidad «inf»"},
        {elements(-2, 0.5), OrbitCentre::sun, "la distancia del perihelio «-1» UA"},
        {elements(2, 0.1, NaN), OrbitCentre::sun, "la inclinación «nan»"},
        {elements(2, 0.1, 1, INF), OrbitCentre::sun, "la longitud del nodo «inf»"},
        {elements(2, 0.1, 1, 1, -INF), OrbitCentre::sun, "el argumento del perihelio «-inf»"},
        {elements(2, 0.1, 1, 1, 1, NaN), OrbitCentre::sun, "la anomalía media «nan»"},
        {elements(2, 0.1, 1, 1, 1, 1, INF), OrbitCentre::sun, "la época «inf»"},
        {elements(2, 0.1, 1, 1, 1, 1e6), OrbitCentre::sun, ""},
        {elements(-0.85, 3.356, 1, 1, 1, -1e6), OrbitCentre::sun, ""},
        {elements(2, 0.1, 1, 1, 1, 1000000.1), OrbitCentre::sun,
         "la anomalía media «1000000.1»° está fuera de los límites (-1e+06 a 1e+06°)"},
        {elements(-0.85, 3.356, 1, 1, 1, 1e300), OrbitCentre::sun, "la anomalía media «1e+300»°"},
        {elements(0.586, 1.0, 1, 1, 1, -1e300), OrbitCentre::sun, "la anomalía media «-1e+300»°"},
    };
    for (const auto& c : cases) {
        const std::string got = sim::orbit_problem(c.el, c.centre);
        if (*c.problem == '\0') {
            EXPECT_EQ(got, "") << c.el.a << " " << c.el.e;
        } else {
            EXPECT_EQ(got.rfind(c.problem, 0), 0u) << got;
        }
    }
    OrbitalEl period = elements(0.002, 0.1);
    period.period_days_custom = -1;
    EXPECT_NE(sim::orbit_problem(period, OrbitCentre::planet), "");
}

// Elements within the bounds whose epoch leaves no real place on the program's dates: an open
// orbit's solution overflows (and would be put at the Sun) or the distance does.
TEST(OrbitBounds, APositionThatIsNotFiniteIsAProblem) {
    struct Case {
        const char* what;
        OrbitalEl el;
        bool problem;
    } cases[] = {
        {"ellipse", elements(2.5, 0.1), false},
        {"hyperbola", elements(-0.85, 3.356, 1, 1, 1, 1e6), false},
        {"parabola", elements(0.586, 1.0, 1, 1, 1, -1e6), false},
        {"tight hyperbola, year 9999", elements(1e-4, 1e3, 1, 1, 1, 0, 2451545), false},
        {"ellipse, absurd epoch", elements(2.5, 0.1, 1, 1, 1, 40, 1e300), false},
        {"hyperbola, absurd epoch", elements(-0.85, 3.356, 1, 1, 1, 40, 1e300), true},
        {"parabola, absurd epoch", elements(0.586, 1.0, 1, 1, 1, 40, 1e300), true},
        {"parabola, far epoch", elements(0.586, 1.0, 1, 1, 1, 40, -1e160), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(!sim::position_problem("X", c.el).empty(), c.problem) << c.what;
    }
    EXPECT_EQ(sim::position_problem("X", elements(0.586, 1.0, 1, 1, 1, 40, 1e300)),
              "su posición no es un número finito en el día juliano 1721425.5");
}

// Any element set the check lets through, on any date, gives finite positions and orbit paths.
TEST(OrbitBounds, AcceptedElementsAlwaysPropagateToFinitePositions) {
    std::mt19937_64 rng(20261216);
    auto uniform = [&rng](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    auto log_uniform = [&](double lo, double hi) {
        return std::pow(10.0, uniform(std::log10(lo), std::log10(hi)));
    };
    auto angle = [&] {
        // Mostly ordinary angles, sometimes huge ones: only finiteness is required.
        return uniform(0, 1) < 0.9 ? uniform(-720, 720) : uniform(-1, 1) * log_uniform(1e3, 1e300);
    };
    int accepted = 0;
    for (int k = 0; k < 20000; ++k) {
        OrbitalEl el;
        const double kind = uniform(0, 1);
        el.e = kind < 0.5    ? uniform(0, 1)
               : kind < 0.6  ? 1.0
               : kind < 0.9  ? 1.0 + log_uniform(1e-12, 1e3)
               : kind < 0.95 ? 1.0 - log_uniform(1e-16, 1e-3)
                             : uniform(-1, 1) * log_uniform(1e-3, 1e300);
        el.a = (uniform(0, 1) < 0.8 ? 1.0 : -1.0) * log_uniform(1e-12, 1e12);
        el.i_deg = angle();
        el.Omega_deg = angle();
        el.omega_deg = angle();
        el.M0_deg = angle();
        el.epoch_jd = uniform(2.0e6, 2.8e6);
        el.has = true;
        if (!sim::orbit_problem(el).empty() || !sim::position_problem("X", el).empty()) {
            continue;
        }
        ++accepted;
        for (int step = 0; step < 4; ++step) {
            const double t = el.epoch_jd + uniform(-1, 1) * log_uniform(1e-3, 1e6);
            const sim::Vec3 p = sim::position_at("X", el, t);
            ASSERT_TRUE(finite(p))
                << "a=" << el.a << " e=" << el.e << " M0=" << el.M0_deg << " t=" << t;
        }
    }
    EXPECT_GT(accepted, 5000); // the draw must exercise the accepted region broadly
}

TEST(OrbitBounds, TheModelLeavesOutRowsOutsideTheBounds) {
    testing_support::SeededDb fixture;
    {
        SQLite::Database db(fixture.db_path(), SQLite::OPEN_READWRITE);
        // 9e999 is stored as an infinity.
        db.exec(
            "INSERT INTO catalog(name,class,a_au,e,i_deg,Omega_deg,arg_peri_deg,M0_deg,epoch_jd)"
            " VALUES('Diminuto','asteroid',1e-300,0.1,1,1,1,1,2451545),"
            "('Enorme','asteroid',1e300,0.1,1,1,1,1,2451545),"
            "('Infinito','asteroid',9e999,0.1,1,1,1,1,2451545),"
            "('AnguloInfinito','asteroid',2,0.1,9e999,1,1,1,2451545),"
            "('Bueno','asteroid',2.5,0.1,1,1,1,1,2451545)");
        db.exec("INSERT INTO satellites(name,parent,a_rel,e,i_deg,Omega_deg,arg_peri_deg,M0_deg,"
                "epoch_jd,period_days,color_r,color_g,color_b) VALUES"
                "('LunaInfinita','Tierra',9e999,0.1,0,0,0,0,2451545,1,1,1,1)");
    }
    sim::SolarSystem s = store::load_model();
    for (const char* name : {"Diminuto", "Enorme", "Infinito", "AnguloInfinito", "LunaInfinita"}) {
        EXPECT_EQ(s.index_of(name), -1) << name;
    }
    EXPECT_GE(s.index_of("Bueno"), 0);
    EXPECT_GE(s.index_of("Phobos"), 0); // a satellite closer than any orbit about the Sun
    s.update_positions(2461000.5);
    for (std::size_t i = 0; i < s.positions().size(); ++i) {
        EXPECT_TRUE(finite(s.positions()[i])) << s.bodies()[i].name;
    }
}

// Absurd elements (a mean anomaly of 1e300 degrees, an epoch that leaves an open orbit no place)
// are refused when the model is loaded, each with one console line, instead of being printed as
// "inf" or put at the Sun.
TEST(OrbitBounds, AbsurdRowsAreRefusedAtLoadWithAConsoleLine) {
    testing_support::SeededDb fixture;
    {
        SQLite::Database db(fixture.db_path(), SQLite::OPEN_READWRITE);
        db.exec(
            "INSERT INTO catalog(name,class,a_au,e,i_deg,Omega_deg,arg_peri_deg,M0_deg,epoch_jd)"
            " VALUES('Hiperbola','comet',-0.85,3.356,1,1,1,1e300,2451545),"
            "('Parabola','comet',0.586,1.0,1,1,1,1e300,2451545),"
            "('EpocaAbsurda','comet',0.586,1.0,1,1,1,40,1e300),"
            "('Buena','comet',0.586,1.0,1,1,1,40,2451545)");
        db.exec("UPDATE satellites SET M0_deg = -2e6 WHERE name = 'Io'");
    }
    std::ostringstream console_lines;
    console::redirect(&console_lines);
    sim::SolarSystem s = store::load_model();
    console::redirect(nullptr);

    for (const char* name : {"Hiperbola", "Parabola", "EpocaAbsurda", "Io"}) {
        EXPECT_EQ(s.index_of(name), -1) << name;
    }
    EXPECT_GE(s.index_of("Buena"), 0);
    const std::string expected =
        "Órbita rechazada: catalog «Hiperbola»: la anomalía media «1e+300»° está fuera de los "
        "límites (-1e+06 a 1e+06°)\n"
        "Órbita rechazada: catalog «Parabola»: la anomalía media «1e+300»° está fuera de los "
        "límites (-1e+06 a 1e+06°)\n"
        "Órbita rechazada: catalog «EpocaAbsurda»: su posición no es un número finito en el día "
        "juliano 1721425.5\n"
        "Órbita rechazada: satellites «Io»: la anomalía media «-2e+06»° está fuera de los "
        "límites (-1e+06 a 1e+06°)\n";
    EXPECT_EQ(console_lines.str(), expected);
    ASSERT_EQ(s.refused().size(), 4u);
    EXPECT_EQ(s.refused()[0].table, "catalog");
    EXPECT_EQ(s.refused()[0].name, "Hiperbola");

    // A reload says it again, and the Sun holds no comet.
    console_lines.str("");
    console::redirect(&console_lines);
    store::reload_model(s);
    console::redirect(nullptr);
    EXPECT_EQ(console_lines.str(), expected);
    s.update_positions(2461000.5);
    for (std::size_t i = 0; i < s.positions().size(); ++i) {
        EXPECT_TRUE(finite(s.positions()[i])) << s.bodies()[i].name;
        EXPECT_GT(astro::norm(s.positions()[i]), 0.0) << s.bodies()[i].name;
    }
}
