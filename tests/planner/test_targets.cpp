// What a typed name means (the Sun, the Moon, a body of the model with or without its catalogue
// designation, a star by its full or short name) and how the log files each kind of target.
#include "planner/sky.hpp"
#include "planner/targets.hpp"
#include "simulation/solar_system.hpp"
#include "store/model_store.hpp"
#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace {

TEST(Targets, CatalogueBodiesAreFoundWithoutTheirDesignation) {
    testing_support::SeededDb fixture;
    {
        SQLite::Database db(fixture.db_path(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO catalog(name,class,a_au,e,i_deg,Omega_deg,arg_peri_deg,M0_deg,"
                "epoch_jd) VALUES('1 Ceres','asteroid',2.77,0.0785,10.59,80.3,73.6,291.4,"
                "2461000.5), ('1P/Halley','comet',17.9,0.967,162.2,59.4,112.2,274.8,2446467.4), "
                "('2025 AB','asteroid',2.1,0.1,3.0,10.0,20.0,30.0,2461000.5), "
                "('C/2020 F3','comet',270.0,0.999,128.9,61.0,37.3,0.0,2459034.2)");
    }
    const sim::SolarSystem model = store::load_model(fixture.db_path());
    const events::SkyEphemeris eph(model);
    const planner::TargetNames names(eph, fixture.db_path());
    const struct {
        const char* typed;
        const char* found; // empty: nothing
    } cases[] = {{"Ceres", "1 Ceres"},
                 {"ceres", "1 Ceres"},
                 {"1 Ceres", "1 Ceres"},
                 {"Halley", "1P/Halley"},
                 {"2025 AB", "2025 AB"},
                 {"AB", ""},
                 {"1", ""},
                 {"2020 F3", ""},
                 {"C/2020 F3", "C/2020 F3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto t = names.resolve(c.typed);
        ASSERT_EQ(t.has_value(), *c.found != '\0');
        if (t) {
            EXPECT_EQ(t->kind, events::TargetKind::ModelBody);
            EXPECT_EQ(t->name, c.found);
        }
    }
}

TEST(Targets, NamesResolveToTheRightKindOfTargetAndItsCategory) {
    testing_support::SeededDb fixture;
    const sim::SolarSystem model = store::load_model(fixture.db_path());
    const events::SkyEphemeris eph(model);
    const planner::TargetNames names(eph, fixture.db_path());
    // Every category given is one the log's lists offer.
    const auto& categories = planner::observation_categories();
    const struct {
        const char* typed;
        std::optional<events::TargetKind> kind;
        const char* name;
        const char* category;
    } cases[] = {{"Sol", events::TargetKind::Sun, "Sol", "Planeta"},
                 {"sun", events::TargetKind::Sun, "Sol", "Planeta"},
                 {"LUNA", events::TargetKind::Moon, "Luna", "Luna"},
                 {"Moon", events::TargetKind::Moon, "Luna", "Luna"},
                 {"Marte", events::TargetKind::ModelBody, "Marte", "Planeta"},
                 {"jupiter", events::TargetKind::ModelBody, "Jupiter", "Planeta"},
                 // Typed as written in Spanish: the accent and the case do not matter.
                 {"Júpiter", events::TargetKind::ModelBody, "Jupiter", "Planeta"},
                 {"JÚPITER", events::TargetKind::ModelBody, "Jupiter", "Planeta"},
                 {"Plutón", events::TargetKind::ModelBody, "Pluton", "Planeta"},
                 {"Sól", events::TargetKind::Sun, "Sol", "Planeta"},
                 {"Végá", events::TargetKind::Star, "Vega (HR 7001)", "Estrella"},
                 {"Sirius", events::TargetKind::Star, "Sirius (HR 2491)", "Estrella"},
                 {"vega", events::TargetKind::Star, "Vega (HR 7001)", "Estrella"},
                 {"Vega (HR 7001)", events::TargetKind::Star, "Vega (HR 7001)", "Estrella"},
                 {"Vulcano", std::nullopt, "", ""},
                 {"M42", std::nullopt, "", ""},
                 {"Jupiterr", std::nullopt, "", ""},
                 {"", std::nullopt, "", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto t = names.resolve(c.typed);
        ASSERT_EQ(t.has_value(), c.kind.has_value());
        if (t) {
            EXPECT_EQ(t->kind, *c.kind);
            EXPECT_EQ(t->name, c.name);
            EXPECT_EQ(planner::observed_category(t->kind), c.category);
            EXPECT_EQ(std::count(categories.begin(), categories.end(), c.category), 1);
        }
    }
}

// A name not found comes with the names near it, if any: a slip of a letter or two, a name begun,
// an accent typed the other way; a designation of a catalogue the database lacks gets none.
TEST(Targets, NamesNotFoundComeWithTheNearestNames) {
    testing_support::SeededDb fixture;
    const sim::SolarSystem model = store::load_model(fixture.db_path());
    const events::SkyEphemeris eph(model);
    const planner::TargetNames names(eph, fixture.db_path());
    const struct {
        const char* typed;
        const char* first; // empty: no suggestion at all
    } cases[] = {{"Jupitr", "Jupiter"},  {"Júpitre", "Jupiter"},
                 {"Satruno", "Saturno"}, {"Betelgeus", "Betelgeuse"},
                 {"Sirio", "Sirius"},    {"M42", ""},
                 {"NGC 7000", ""},       {"Vulcano", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_FALSE(names.resolve(c.typed));
        const auto near = names.suggestions(c.typed);
        EXPECT_LE(near.size(), 3u);
        if (*c.first == '\0') {
            EXPECT_TRUE(near.empty()) << near.front();
        } else {
            ASSERT_FALSE(near.empty());
            EXPECT_EQ(near.front(), c.first);
            // Each suggestion is a name that is found.
            for (const auto& n : near) {
                EXPECT_TRUE(names.resolve(n)) << n;
            }
        }
    }
}

// The Earth is where the observer stands: it has no rise or set, and it used to come out as a
// target at RA 0, Dec 0. Every spelling is refused with one clear message; the Moon of the Earth
// is not the Earth.
TEST(Targets, TheObserversOwnBodyIsRefused) {
    testing_support::SeededDb fixture;
    const sim::SolarSystem model = store::load_model(fixture.db_path());
    const events::SkyEphemeris eph(model);
    const planner::TargetNames names(eph, fixture.db_path());
    for (const char* typed : {"Tierra", "tierra", "TIERRA", "Earth", "earth"}) {
        SCOPED_TRACE(typed);
        EXPECT_TRUE(planner::is_observers_body(typed));
        try {
            names.resolve(typed);
            ADD_FAILURE() << "not refused";
        } catch (const planner::ObserversBody& e) {
            EXPECT_STREQ(e.what(), "La Tierra no puede ser un objetivo: es el lugar desde el que "
                                   "se observa.");
        }
    }
    EXPECT_THROW(planner::Sky(fixture.db_path()).resolve("  Tierra \t"), planner::ObserversBody);
    for (const char* other : {"Luna", "Tierras", "Earth 2", ""}) {
        EXPECT_FALSE(planner::is_observers_body(other)) << other;
        EXPECT_NO_THROW(names.resolve(other)) << other;
    }
}

TEST(Targets, TheChartsObjectsAreFiledAsStarsOrPlanets) {
    // The sky chart calls its stars "Estrella" and every body of the model "Objeto Sistema
    // Solar"; the log has no finer kind for the bodies.
    const struct {
        const char* chart_type;
        const char* category;
    } cases[] = {{"Estrella", "Estrella"}, {"Objeto Sistema Solar", "Planeta"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chart_type);
        EXPECT_EQ(planner::observed_category(std::string(c.chart_type)), c.category);
    }
}

} // namespace
