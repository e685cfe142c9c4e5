// The catalogue search by kind of body, name fragment and orbit bounds, straight on the store.
#include "store/catalogue_search.hpp"

#include "database/schema_sql.hpp"

#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using store::BodyKind;
using Names = std::vector<std::string>;

// Each test gets its own SeededDb and adds rows whose names start with qq, so the fragment "qq"
// picks them out from the seeded bodies. qqSinA has no a, qqTexto stores text as a, and qqOtro has
// no class, to probe the kind and orbit filters.
class CatalogueSearch : public testing::Test {
protected:
    void SetUp() override {
        // The connection lives only inside SetUp, so it is closed before any search opens the
        // file.
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO catalog(name,class,a_au,e) VALUES"
                "('qqAst','asteroid',2.5,0.1),('qqLejano','asteroid',40,0.2),"
                "('qqSinA','asteroid',NULL,0.1),('qqTexto','asteroid','dos',0.1),"
                "('qqCom','comet',17.8,0.97),('qqOtro',NULL,2,0.1)");
        db.exec("INSERT INTO system_orbits(name,a,e) VALUES('qqPlaneta',99,0.9)");
        db.exec("INSERT INTO satellites(name,parent,a_rel,e) VALUES('qqLuna','Tierra',1,0.5)");
    }
    testing_support::SeededDb root;
};

// Results come back sorted by name and matched regardless of case, so "QQ" finds every qq row.
// BodyKind::any gathers catalog, system_orbits and satellites, while planet and satellite read
// only their own table. Asteroid needs the class, so qqOtro, with a NULL class, appears only under
// any.
TEST_F(CatalogueSearch, EachKindLooksInItsOwnRows) {
    const struct Case {
        BodyKind kind;
        Names expected;
    } cases[] = {
        {BodyKind::any,
         {"qqAst", "qqCom", "qqLejano", "qqLuna", "qqOtro", "qqPlaneta", "qqSinA", "qqTexto"}},
        {BodyKind::planet, {"qqPlaneta"}},
        {BodyKind::satellite, {"qqLuna"}},
        {BodyKind::asteroid, {"qqAst", "qqLejano", "qqSinA", "qqTexto"}},
        {BodyKind::comet, {"qqCom"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store::search_bodies(root.db_path(), "QQ", c.kind), c.expected)
            << static_cast<int>(c.kind);
    }
    // A name in two tables is listed once for each.
    {
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO catalog(name,class,a_au,e) VALUES('qqLuna','asteroid',1,0)");
    }
    // Results are not de-duplicated: the satellite and the new catalogue row each yield qqLuna.
    EXPECT_EQ(store::search_bodies(root.db_path(), "qqLu", BodyKind::any),
              Names({"qqLuna", "qqLuna"}));
}

TEST_F(CatalogueSearch, NamesAreFoundWhateverTheirAccentsAndCase) {
    {
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO catalog(name,class,a_au,e) VALUES('qqPeñón','asteroid',2,0.1)");
    }
    const struct Case {
        const char* typed;
        BodyKind kind;
        Names expected;
    } cases[] = {
        // The seeded planets are stored without accents.
        {"Júpiter", BodyKind::planet, {"Jupiter"}},
        {"pluton", BodyKind::planet, {"Pluton"}},
        {"PLUTÓN", BodyKind::any, {"Pluton"}},
        // And a stored accent is found without it.
        {"qqpenon", BodyKind::asteroid, {"qqPeñón"}},
        {"QQPEÑÓN", BodyKind::any, {"qqPeñón"}},
        {"Júpiterx", BodyKind::any, {}},
    };
    // "Júpiterx" finds nothing, so text longer than any stored name does not match.
    for (const Case& c : cases) {
        EXPECT_EQ(store::search_bodies(root.db_path(), c.typed, c.kind), c.expected) << c.typed;
    }
}

// Bounds are inclusive and filter catalogue rows only: qqPlaneta and qqLuna pass every case. A
// NULL or text a fails any a bound, while e bounds still admit qqSinA and qqTexto. Example: a ≥ 3
// keeps qqCom (17.8) and qqLejano (40) but drops qqAst, qqOtro, qqSinA and qqTexto.
TEST_F(CatalogueSearch, OrbitBoundsApplyToTheCatalogueOnly) {
    const struct Case {
        const char* what;
        store::OrbitFilter filter;
        Names expected;
    } cases[] = {
        {"a at least 3",
         {3.0, std::nullopt, std::nullopt},
         {"qqCom", "qqLejano", "qqLuna", "qqPlaneta"}},
        {"a at most 2.5 (bound included)",
         {std::nullopt, 2.5, std::nullopt},
         {"qqAst", "qqLuna", "qqOtro", "qqPlaneta"}},
        {"e at most 0.1",
         {std::nullopt, std::nullopt, 0.1},
         {"qqAst", "qqLuna", "qqOtro", "qqPlaneta", "qqSinA", "qqTexto"}},
        {"all three", {2.0, 20.0, 0.5}, {"qqAst", "qqLuna", "qqOtro", "qqPlaneta"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store::search_bodies(root.db_path(), "qq", BodyKind::any, c.filter), c.expected)
            << c.what;
    }
}

// Deep-sky objects are their own kind: found by their names once something is typed, never
// by a body's kind, and left out by orbit bounds, as they have no orbit.
TEST_F(CatalogueSearch, DeepSkyObjectsAreFoundByNameAndKind) {
    {
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        // The deep-sky script runs first so the dsos table exists for the insert.
        db.exec(db::sql::DEEP_SKY_SCRIPT);
        db.exec("INSERT INTO dsos(id, designation, other, messier, type, ra_hours, dec_deg, "
                "name_en, name_es) VALUES (1, 'NGC 224', 'M 31', 31, 's', 0.71, 41.3, "
                "'Andromeda Galaxy', 'Galaxia Andrómeda'), (2, 'qqNGC 1', NULL, NULL, 'g', 0.1, "
                "27.7, NULL, NULL)");
    }
    // The index is built after the insert, so it holds both objects; the searches below reuse it
    // instead of the path.
    const store::NameIndex index = store::body_index(root.db_path());
    const store::OrbitFilter bounded{std::nullopt, 1000.0, std::nullopt};
    // M 31 is listed under its other designation, and qqNGC 1, which has none, under its
    // designation. "Galaxia de Andromeda" still finds the object although "de" is not in its
    // stored Spanish name. An orbit bound drops both objects, and an asteroid search never reaches
    // them.
    const struct Case {
        const char* typed;
        BodyKind kind;
        store::OrbitFilter filter;
        Names expected;
    } cases[] = {
        {"andrómeda", BodyKind::any, {}, {"M 31"}},
        {"Galaxia de Andromeda", BodyKind::deep_sky, {}, {"M 31"}},
        {"andromeda", BodyKind::asteroid, {}, {}},
        {"qq", BodyKind::deep_sky, {}, {"qqNGC 1"}},
        {"qq",
         BodyKind::any,
         bounded,
         {"qqAst", "qqCom", "qqLejano", "qqLuna", "qqOtro", "qqPlaneta"}},
        {"", BodyKind::deep_sky, {}, {"M 31", "qqNGC 1"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store::search_bodies(index, c.typed, c.kind, c.filter), c.expected) << c.typed;
    }
    // An empty search of every kind lists the bodies alone.
    for (const std::string& name : store::search_bodies(index, "", BodyKind::any)) {
        EXPECT_NE(name, "M 31");
    }
}

// Dropping catalog makes its query fail. The names already found in the other tables are still
// returned, and the error goes to stdout instead of escaping as an exception.
TEST_F(CatalogueSearch, ADatabaseErrorKeepsTheNamesFoundBeforeIt) {
    {
        SQLite::Database db(root.db_path(), SQLite::OPEN_READWRITE);
        db.exec("DROP TABLE catalog");
    }
    testing::internal::CaptureStdout();
    const Names found = store::search_bodies(root.db_path(), "qq", BodyKind::any);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(found, Names({"qqLuna", "qqPlaneta"}));
    // rfind from position 0 can only match at the start, so this is a prefix check on the printed
    // message.
    EXPECT_EQ(out.rfind("Error en búsqueda: ", 0), 0U) << out;
}

} // namespace
