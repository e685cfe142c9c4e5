// The equipment: every formula of a combination against cases worked by hand, the rules a stored
// value meets, and the one store (an older diary gains the tables and columns, rows a grid left
// half typed are not offered, the chosen combination and its limiting magnitude).

#include "observations/equipment.hpp"
#include "observations/equipment_store.hpp"
#include "observations/observation_log.hpp"

#include "support/temp_root.hpp"

#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace observations;

namespace {

// Worked by hand (calculator) from the formulas in equipment.hpp.
struct CombinationCase {
    const char* what;
    Telescope telescope;
    std::optional<Eyepiece> eyepiece;
    std::optional<Lens> lens;
    std::optional<Camera> camera;
    // Expected; NaN where the combination gives none.
    double magnification, true_field_deg, exit_pupil_mm, max_useful, dawes, rayleigh;
    double lm_pupil_ratio, lm_jbaa;
    double camera_w_deg, camera_h_deg, arcsec_px;
};

constexpr double NONE = std::numeric_limits<double>::quiet_NaN();

const CombinationCase COMBINATIONS[] = {
    // The usual first example: a 200 mm f/6 Newtonian and a 25 mm 52° Plössl: 48×, 1.08°, 4.2 mm.
    {"200 mm f/6 + 25 mm 52°",
     {0, "Dobson 200", "Newton", 200, 1200, 22},
     Eyepiece{0, "Plössl 25", 25, std::nullopt, 52},
     std::nullopt,
     std::nullopt,
     48,
     1.083333,
     4.166667,
     400,
     0.579120,
     0.692018,
     13.279660,
     14.624532,
     NONE,
     NONE,
     NONE},
    // A Barlow doubles the focal length: 1200 × 2 / 10 = 240×, 82° / 240, 200 / 240.
    {"200 mm f/6 + Barlow 2× + 10 mm 82°",
     {0, "Dobson 200", "Newton", 200, 1200, 22},
     Eyepiece{0, "10 mm", 10, std::nullopt, 82},
     Lens{0, "Barlow", 2.0},
     std::nullopt,
     240,
     0.341667,
     0.833333,
     400,
     0.579120,
     0.692018,
     13.279660,
     14.624532,
     NONE,
     NONE,
     NONE},
    // The 114 mm of the two published limiting magnitudes (12.06 and 13.55).
    {"114 mm, no eyepiece",
     {0, "114/900", "Newton", 114, 900, 0},
     std::nullopt,
     std::nullopt,
     std::nullopt,
     NONE,
     NONE,
     NONE,
     228,
     1.016,
     1.214067,
     12.059034,
     13.550381,
     NONE,
     NONE,
     NONE},
    // An APS-C sensor of 23.5 × 15.6 mm and 3.76 µm pixels at 1200 mm: 2 atan(23.5 / 2400).
    {"200 mm f/6 + APS-C camera",
     {0, "Dobson 200", "Newton", 200, 1200, 22},
     std::nullopt,
     std::nullopt,
     Camera{0, "APS-C", 23.5, 15.6, 3.76, 6248, 4176},
     NONE,
     NONE,
     NONE,
     400,
     0.579120,
     0.692018,
     13.279660,
     14.624532,
     1.122006,
     0.744835,
     0.646296},
    // A 0.5× reducer halves the focal length: the field doubles (nearly), the scale halves.
    {"200 mm f/6 + reducer 0.5× + camera",
     {0, "Dobson 200", "Newton", 200, 1200, 22},
     std::nullopt,
     Lens{0, "Reductor", 0.5},
     Camera{0, "APS-C", 23.5, 15.6, 3.76, 6248, 4176},
     NONE,
     NONE,
     NONE,
     400,
     0.579120,
     0.692018,
     13.279660,
     14.624532,
     2.243798,
     NONE,
     1.292593},
};

void expect_near(const char* what, const char* quantity, double expected,
                 std::optional<double> got) {
    if (std::isnan(expected)) {
        EXPECT_FALSE(got.has_value()) << what << ": " << quantity;
        return;
    }
    ASSERT_TRUE(got.has_value()) << what << ": " << quantity;
    // The expected values are written to six decimals.
    EXPECT_NEAR(*got, expected, 1e-6) << what << ": " << quantity;
}

TEST(EquipmentFormulas, CombinationsMatchHandComputedCases) {
    for (const CombinationCase& c : COMBINATIONS) {
        const Eyepiece* e = c.eyepiece ? &*c.eyepiece : nullptr;
        const Lens* l = c.lens ? &*c.lens : nullptr;
        const Camera* cam = c.camera ? &*c.camera : nullptr;
        const CombinationResult r =
            combine(c.telescope, e, l, cam, LimitingMagnitudeFormula::pupil_ratio);
        expect_near(c.what, "magnification", c.magnification, r.magnification);
        expect_near(c.what, "true field", c.true_field_deg, r.true_field_deg);
        expect_near(c.what, "exit pupil", c.exit_pupil_mm, r.exit_pupil_mm);
        expect_near(c.what, "max useful", c.max_useful, r.max_useful_magnification);
        expect_near(c.what, "Dawes", c.dawes, r.dawes_arcsec);
        expect_near(c.what, "Rayleigh", c.rayleigh, r.rayleigh_arcsec);
        expect_near(c.what, "limiting magnitude (pupil ratio)", c.lm_pupil_ratio,
                    r.limiting_magnitude);
        expect_near(c.what, "limiting magnitude (JBAA)", c.lm_jbaa,
                    combine(c.telescope, e, l, cam, LimitingMagnitudeFormula::jbaa_1997)
                        .limiting_magnitude);
        expect_near(c.what, "camera width", c.camera_w_deg, r.camera_width_deg);
        if (!std::isnan(c.camera_h_deg)) {
            expect_near(c.what, "camera height", c.camera_h_deg, r.camera_height_deg);
        }
        expect_near(c.what, "arcsec per pixel", c.arcsec_px, r.arcsec_per_pixel);
    }
}

TEST(EquipmentFormulas, BinocularsGiveTheirOwnFieldAndPupil) {
    const CombinationResult r =
        combine(Binocular{0, "10×50", 10, 50, 6.5}, LimitingMagnitudeFormula::jbaa_1997);
    EXPECT_DOUBLE_EQ(*r.magnification, 10);
    EXPECT_DOUBLE_EQ(*r.true_field_deg, 6.5);
    EXPECT_NEAR(*r.exit_pupil_mm, 5.0, 1e-12);
    // 4.5 + 4.4 log10(50) = 4.5 + 4.4 × 1.698970 = 11.975468
    EXPECT_NEAR(r.limiting_magnitude, 11.975468, 1e-6);
}

TEST(EquipmentFormulas, EachLimitingMagnitudeFormulaIsNamedWithItsTerms) {
    EXPECT_EQ(formula_name(LimitingMagnitudeFormula::pupil_ratio),
              "Relación de pupilas: 6,0 + 5 log(D / 7 mm)");
    EXPECT_EQ(formula_name(LimitingMagnitudeFormula::jbaa_1997),
              "JBAA 107, 82 (1997): 4,5 + 4,4 log(D mm)");
    for (auto f : {LimitingMagnitudeFormula::pupil_ratio, LimitingMagnitudeFormula::jbaa_1997}) {
        EXPECT_EQ(formula_of_key(formula_key(f)), f);
    }
    EXPECT_FALSE(formula_of_key("naive"));
}

TEST(EquipmentRules, CellValuesAreCheckedAgainstTheirColumn) {
    struct Case {
        const char* table;
        const char* column;
        const char* value;
        const char* problem; // empty: accepted
    } cases[] = {
        {"eq_telescopes", "aperture_mm", "200", ""},
        {"eq_telescopes", "aperture_mm", "114,3", ""},
        {"eq_telescopes", "aperture_mm", "0",
         "«Abertura (mm)» debe estar por encima de 0 y hasta "
         "10000 (se ha escrito 0)"},
        {"eq_telescopes", "aperture_mm", "-5",
         "«Abertura (mm)» debe estar por encima de 0 y hasta "
         "10000 (se ha escrito -5)"},
        {"eq_telescopes", "aperture_mm", "doscientos",
         "«Abertura (mm)»: «doscientos» no es un número"},
        {"eq_telescopes", "aperture_mm", "", ""}, // a new row is filled one cell at a time
        {"eq_telescopes", "obstruction_pct", "95",
         "«Obstrucción central (%)» debe estar entre 0 y 90 (se ha escrito 95)"},
        {"eq_telescopes", "type", "Newton", ""},
        {"eq_telescopes", "type", "N", ""},
        {"eq_telescopes", "type", "Dobson",
         "«Dobson» no es un tipo de telescopio: Newton, Refractor, Cassegrain, Schmidt-Cassegrain, "
         "Maksutov o Kutter"},
        {"eq_eyepieces", "apparent_fov_deg", "140",
         "«Campo aparente (°)» debe estar por encima de 0 y hasta 130 (se ha escrito 140)"},
        {"eq_lenses", "factor", "0,5", ""},
        {"eq_lenses", "factor", "0", "«Factor» debe estar entre 0.1 y 10 (se ha escrito 0)"},
        {"eq_filters", "kind", "O-III", ""},
        {"eq_filters", "kind", "narrow band", ""},
        {"eq_filters", "kind", "UHC",
         "«UHC» no es un tipo de filtro: Otro, Banda ancha, Banda estrecha, O-III, H-beta, "
         "H-alfa, Color, Neutro, Corrector o Solar"},
        {"eq_cameras", "pixels_x", "6248", ""},
        {"eq_cameras", "pixels_x", "6248,5", "«Píxeles en horizontal» debe ser un número entero"},
        {"eq_binoculars", "magnification", "0,5",
         "«Aumentos» debe estar entre 1 y 100 (se ha escrito 0.5)"},
        {"obs_sessions", "name", "anything", ""}, // not an equipment table
    };
    for (const Case& c : cases) {
        EXPECT_EQ(equipment_value_problem(c.table, c.column, c.value), c.problem)
            << c.table << "." << c.column << " = " << c.value;
    }
}

TEST(EquipmentRules, WholeRecordsNeedEveryRequiredValueAndAConsistentZoom) {
    EXPECT_EQ(problem(Telescope{0, "", "Newton", 200, 1200, 0}), "«Nombre» no puede quedar vacío");
    EXPECT_EQ(problem(Telescope{0, "T", "", 200, std::nan(""), 0}), "falta «Focal (mm)»");
    EXPECT_EQ(problem(Eyepiece{0, "Zoom", 8, 24, 60}), "");
    EXPECT_EQ(problem(Eyepiece{0, "Zoom", 24, 8, 60}),
              "la focal máxima del zoom debe ser mayor que su focal (8 mm no es mayor que 24 mm)");
    EXPECT_EQ(problem(Filter{0, "UHC", "Banda estrecha"}), "");
}

class EquipmentStoreTest : public testing::Test {
protected:
    testing_support::SeededDb root;
    EquipmentStore store{root.db_path()};

    std::vector<std::string> observation_columns() {
        SQLite::Database conn = db::open_database(root.db_path(), SQLite::OPEN_READONLY);
        SQLite::Statement q(conn, "PRAGMA table_info(obs_observations)");
        std::vector<std::string> out;
        while (q.executeStep()) {
            out.push_back(q.getColumn(1).getString());
        }
        return out;
    }
};

TEST_F(EquipmentStoreTest, AnOlderDiaryGainsTheTablesAndColumnsAndKeepsItsRows) {
    {
        SQLite::Database conn = db::open_database(root.db_path());
        conn.exec("INSERT INTO obs_sessions(id, name) VALUES(1, 'Vieja')");
        conn.exec("INSERT INTO obs_observations(session_id, description, utc) "
                  "VALUES(1, 'Saturno con anillos', '2020-08-01 22:00:00')");
        EXPECT_FALSE(has_equipment_tables(conn));
        EXPECT_FALSE(has_equipment_columns(conn));
    }
    // Reads work on the older file and find nothing.
    EXPECT_TRUE(store.inventory().telescopes.empty());
    EXPECT_EQ(store.current(), Combination{});
    EXPECT_FALSE(store.chosen_limiting_magnitude());

    const long long id = store.add(Telescope{0, "Dobson 200", "Newton", 200, 1200, 22});
    store.ensure_tables(); // a second time changes nothing
    SQLite::Database conn = db::open_database(root.db_path(), SQLite::OPEN_READONLY);
    EXPECT_TRUE(has_equipment_columns(conn));
    const auto cols = observation_columns();
    for (const char* c : {"description", "telescope_id", "eyepiece_id", "seeing", "sky_sqm",
                          "rating", "magnification"}) {
        EXPECT_NE(std::find(cols.begin(), cols.end(), c), cols.end()) << c;
    }
    SQLite::Statement old(conn, "SELECT description, telescope_id FROM obs_observations");
    ASSERT_TRUE(old.executeStep());
    EXPECT_EQ(old.getColumn(0).getString(), "Saturno con anillos");
    EXPECT_TRUE(old.getColumn(1).isNull());
    EXPECT_EQ(store.inventory().telescopes.at(0).id, id);
}

TEST_F(EquipmentStoreTest, InvalidRecordsAreRefusedAndHalfTypedRowsAreNotOffered) {
    EXPECT_THROW(store.add(Lens{0, "Barlow", 0.0}), std::invalid_argument);
    store.add(Eyepiece{0, "Plössl 25", 25, std::nullopt, 52});
    {
        // A grid row left with its name only, and one with a comma typed as text.
        SQLite::Database conn = db::open_database(root.db_path());
        conn.exec("INSERT INTO eq_eyepieces(name) VALUES('a medias')");
        conn.exec("INSERT INTO eq_eyepieces(name, focal_length_mm, apparent_fov_deg) "
                  "VALUES('Nagler 13', '13,0', 82)");
    }
    const Inventory inv = store.inventory();
    ASSERT_EQ(inv.eyepieces.size(), 2u);
    EXPECT_EQ(inv.eyepieces[0].name, "Nagler 13");
    EXPECT_DOUBLE_EQ(inv.eyepieces[0].focal_length_mm, 13.0);
    EXPECT_EQ(inv.eyepieces[1].name, "Plössl 25");
}

TEST_F(EquipmentStoreTest, TheChosenCombinationGivesItsLimitingMagnitude) {
    const long long scope = store.add(Telescope{0, "114/900", "Newton", 114, 900, 0});
    const long long bino = store.add(Binocular{0, "10×50", 10, 50, 6.5});
    Combination c;
    c.telescope_id = scope;
    c.formula = LimitingMagnitudeFormula::jbaa_1997;
    store.set_current(c);
    EXPECT_EQ(store.current(), c);
    EXPECT_NEAR(*store.chosen_limiting_magnitude(), 13.550381, 1e-6);
    c.telescope_id.reset();
    c.binocular_id = bino;
    c.formula = LimitingMagnitudeFormula::pupil_ratio;
    store.set_current(c);
    // 6 + 5 log10(50 / 7) = 6 + 5 × 0.853872 = 10.269360
    EXPECT_NEAR(*store.chosen_limiting_magnitude(), 10.269360, 1e-6);
}

TEST_F(EquipmentStoreTest, AnObservationCarriesItsEquipmentIntoTheReportAndTheNextChoice) {
    const long long scope = store.add(Telescope{0, "Dobson 200", "Newton", 200, 1200, 22});
    const long long ep = store.add(Eyepiece{0, "Plössl 25", 25, std::nullopt, 52});
    const long long flt = store.add(Filter{0, "UHC", "Banda estrecha"});
    Combination chosen;
    chosen.formula = LimitingMagnitudeFormula::jbaa_1997;
    store.set_current(chosen);

    ObservationLog log(root.db_path());
    NewSession session;
    session.name = "Noche";
    session.date_utc = "2025-03-07 21:30:00";
    session.date_jd = 2460742.3958333335;
    const auto id = log.create_session(session);
    NewObservation o;
    o.object_name = "M42";
    o.utc = "2025-03-07 21:40:00";
    o.equipment.pieces.telescope_id = scope;
    o.equipment.pieces.eyepiece_id = ep;
    o.equipment.pieces.filter_id = flt;
    o.equipment.magnification = 48;
    o.equipment.seeing = 2;
    o.equipment.sky_sqm = 21.3;
    o.equipment.rating = 3;
    log.add_observation(id, o);

    // Refused whole: a seeing of VI does not exist, and nothing of the observation is stored.
    NewObservation bad = o;
    bad.equipment.seeing = 6;
    EXPECT_THROW(log.add_observation(id, bad), std::runtime_error);

    const auto report = log.read_session_report_data(id);
    ASSERT_EQ(report.observations.size(), 1u);
    const ReportObservation& r = report.observations[0];
    EXPECT_EQ(r.equipment, o.equipment);
    EXPECT_EQ(r.telescope, "Dobson 200");
    EXPECT_EQ(r.eyepiece, "Plössl 25");
    EXPECT_EQ(r.filter, "UHC");
    EXPECT_TRUE(r.lens.isEmpty());

    // The pieces used last come first next time; the formula chosen in "Equipo" stays.
    Combination next = o.equipment.pieces;
    next.formula = LimitingMagnitudeFormula::jbaa_1997;
    EXPECT_EQ(store.current(), next);
}

TEST_F(EquipmentStoreTest, AnObservationWithoutEquipmentLeavesAnOlderDiaryAsItWas) {
    ObservationLog log(root.db_path());
    NewSession session;
    session.name = "Noche";
    const auto id = log.create_session(session);
    NewObservation o;
    o.object_name = "Marte";
    log.add_observation(id, o);
    SQLite::Database conn = db::open_database(root.db_path(), SQLite::OPEN_READONLY);
    EXPECT_FALSE(has_equipment_columns(conn));
    EXPECT_EQ(log.read_session_report_data(id).observations.at(0).equipment,
              ObservationEquipment{});
}

// Angular distance between two points of the sky, degrees (the haversine form).
double separation_deg(double ra1, double dec1, double ra2, double dec2) {
    constexpr double R = std::numbers::pi / 180.0;
    const double h =
        std::pow(std::sin((dec2 - dec1) * R / 2), 2) +
        std::cos(dec1 * R) * std::cos(dec2 * R) * std::pow(std::sin((ra2 - ra1) * R / 2), 2);
    return 2 * std::asin(std::sqrt(h)) / R;
}

TEST(FieldOfView, OutlinesKeepTheirTrueSizeAtAnyDeclinationAndTurn) {
    const FieldOfView circle{false, 1.0, 1.0, ""};
    for (const double dec : {0.0, 24.1, 60.0, -75.0, 89.9}) {
        const auto ring = field_outline(56.75, dec, circle, 0.0);
        ASSERT_EQ(ring.size(), 96u);
        double largest = 0, smallest = 1e9;
        for (const auto& [ra, d] : ring) {
            const double r = separation_deg(56.75, dec, ra, d);
            largest = std::max(largest, r);
            smallest = std::min(smallest, r);
            EXPECT_GE(ra, 0.0);
            EXPECT_LT(ra, 360.0);
        }
        EXPECT_NEAR(largest, 0.5, 1e-9) << dec;
        EXPECT_NEAR(smallest, 0.5, 1e-9) << dec;
    }
    // At 60° a degree of sky spans two of right ascension: asin(sin 0.5° / cos 60°) = 1.000038°.
    double widest = 0;
    for (const auto& [ra, d] : field_outline(56.75, 60.0, circle, 0.0, 360)) {
        widest = std::max(widest, ra - 56.75);
    }
    EXPECT_NEAR(widest, 1.000038, 1e-5);

    // A 2° × 1° sensor: its corners lie atan(√(tan²1° + tan²0.5°)) = 1.117989° from the centre;
    // unturned its long side runs east-west (half height 0.5° north), turned 90° north-south.
    const FieldOfView sensor{true, 2.0, 1.0, ""};
    for (const double turn : {0.0, 90.0}) {
        double north = -90, far = 0;
        for (const auto& [ra, d] : field_outline(0.0, 0.0, sensor, turn)) {
            north = std::max(north, d);
            far = std::max(far, separation_deg(0.0, 0.0, ra, d));
        }
        EXPECT_NEAR(north, turn == 0.0 ? 0.5 : 1.0, 1e-9) << turn;
        EXPECT_NEAR(far, 1.117989, 1e-6) << turn;
    }
}

TEST_F(EquipmentStoreTest, TheFieldIsTheCamerasRectangleElseTheEyepiecesCircle) {
    Combination c;
    c.telescope_id = store.add(Telescope{0, "Dobson 200", "Newton", 200, 1200, 22});
    const Inventory none = store.inventory();
    EXPECT_FALSE(field_of_view(none, c)); // a telescope alone shows no field
    c.eyepiece_id = store.add(Eyepiece{0, "Plössl 25", 25, std::nullopt, 52});
    auto f = field_of_view(store.inventory(), c);
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->rectangle);
    EXPECT_EQ(f->label, "Plössl 25 en Dobson 200: 1.08° (65′)");
    c.camera_id = store.add(Camera{0, "APS-C", 23.5, 15.6, 3.76, 6248, 4176});
    f = field_of_view(store.inventory(), c);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->rectangle);
    EXPECT_EQ(f->label, "APS-C en Dobson 200: 1.12° × 0.74° (67′ × 45′)");
    Combination b;
    b.binocular_id = store.add(Binocular{0, "10×50", 10, 50, 6.5});
    EXPECT_EQ(field_of_view(store.inventory(), b)->label, "Prismáticos 10×50: 6.50°");
}

} // namespace
