// The prepared database delivered with the program: built from the real catalogue sources,
// deterministic, complete, and never placed over a user's existing file.

#include "catalogue.hpp"
#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string SOURCES = std::string(ASTRALDA_SOURCE_DIR) + "/data/catalogue";

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

long long scalar(SQLite::Database& db, const std::string& sql) {
    SQLite::Statement q(db, sql);
    q.executeStep();
    return q.getColumn(0).getInt64();
}

std::set<std::pair<long long, long long>> figure(SQLite::Database& db, const std::string& abbr) {
    SQLite::Statement q(db, "SELECT hip1, hip2 FROM constellation_lines WHERE abbr = ?");
    q.bind(1, abbr);
    std::set<std::pair<long long, long long>> segs;
    while (q.executeStep()) {
        const long long a = q.getColumn(0).getInt64();
        const long long b = q.getColumn(1).getInt64();
        segs.insert({std::min(a, b), std::max(a, b)});
    }
    return segs;
}

// One build shared by the content checks: it takes a few hundred milliseconds.
class PreparedDb : public testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = new testing_support::TempAppRoot();
        path_ = (root_->path() / "objects.db").string();
        counts_ = catalogue::build_prepared_database(SOURCES, path_);
    }
    static void TearDownTestSuite() {
        delete root_;
        root_ = nullptr;
    }
    static testing_support::TempAppRoot* root_;
    static std::string path_;
    static catalogue::BuildCounts counts_;
};
testing_support::TempAppRoot* PreparedDb::root_ = nullptr;
std::string PreparedDb::path_;
catalogue::BuildCounts PreparedDb::counts_;

} // namespace

TEST_F(PreparedDb, HoldsEveryStarToMagnitude65WithNumberNameMagnitudeAndColour) {
    SQLite::Database db(path_);
    const long long visible = scalar(db, "SELECT COUNT(*) FROM stars WHERE magnitude <= 6.5");
    EXPECT_GE(visible, 8000);
    EXPECT_LE(visible, 9500);
    EXPECT_EQ(counts_.stars, scalar(db, "SELECT COUNT(*) FROM stars"));
    EXPECT_EQ(0, scalar(db, "SELECT COUNT(*) FROM stars WHERE hip_id IS NULL OR hip_id <= 0 OR "
                            "name IS NULL OR name = '' OR magnitude IS NULL"));
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM stars"),
              scalar(db, "SELECT COUNT(DISTINCT hip_id) FROM stars"));
    // The source lacks B-V for a handful of stars only.
    EXPECT_LE(scalar(db, "SELECT COUNT(*) FROM stars WHERE color_bv IS NULL"), 4);
    EXPECT_EQ(0, scalar(db, "SELECT COUNT(*) FROM stars WHERE ra_hours < 0 OR ra_hours >= 24 OR "
                            "dec_deg < -90 OR dec_deg > 90"));

    // Known stars, to the source's four decimals of a degree.
    struct Known {
        long long hip;
        const char* name;
        double ra_hours, dec_deg, mag, bv;
    };
    const Known known[] = {
        {32349, "Sirius (α CMa)", 101.2872 / 15, -16.7161, -1.44, 0.009},
        {27989, "Betelgeuse (α Ori)", 88.7929 / 15, 7.4071, 0.45, 1.5},
        {60718, "Acrux (α1 Cru)", (360 - 173.3504) / 15, -63.0991, 0.77, -0.243},
        {24436, "Rigel (β Ori)", -1, -8.2016, 0.18, -0.03},
    };
    for (const Known& k : known) {
        SQLite::Statement q(db, "SELECT name, ra_hours, dec_deg, magnitude, color_bv FROM stars "
                                "WHERE hip_id = ?");
        q.bind(1, static_cast<int64_t>(k.hip));
        ASSERT_TRUE(q.executeStep()) << k.hip;
        EXPECT_EQ(k.name, q.getColumn(0).getString());
        if (k.ra_hours >= 0) {
            EXPECT_NEAR(k.ra_hours, q.getColumn(1).getDouble(), 1e-12) << k.name;
        }
        EXPECT_NEAR(k.dec_deg, q.getColumn(2).getDouble(), 1e-3) << k.hip;
        EXPECT_DOUBLE_EQ(k.mag, q.getColumn(3).getDouble()) << k.hip;
        EXPECT_NEAR(k.bv, q.getColumn(4).getDouble(), 0.01) << k.hip;
    }
}

TEST_F(PreparedDb, HoldsThe88StickFiguresWithEveryStarPresent) {
    SQLite::Database db(path_);
    EXPECT_EQ(88, scalar(db, "SELECT COUNT(DISTINCT abbr) FROM constellation_lines"));
    EXPECT_EQ(counts_.lines, scalar(db, "SELECT COUNT(*) FROM constellation_lines"));
    EXPECT_EQ(0, scalar(db, "SELECT COUNT(*) FROM constellation_lines c WHERE "
                            "hip1 NOT IN (SELECT hip_id FROM stars) OR "
                            "hip2 NOT IN (SELECT hip_id FROM stars)"));

    // The Southern Cross: Acrux-Gacrux and Mimosa-Imai.
    EXPECT_EQ((std::set<std::pair<long long, long long>>{{60718, 61084}, {59747, 62434}}),
              figure(db, "Cru"));
    // The Plough's seven stars are joined in order: Dubhe, Merak, Phecda, Megrez, Alioth,
    // Mizar, Alkaid, with Megrez back to Dubhe.
    const auto uma = figure(db, "UMa");
    for (const auto& seg : {std::pair<long long, long long>{54061, 53910},
                            {53910, 58001},
                            {58001, 59774},
                            {59774, 62956},
                            {62956, 65378},
                            {65378, 67301},
                            {54061, 59774}}) {
        EXPECT_TRUE(uma.count({std::min(seg.first, seg.second), std::max(seg.first, seg.second)}))
            << seg.first << "-" << seg.second;
    }
    // Orion's belt (Alnitak-Alnilam-Mintaka) and the shoulders to the belt.
    const auto ori = figure(db, "Ori");
    for (const auto& seg : {std::pair<long long, long long>{26311, 26727},
                            {25930, 26311},
                            {26727, 27989},
                            {25336, 25930}}) {
        EXPECT_TRUE(ori.count(seg)) << seg.first << "-" << seg.second;
    }
}

TEST_F(PreparedDb, HoldsRealSmallBodiesInTheCatalogConvention) {
    SQLite::Database db(path_);
    EXPECT_EQ(counts_.asteroids, scalar(db, "SELECT COUNT(*) FROM catalog WHERE class='asteroid'"));
    EXPECT_EQ(counts_.comets, scalar(db, "SELECT COUNT(*) FROM catalog WHERE class='comet'"));
    EXPECT_GE(counts_.asteroids, 200);
    EXPECT_GE(counts_.comets, 50);
    EXPECT_EQ(0, scalar(db, "SELECT COUNT(*) FROM catalog WHERE NOT (a_au > 0 AND e >= 0 AND "
                            "e < 1 AND M0_deg >= 0 AND M0_deg < 360 AND epoch_jd > 2400000)"));

    struct Known {
        const char* name;
        const char* cls;
        double a_au, e, i_deg, Omega_deg, arg_peri_deg, M0_deg, epoch_jd, tol_M0;
    };
    const Known known[] = {
        // Copied from the source (epoch MJD 59800).
        {"1 Ceres", "asteroid", 2.766619044655007, .07863575691875528, 10.58679512153367,
         80.2664361119415, 73.53162522557164, 334.3271698971151, 2459800.5, 0.0},
        // a = q / (1 - e); M0 from the perihelion time 1986 Feb 9: 8.3 of 75.3 years after it.
        {"1P/Halley", "comet", 0.585978111516909 / (1 - 0.967142908462304), 0.967142908462304,
         162.262690579161, 58.42008097656843, 111.3324851045177, 38.384, 2449400.5, 1e-3},
    };
    for (const Known& k : known) {
        SQLite::Statement q(db, "SELECT class, a_au, e, i_deg, Omega_deg, arg_peri_deg, M0_deg, "
                                "epoch_jd FROM catalog WHERE name = ?");
        q.bind(1, k.name);
        ASSERT_TRUE(q.executeStep()) << k.name;
        EXPECT_EQ(k.cls, q.getColumn(0).getString());
        EXPECT_DOUBLE_EQ(k.a_au, q.getColumn(1).getDouble()) << k.name;
        EXPECT_DOUBLE_EQ(k.e, q.getColumn(2).getDouble()) << k.name;
        EXPECT_DOUBLE_EQ(k.i_deg, q.getColumn(3).getDouble()) << k.name;
        EXPECT_DOUBLE_EQ(k.Omega_deg, q.getColumn(4).getDouble()) << k.name;
        EXPECT_DOUBLE_EQ(k.arg_peri_deg, q.getColumn(5).getDouble()) << k.name;
        EXPECT_NEAR(k.M0_deg, q.getColumn(6).getDouble(), k.tol_M0) << k.name;
        EXPECT_DOUBLE_EQ(k.epoch_jd, q.getColumn(7).getDouble()) << k.name;
    }
    // Every asteroid carries the source's absolute magnitude H (Ceres 3.33); the comets' total
    // magnitude parameters come only with an import.
    EXPECT_EQ(0,
              scalar(db, "SELECT COUNT(*) FROM catalog WHERE class='asteroid' AND h_mag IS NULL"));
    EXPECT_EQ(3.33, db.execAndGet("SELECT h_mag FROM catalog WHERE name='1 Ceres'").getDouble());
}

TEST_F(PreparedDb, HoldsTheDeepSkyObjectsWithTheirMessierNumbersAndSpanishNames) {
    SQLite::Database db(path_);
    EXPECT_EQ(counts_.dsos, scalar(db, "SELECT COUNT(*) FROM dsos"));
    EXPECT_GE(counts_.dsos, 15000);
    // The 110 Messier objects, each once.
    EXPECT_EQ(110,
              scalar(db, "SELECT COUNT(DISTINCT messier) FROM dsos WHERE messier IS NOT NULL"));
    EXPECT_EQ(110, scalar(db, "SELECT COUNT(*) FROM dsos WHERE messier IS NOT NULL"));
    EXPECT_EQ(0, scalar(db, "SELECT COUNT(*) FROM dsos WHERE NOT (ra_hours >= 0 AND ra_hours < 24 "
                            "AND dec_deg BETWEEN -90 AND 90) OR magnitude = 999"));
    // M31 as the source gives it: NGC 224, 10.6847° (0.7123 h), +41.26875°, 3.44, 189.1′×61.7′.
    SQLite::Statement q(db, "SELECT designation, type, ra_hours, dec_deg, magnitude, major_arcmin, "
                            "minor_arcmin, name_en, name_es FROM dsos WHERE messier = 31");
    ASSERT_TRUE(q.executeStep());
    EXPECT_EQ(q.getColumn(0).getString(), "NGC 224");
    EXPECT_EQ(q.getColumn(1).getString(), "s");
    EXPECT_DOUBLE_EQ(q.getColumn(2).getDouble(), 10.6847 / 15.0);
    EXPECT_DOUBLE_EQ(q.getColumn(3).getDouble(), 41.26875);
    EXPECT_DOUBLE_EQ(q.getColumn(4).getDouble(), 3.44);
    EXPECT_DOUBLE_EQ(q.getColumn(5).getDouble(), 189.1);
    EXPECT_DOUBLE_EQ(q.getColumn(6).getDouble(), 61.7);
    EXPECT_EQ(q.getColumn(7).getString(), "Andromeda Galaxy");
    EXPECT_EQ(q.getColumn(8).getString(), "Galaxia Andrómeda");
    // A round open cluster, and a Messier object the magnitude-14 list lacks (M40, a double
    // star, from the Messier file).
    EXPECT_EQ(
        24.0,
        db.execAndGet("SELECT minor_arcmin FROM dsos WHERE designation = 'NGC 2244'").getDouble());
    EXPECT_EQ("pos", db.execAndGet("SELECT type FROM dsos WHERE messier = 40").getString());
    // The Milky Way's outline, in the source's order.
    EXPECT_EQ(counts_.milky_way_points, scalar(db, "SELECT COUNT(*) FROM milky_way"));
    EXPECT_GE(counts_.milky_way_points, 10000);
    EXPECT_EQ(5, scalar(db, "SELECT COUNT(DISTINCT level) FROM milky_way"));
}

TEST_F(PreparedDb, KeepsTheSchemaAndSeedRowsExceptTheSeedStars) {
    SQLite::Database db(path_);
    const std::pair<const char*, long long> tables[] = {
        {"geo_oceans", 6},      {"observer_locations", 10}, {"observer_current", 1},
        {"features", 10},       {"system_orbits", 9},       {"satellites", 22},
        {"belt_seeds", 3300},   {"obs_sessions", 0},        {"obs_objects", 0},
        {"obs_observations", 0}};
    for (const auto& [table, rows] : tables) {
        EXPECT_EQ(rows, scalar(db, std::string("SELECT COUNT(*) FROM ") + table)) << table;
    }
    // The schema's 29 tables and 14 indexes, and the deep-sky objects' two tables and index.
    EXPECT_EQ(29 + 2, scalar(db, "SELECT COUNT(*) FROM sqlite_master WHERE type='table'"));
    EXPECT_EQ(14 + 1, scalar(db, "SELECT COUNT(*) FROM sqlite_master WHERE type='index'"));
    // The approximate seed star rows are gone: no "(HR n)" names remain.
    EXPECT_EQ(0, scalar(db, "SELECT COUNT(*) FROM stars WHERE name LIKE '%(HR %'"));
}

TEST(PreparedDbBuild, IsTheSameBytesEveryRun) {
    testing_support::TempAppRoot root;
    const fs::path a = root.path() / "a" / "objects.db";
    const fs::path b = root.path() / "b" / "objects.db";
    catalogue::build_prepared_database(SOURCES, a.string());
    catalogue::build_prepared_database(SOURCES, b.string());
    const std::string bytes = slurp(a);
    EXPECT_GT(bytes.size(), 500'000u);
    EXPECT_LT(bytes.size(), 5'000'000u);
    EXPECT_TRUE(bytes == slurp(b));
}

TEST(PreparedDbBuild, ABadSourceLeavesTheExistingFileAndNoPartialFile) {
    testing_support::TempAppRoot root;
    const fs::path src = root.path() / "src";
    fs::copy(SOURCES, src);
    {
        std::ofstream out(src / "stars.csv", std::ios::app);
        out << "99999999,Bad Star,not-a-number,10.0,3.0,0.5\n";
    }
    const fs::path out = root.path() / "objects.db";
    {
        std::ofstream keep(out);
        keep << "user data";
    }
    try {
        catalogue::build_prepared_database(src.string(), out.string());
        FAIL() << "a malformed source must fail the build";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("stars.csv line"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("not-a-number"), std::string::npos) << e.what();
    }
    EXPECT_EQ("user data", slurp(out));
    EXPECT_FALSE(fs::exists(out.string() + ".part"));
}

TEST(PreparedDbBuild, MeanAnomalyFromPerihelionTime) {
    struct Case {
        double a_au, epoch_jd, tp_jd, expected_deg;
    };
    // k = 0.01720209895 rad/day: an orbit of a = 1 AU takes 2 pi / k = 365.2568983 days.
    const double year = 2 * 3.141592653589793 / 0.01720209895;
    const Case cases[] = {
        {1.0, 2451545.0, 2451545.0, 0.0},
        {1.0, 2451545.0 + year / 4, 2451545.0, 90.0},
        {1.0, 2451545.0 - year / 4, 2451545.0, 270.0}, // before perihelion: reduced to [0, 360)
        {4.0, 2451545.0 + year, 2451545.0, 45.0},      // a = 4: eight times the period
        {1.0, 2451545.0 + 3 * year + year / 2, 2451545.0, 180.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.expected_deg,
                    catalogue::mean_anomaly_from_perihelion_deg(c.a_au, c.epoch_jd, c.tp_jd), 1e-9)
            << c.a_au << " " << c.epoch_jd - c.tp_jd;
    }
}
