// The stars and stick figures the sky charts read: the magnitude limit, rows without a position,
// missing numbers, and the figure points a label is placed among.
#include "store/sky_chart_store.hpp"

#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace {

class SkyChartStore : public testing::Test {
protected:
    void SetUp() override {
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        db.exec("DELETE FROM stars; DELETE FROM constellation_lines;");
        db.exec("INSERT INTO stars(hip_id,name,ra_hours,dec_deg,magnitude,color_bv) VALUES"
                "(11,'Brillante',1.5,10,0.5,0.3),"
                "(12,'Limite',2.0,-20,6.5,NULL),"
                "(13,'Tenue',3.0,5,6.51,0.1),"
                "(14,'SinAR',NULL,5,1,0.1),"
                "(15,'SinDec',4,NULL,1,0.1),"
                "(NULL,'SinHIP',23.5,45,2,1.2)");
        db.exec("INSERT INTO constellation_lines(abbr,hip1,hip2) VALUES"
                "('Uno',11,12),('Uno',12,12),('Dos',11,99),('Dos',13,11)");
    }
    testing_support::SeededDb root;
};

TEST_F(SkyChartStore, StarsUpToTheLimitWithAPosition) {
    auto stars = store::read_chart_stars(root.db_path(), 6.5);
    std::sort(stars.begin(), stars.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    ASSERT_EQ(stars.size(), 3U);
    EXPECT_EQ(stars[0].hip_id, 11);
    EXPECT_EQ(stars[0].name, "Brillante");
    EXPECT_EQ(stars[0].ra_hours, 1.5);
    EXPECT_EQ(stars[0].dec_deg, 10.0);
    EXPECT_EQ(stars[0].magnitude, 0.5);
    EXPECT_EQ(stars[0].color_bv, 0.3);
    EXPECT_EQ(stars[1].name, "Limite");
    EXPECT_EQ(stars[1].color_bv, std::nullopt);
    EXPECT_EQ(stars[2].name, "SinHIP");
    EXPECT_EQ(stars[2].hip_id, 0);
    EXPECT_EQ(store::read_chart_stars(root.db_path(), 1.0).size(), 1U);
}

TEST_F(SkyChartStore, FigureSegmentsAndTheirEndPoints) {
    using Segment = std::pair<long long, long long>;
    EXPECT_EQ(store::read_figure_segments(root.db_path()),
              std::vector<Segment>({{11, 12}, {12, 12}, {11, 99}, {13, 11}}));

    using Point = std::tuple<std::string, double, double>;
    std::vector<Point> points;
    for (const auto& p : store::read_figure_points(root.db_path())) {
        points.emplace_back(p.abbr, p.ra_hours, p.dec_deg);
    }
    std::sort(points.begin(), points.end());
    // Each end that matches a star gives one point; a segment from a star to itself gives one;
    // an end without a star (HIP 99) gives none.
    EXPECT_EQ(points, std::vector<Point>({{"Dos", 1.5, 10.0},
                                          {"Dos", 1.5, 10.0},
                                          {"Dos", 3.0, 5.0},
                                          {"Uno", 1.5, 10.0},
                                          {"Uno", 2.0, -20.0},
                                          {"Uno", 2.0, -20.0}}));
}

TEST_F(SkyChartStore, AMissingFileIsAnError) {
    const std::string missing = (root.path() / "no.db").string();
    EXPECT_THROW(store::read_chart_stars(missing, 6.5), std::exception);
    EXPECT_THROW(store::read_figure_segments(missing), std::exception);
    EXPECT_THROW(store::read_figure_points(missing), std::exception);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

} // namespace
