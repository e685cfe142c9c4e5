// The one reader of the observer's places: every row by name with the ones lacking coordinates
// marked, a place by id or by name (exact before ignoring case), the current observer's place,
// and the database error when the tables cannot be read.
#include "planner/places_store.hpp"
#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class PlacesStoreTest : public testing::Test {
protected:
    testing_support::SeededDb root;

    void exec(const std::string& sql) {
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        db.exec(sql);
    }
    planner::PlacesStore store() const { return planner::PlacesStore(root.db_path()); }
};

TEST_F(PlacesStoreTest, ReadsTheSeededPlacesAndTheCurrentOne) {
    const auto places = store().all();
    ASSERT_EQ(places.size(), 10u);
    for (std::size_t i = 1; i < places.size(); ++i) {
        EXPECT_LT(places[i - 1].name, places[i].name); // by name
    }
    const auto madrid = store().find("Madrid");
    ASSERT_TRUE(madrid.has_value());
    EXPECT_GT(madrid->id, 0);
    EXPECT_DOUBLE_EQ(madrid->lat_deg, 40.4168);
    EXPECT_DOUBLE_EQ(madrid->lon_deg, -3.7038);
    EXPECT_DOUBLE_EQ(madrid->tz_hours, 1.0);
    EXPECT_DOUBLE_EQ(madrid->height_m, 0.0);
    EXPECT_TRUE(madrid->has_coordinates);
    EXPECT_TRUE(madrid->zone_id.empty());
    EXPECT_EQ(store().current_name(), std::optional<std::string>("Madrid"));

    const auto again = store().by_id(madrid->id);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->name, "Madrid");
    EXPECT_FALSE(store().by_id(999999).has_value());
    EXPECT_FALSE(store().find("Atlantida").has_value());

    exec("DELETE FROM observer_current");
    EXPECT_FALSE(store().current_name().has_value());
}

TEST_F(PlacesStoreTest, RowsWithoutCoordinatesAreListedButNotLocated) {
    exec("INSERT INTO observer_locations(id, name, country, lat, lon, tz) VALUES "
         "(900, 'Aaa sin longitud', 'ES', 40.0, NULL, 1.0), "
         "(901, 'Aab sin nada', NULL, NULL, NULL, NULL), "
         "(902, 'Aac texto', 'ES', 'norte', 3.0, 1.0)");
    const auto all = store().all();
    ASSERT_EQ(all.size(), 13u);
    const struct {
        const char* name;
        bool has_coordinates;
    } cases[] = {{"Aaa sin longitud", false}, {"Aab sin nada", false}, {"Aac texto", false}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(all[i].name, cases[i].name);
        EXPECT_EQ(all[i].has_coordinates, cases[i].has_coordinates);
        EXPECT_EQ(all[i].lat_deg, 0.0);
        EXPECT_EQ(all[i].lon_deg, 0.0);
    }
    const auto located = store().located();
    ASSERT_EQ(located.size(), 10u);
    for (const auto& p : located) {
        EXPECT_TRUE(p.has_coordinates) << p.name;
    }
}

TEST_F(PlacesStoreTest, AnExactNameWinsOverOneThatDiffersInCase) {
    // "madrid" comes first by id but only matches ignoring case; "MADRID 2" never matches.
    exec("DELETE FROM observer_locations");
    exec("INSERT INTO observer_locations(id, name, lat, lon, tz) VALUES "
         "(1, 'madrid', 1.0, 1.0, 0), (2, 'MADRID 2', 2.0, 2.0, 0), (3, 'Madrid', 3.0, 3.0, 0), "
         "(4, 'VALENCIA', 4.0, 4.0, 0), (5, 'valencia', 5.0, 5.0, 0)");
    const struct {
        const char* typed;
        long long id; // 0: none
    } cases[] = {{"Madrid", 3},   {"madrid", 1},   {"MADRID", 1},
                 {"Valencia", 4}, {"valencia", 5}, {"Madri", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto p = store().find(c.typed);
        ASSERT_EQ(p.has_value(), c.id != 0);
        if (p) {
            EXPECT_EQ(p->id, c.id);
        }
    }
}

TEST_F(PlacesStoreTest, AnUnreadableTableThrowsTheDatabaseError) {
    exec("DROP TABLE observer_locations");
    EXPECT_THROW(store().all(), SQLite::Exception);
    EXPECT_THROW(store().find("Madrid"), SQLite::Exception);
    exec("DROP TABLE observer_current");
    EXPECT_THROW(store().current_name(), SQLite::Exception);
}

} // namespace

// A stored place outside the bounds every place must meet is listed, so that it can be named and
// mended, but never handed out for computing: the fault names the place, the column and the
// value.
TEST_F(PlacesStoreTest, HostilePlacesAreListedButRefusedByName) {
    exec("INSERT INTO observer_locations(id, name, country, lat, lon, tz) VALUES "
         "(910, 'T15', 'X', 40, -3, 1e15), (911, 'T12', 'X', 40, -3, 1e12), "
         "(912, 'Tm15', 'X', 40, -3, -1e15), (913, 'L300', 'X', 40, 1e300, 1), "
         "(914, 'Lat1000', 'X', 1000, -3, 1), (915, 'Tz14.5', 'X', 40, -3, 14.5), "
         "(916, 'TzText', 'X', 40, -3, 'CET'), (917, 'LatNull', 'X', NULL, -3, 1), "
         "(918, 'LonText', 'X', 40, 'oeste', 1), (919, 'Lon-181', 'X', 40, -181, 1), "
         "(920, 'TzInf', 'X', 40, -3, 9e999), "
         "(921, 'Edge', 'X', -90, 180, -14), (922, 'TzNull', 'X', 40, -3, NULL)");
    exec("INSERT INTO observer_locations(id, name, country, lat, lon, tz) VALUES "
         "(923, '" +
         std::string(201, 'n') +
         "', 'X', 40, -3, 1), "
         "(924, '" +
         std::string(200, 'o') + "', 'X', 40, -3, 1)");
    const struct {
        std::int64_t id;
        const char* column; // null: the place is computed with
        std::string message;
    } cases[] = {
        {910, "tz", "El lugar «T15» no se puede usar: la zona horaria 1e+15 está fuera de -14…14."},
        {911, "tz", "El lugar «T12» no se puede usar: la zona horaria 1e+12 está fuera de -14…14."},
        {912, "tz",
         "El lugar «Tm15» no se puede usar: la zona horaria -1e+15 está fuera de -14…14."},
        {913, "lon",
         "El lugar «L300» no se puede usar: la longitud 1e+300 está fuera de -180…180."},
        {914, "lat", "El lugar «Lat1000» no se puede usar: la latitud 1000 está fuera de -90…90."},
        {915, "tz",
         "El lugar «Tz14.5» no se puede usar: la zona horaria 14.5 está fuera de -14…14."},
        {916, "tz", "El lugar «TzText» no se puede usar: la zona horaria no es un número."},
        {917, "lat",
         "El lugar «LatNull» no se puede usar: le faltan la latitud o la longitud numéricas."},
        {918, "lat",
         "El lugar «LonText» no se puede usar: le faltan la latitud o la longitud numéricas."},
        {919, "lon",
         "El lugar «Lon-181» no se puede usar: la longitud -181 está fuera de -180…180."},
        {920, "tz", "El lugar «TzInf» no se puede usar: la zona horaria inf está fuera de -14…14."},
        {921, nullptr, ""},
        {922, nullptr, ""}, // an offset left empty is UTC, as the import stores it
        {923, "name",
         "El lugar «" + std::string(40, 'n') +
             "…» no se puede usar: el nombre tiene más de 200 caracteres."},
        {924, nullptr, ""},
    };
    const auto located = store().located();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto site = store().by_id(c.id);
        ASSERT_TRUE(site.has_value());
        const auto fault = planner::place_fault(*site);
        const bool listed =
            std::any_of(located.begin(), located.end(),
                        [&](const planner::ObserverSite& p) { return p.id == c.id; });
        if (!c.column) {
            EXPECT_FALSE(fault.has_value()) << fault->message;
            EXPECT_NO_THROW(planner::require_computable(*site));
            EXPECT_TRUE(listed);
            continue;
        }
        ASSERT_TRUE(fault.has_value());
        EXPECT_EQ(fault->column, c.column);
        EXPECT_EQ(fault->message, c.message);
        EXPECT_FALSE(listed);
        try {
            planner::require_computable(*site);
            ADD_FAILURE() << "not refused";
        } catch (const planner::PlaceRefused& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(e.fault().column, c.column);
        }
    }
    EXPECT_EQ(store().all().size(), 25u); // every row is still listed
}

TEST_F(PlacesStoreTest, KeepsEachPlacesSkylineUntilReplacedClearedOrThePlaceRemoved) {
    auto count = [&](const std::string& sql) {
        SQLite::Database db(root.db_path(), SQLite::OPEN_READONLY);
        return db.execAndGet(sql).getInt();
    };
    const std::string tables = "SELECT count(*) FROM sqlite_master WHERE name='horizon_points'";
    const std::int64_t madrid = store().find("Madrid")->id;
    const std::int64_t other = store().all().front().id;
    ASSERT_NE(madrid, other);
    // A database from before skylines reads as having none and is left as it is.
    EXPECT_TRUE(store().horizon(madrid).empty());
    EXPECT_EQ(count(tables), 0);

    // A step at 90 degrees: the order of its two points is kept.
    const planner::HorizonProfile east({{0, 0}, {90, 2}, {90, 20}, {180, 20}, {200, 0}});
    store().store_horizon(madrid, east);
    store().store_horizon(other, planner::HorizonProfile({{10, 3}}));
    EXPECT_EQ(count(tables), 1);
    EXPECT_EQ(store().horizon(madrid).points(), east.points());
    EXPECT_DOUBLE_EQ(store().horizon(madrid).altitude_at(90), 20);

    const planner::HorizonProfile low({{45, -2}, {300, 4.5}});
    store().store_horizon(madrid, low);
    EXPECT_EQ(store().horizon(madrid).points(), low.points());
    EXPECT_EQ(store().horizon(other).points(), (std::vector<planner::HorizonPoint>{{10, 3}}));

    EXPECT_THROW(store().store_horizon(999999, low), std::invalid_argument);
    EXPECT_EQ(count("SELECT count(*) FROM horizon_points WHERE location_id = 999999"), 0);

    store().store_horizon(madrid, planner::HorizonProfile());
    EXPECT_TRUE(store().horizon(madrid).empty());
    // Removing a place (as the database editor does) removes its skyline.
    exec("DELETE FROM observer_locations WHERE id = " + std::to_string(other));
    EXPECT_EQ(count("SELECT count(*) FROM horizon_points"), 0);
}
