// The deep-sky objects and the Milky Way's outline as the charts and the suggestions read them:
// optional cells, dark nebulae's opacity class, rows without a position, rings split by level,
// polygon and ring, and a database that has neither table.
#include "database/schema_sql.hpp"
#include "store/deep_sky_store.hpp"

#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

namespace {

TEST(DeepSkyStore, ReadsTheObjectsWithTheirOptionalCells) {
    testing_support::SeededDb root;
    {
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        db.exec(db::sql::DEEP_SKY_SCRIPT);
        db.exec("INSERT INTO dsos(id, designation, other, messier, type, morph, ra_hours, dec_deg, "
                "magnitude, major_arcmin, minor_arcmin, name_en, name_es) VALUES "
                "(1, 'NGC 224', 'M 31', 31, 's', 'SA(s)b', 0.7123, 41.26875, 3.44, 189.1, 61.7, "
                "'Andromeda Galaxy', 'Galaxia Andrómeda'),"
                "(2, 'B 33', NULL, NULL, 'dn', NULL, 5.68, -2.46, 4, 6, 4, NULL, NULL),"
                "(3, 'IC 1', NULL, NULL, 'pn', NULL, NULL, 1, 12, NULL, NULL, NULL, NULL),"
                "(4, 'NGC 7000', NULL, NULL, 'en', NULL, 20.98, 44.33, NULL, NULL, NULL, NULL, "
                "NULL)");
    }
    const auto rows = store::read_deep_sky(root.db_path());
    ASSERT_EQ(rows.size(), 3U); // IC 1 has no right ascension
    const auto& m31 = rows[0];
    EXPECT_EQ(m31.designation, "NGC 224");
    EXPECT_EQ(m31.other, "M 31");
    EXPECT_EQ(m31.messier, 31);
    EXPECT_EQ(m31.magnitude, 3.44);
    EXPECT_EQ(m31.major_arcmin, 189.1);
    EXPECT_EQ(m31.minor_arcmin, 61.7);
    EXPECT_EQ(m31.name_es, "Galaxia Andrómeda");
    // The horsehead's figure 4 is an opacity class: no magnitude, but its size is kept.
    EXPECT_EQ(rows[1].designation, "B 33");
    EXPECT_FALSE(rows[1].magnitude.has_value());
    EXPECT_EQ(rows[1].major_arcmin, 6.0);
    EXPECT_TRUE(rows[1].other.empty());
    EXPECT_FALSE(rows[1].messier.has_value());
    EXPECT_FALSE(rows[2].magnitude.has_value());
    EXPECT_FALSE(rows[2].major_arcmin.has_value());
}

TEST(DeepSkyStore, SplitsTheMilkyWayIntoRingsInOrder) {
    testing_support::SeededDb root;
    {
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        db.exec(db::sql::DEEP_SKY_SCRIPT);
        // Stored out of order: the reader orders by level, polygon, ring and point.
        db.exec("INSERT INTO milky_way(level, polygon, ring, seq, ra_hours, dec_deg) VALUES "
                "(2, 0, 0, 1, 5, 5), (1, 0, 0, 0, 1, 1), (1, 0, 1, 0, 3, 3), (1, 0, 0, 1, 2, 2),"
                "(2, 0, 0, 0, 4, 4), (1, 1, 0, 0, 6, 6)");
    }
    const auto rings = store::read_milky_way(root.db_path());
    ASSERT_EQ(rings.size(), 4U);
    const struct {
        int level;
        std::vector<double> ra;
    } expected[] = {{1, {1, 2}}, {1, {3}}, {1, {6}}, {2, {4, 5}}};
    for (std::size_t i = 0; i < rings.size(); ++i) {
        EXPECT_EQ(rings[i].level, expected[i].level) << i;
        ASSERT_EQ(rings[i].points.size(), expected[i].ra.size()) << i;
        for (std::size_t k = 0; k < expected[i].ra.size(); ++k) {
            EXPECT_EQ(rings[i].points[k].ra_hours, expected[i].ra[k]) << i;
            EXPECT_EQ(rings[i].points[k].dec_deg, expected[i].ra[k]) << i;
        }
    }
}

TEST(DeepSkyStore, ADatabaseWithoutTheTablesHasNothingToShow) {
    testing_support::SeededDb root;
    EXPECT_TRUE(store::read_deep_sky(root.db_path()).empty());
    EXPECT_TRUE(store::read_milky_way(root.db_path()).empty());
}

} // namespace
