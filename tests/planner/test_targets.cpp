// What a typed name means (the Sun, the Moon, a body of the model with or without its catalogue
// designation, a star by its full or short name) and how the log files each kind of target.
#include "database/schema_sql.hpp"
#include "events/night_planner.hpp"
#include "planner/magnitudes.hpp"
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
    } cases[] = {{"Estrella", "Estrella"},
                 {"Objeto Sistema Solar", "Planeta"},
                 {planner::DEEP_SKY_CHART_TYPE, "Cielo Profundo (DSO)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chart_type);
        EXPECT_EQ(planner::observed_category(std::string(c.chart_type)), c.category);
    }
}

// A galaxy, nebula or cluster named any usual way is a fixed place of J2000.0: it rises, stands
// and sets exactly as a star at its place would; the log files it as deep sky, with the
// catalogue's magnitude.
TEST(Targets, DeepSkyObjectsAreFixedPlacesFiledAsDeepSky) {
    testing_support::SeededDb fixture;
    {
        SQLite::Database db(fixture.db_path(), SQLite::OPEN_READWRITE);
        db.exec(db::sql::DEEP_SKY_SCRIPT);
        db.exec("INSERT INTO dsos(id, designation, other, messier, type, ra_hours, dec_deg, "
                "magnitude, major_arcmin, minor_arcmin, name_en, name_es) VALUES "
                "(1, 'NGC 224', 'M 31', 31, 's', 0.7123, 41.26875, 3.44, 189.1, 61.7, "
                "'Andromeda Galaxy', 'Galaxia Andrómeda'),"
                "(2, 'NGC 7000', NULL, NULL, 'en', 20.98, 44.33, NULL, NULL, NULL, NULL, NULL),"
                "(3, 'B 33', NULL, NULL, 'dn', 5.68, -2.46, 4, 6, 4, 'Horsehead Nebula', "
                "'Nebulosa Cabeza de Caballo'),"
                "(4, 'Cr 121', NULL, NULL, 'oc', 6.9, -24.7, 2.6, 50, 50, 'Sirius Cluster', "
                "NULL)");
    }
    const sim::SolarSystem model = store::load_model(fixture.db_path());
    const events::SkyEphemeris eph(model);
    const planner::TargetNames names(eph, fixture.db_path());
    const planner::TargetMagnitudes magnitudes(fixture.db_path());
    const auto& categories = planner::observation_categories();
    const astro::ObserverSite madrid{"Madrid", 40.4168, -3.7038};
    const double jd = 2461391.5; // 2026-12-17 0h UTC
    const struct {
        const char* typed;
        const char* name;
        double ra_hours;
        double dec_deg;
        std::optional<double> magnitude;
    } cases[] = {
        {"M31", "M 31", 0.7123, 41.26875, 3.44},
        {"Galaxia de Andrómeda", "M 31", 0.7123, 41.26875, 3.44},
        {"andromeda galaxy", "M 31", 0.7123, 41.26875, 3.44},
        {"ngc7000", "NGC 7000", 20.98, 44.33, std::nullopt},
        // A dark nebula's figure is an opacity class, never shown as a magnitude.
        {"Cabeza de Caballo", "B 33", 5.68, -2.46, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto t = names.resolve(c.typed);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->kind, events::TargetKind::DeepSky);
        EXPECT_EQ(t->name, c.name);
        EXPECT_EQ(t->ra_hours, c.ra_hours);
        EXPECT_EQ(t->dec_deg, c.dec_deg);
        const std::string category = planner::observed_category(t->kind);
        EXPECT_EQ(category, "Cielo Profundo (DSO)");
        EXPECT_EQ(std::count(categories.begin(), categories.end(), category), 1);
        EXPECT_EQ(magnitudes.of(eph, *t, jd), c.magnitude);
        // Rises where and when a star at its place rises.
        const auto star = events::star_target("estrella", c.ra_hours, c.dec_deg);
        const auto rise = events::next_rise(eph, *t, madrid, jd);
        const auto star_rise = events::next_rise(eph, star, madrid, jd);
        ASSERT_EQ(rise.has_value(), star_rise.has_value());
        if (rise) {
            EXPECT_EQ(rise->jd, star_rise->jd);
            EXPECT_EQ(rise->az_deg, star_rise->az_deg);
        }
    }
    // A star keeps a name it shares with a deep-sky object ("Sirius" of "Sirius Cluster"); a
    // typed name the catalogue lacks comes with the deep-sky names near it.
    EXPECT_EQ(names.resolve("Sirius")->kind, events::TargetKind::Star);
    EXPECT_EQ(names.resolve("Sirius Cluster")->kind, events::TargetKind::DeepSky);
    EXPECT_FALSE(names.resolve("M 3"));
    const auto near = names.suggestions("M 32");
    ASSERT_FALSE(near.empty());
    EXPECT_EQ(near.front(), "M 31");
}

} // namespace
