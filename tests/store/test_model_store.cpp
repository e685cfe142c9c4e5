// The rows the body model is read from: which cells arrive as numbers, which rows are skipped,
// and a physical-data table without masses.
#include "store/model_store.hpp"

#include "database/database.hpp"
#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(ModelStore, CellsAndRowsAsTheModelReceivesThem) {
    testing_support::TempAppRoot root;
    {
        SQLite::Database db(db::get_db_path(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("CREATE TABLE moon_orbit(a, e, i_deg, Omega_deg, arg_peri_deg, M0_deg, epoch_jd);"
                "INSERT INTO moon_orbit VALUES(0.00257, 0.05, 5, 125, 318, 135, 2451545);"
                "INSERT INTO moon_orbit VALUES(1, 1, 1, 1, 1, 1, 1);"
                // No mass_kg column: the radii are still read.
                "CREATE TABLE features(name, radius_km);"
                "INSERT INTO features VALUES('Tierra', 6371), (NULL, 1), ('Marte', 'grande');"
                "CREATE TABLE system_orbits(name, a, e, i_deg, Omega_deg, arg_peri_deg, M0_deg,"
                " epoch_jd, precession_deg_per_century);"
                "INSERT INTO system_orbits VALUES('Tierra', 1, 0.0167, 0, 0, 102, 357, 2451545, "
                "NULL), (NULL, 1, 0, 0, 0, 0, 0, 2451545, 0), ('Texto', 'uno', X'00', 0, 0, 0, 0,"
                " 9e999, 0.5);"
                "CREATE TABLE catalog(name, class, a_au, e, i_deg, Omega_deg, arg_peri_deg, M0_deg,"
                " epoch_jd);"
                "INSERT INTO catalog VALUES('Eros', 'asteroid', 1.458, 0.2228, 10.8, 304.3, 178.9,"
                " 310.6, 2460600.5);"
                "CREATE TABLE satellites(name, parent, a_rel, e, i_deg, Omega_deg, arg_peri_deg,"
                " M0_deg, epoch_jd, period_days, color_r, color_g, color_b);"
                "INSERT INTO satellites VALUES('Luna', 'Tierra', 0.00257, 0.05, 5, 125, 318, 135,"
                " 2451545, 27.3, 0.8, NULL, 'gris'), ('Suelta', NULL, 1, 0, 0, 0, 0, 0, 0, 1, 1,"
                " 1, 1);");
    }
    const sim::SystemRows rows = store::read_system_rows();

    ASSERT_TRUE(rows.moon_orbit); // the first row only
    EXPECT_EQ(rows.moon_orbit->elements[0], 0.00257);
    ASSERT_EQ(rows.radii_km.size(), 2U); // the row without a name is skipped
    EXPECT_EQ(rows.radii_km[0].value, 6371.0);
    EXPECT_EQ(rows.radii_km[1].name, "Marte");
    EXPECT_EQ(rows.radii_km[1].value, std::nullopt);
    EXPECT_TRUE(rows.masses_kg.empty());

    ASSERT_EQ(rows.planets.size(), 2U);
    EXPECT_EQ(rows.planets[0].elements[4], 102.0);
    EXPECT_EQ(rows.planets[0].precession_deg_cent, std::nullopt);
    const sim::ElementRow& text = rows.planets[1];
    EXPECT_EQ(text.name, "Texto");
    // Text, a blob and an infinite value all arrive as absent.
    EXPECT_EQ(text.elements[0], std::nullopt);
    EXPECT_EQ(text.elements[1], std::nullopt);
    EXPECT_EQ(text.elements[6], std::nullopt);
    EXPECT_EQ(text.precession_deg_cent, 0.5);

    ASSERT_EQ(rows.catalogue.size(), 1U);
    EXPECT_EQ(rows.catalogue[0].elements[6], 2460600.5);

    ASSERT_EQ(rows.satellites.size(), 1U); // a satellite without a parent is skipped
    const sim::ElementRow& moon = rows.satellites[0];
    EXPECT_EQ(moon.parent, "Tierra");
    EXPECT_EQ(moon.period_days, 27.3);
    EXPECT_EQ(moon.color_r, 0.8);
    EXPECT_EQ(moon.color_g, std::nullopt);
    EXPECT_EQ(moon.color_b, std::nullopt);
}

TEST(ModelStore, AFailedReadKeepsTheRowsBeforeIt) {
    testing_support::SeededDb root;
    {
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO catalog(name, class, a_au, e) VALUES('Eros', 'asteroid', 1.458, 0.2);"
                "DROP TABLE satellites");
    }
    testing::internal::CaptureStdout();
    const sim::SystemRows rows = store::read_system_rows(root.db_path());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("DB Error loading orbits: ", 0), 0U) << out;
    EXPECT_EQ(rows.planets.size(), 9U);
    ASSERT_EQ(rows.catalogue.size(), 1U);
    EXPECT_EQ(rows.catalogue[0].name, "Eros");
    EXPECT_TRUE(rows.satellites.empty());
    EXPECT_EQ(rows.masses_kg.size(), 10U);
}

} // namespace
