// Eclipses as an observer sees them: local circumstances of solar eclipses against published
// tables, the boundary of the path of totality, places that see nothing, a lunar eclipse with the
// Moon rising during it, and the search against a dense scan of its own separation function.
#include "astro/time.hpp"
#include "database/database.hpp"
#include "database/file_check.hpp"
#include "database/schema_sql.hpp"
#include "events/annual_events.hpp"
#include "events/eclipses.hpp"
#include "events/local_eclipses.hpp"
#include "store/model_store.hpp"
#include "support/jd.hpp"
#include "support/seeded_ephemeris.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace {

using events::LocalKind;
using events::SolarContact;
using testing_support::jd_of;

constexpr double SECONDS_PER_DAY = 86400.0;

class LocalEclipses : public testing_support::SeededEphemerisTest {
protected:
    static void SetUpTestSuite() {
        SeededEphemerisTest::SetUpTestSuite();
        model_ = std::make_unique<sim::SolarSystem>(store::load_model(db_path()));
    }
    static void TearDownTestSuite() {
        model_.reset();
        SeededEphemerisTest::TearDownTestSuite();
    }
    // The global eclipse about a guess within an hour or two of its greatest instant.
    static events::Eclipse solar(double guess_jd) {
        const auto e = events::solar_eclipse_near(*model_, guess_jd);
        EXPECT_TRUE(e.has_value());
        return e.value_or(events::Eclipse{});
    }
    static events::Eclipse lunar(double guess_jd) {
        const auto e = events::lunar_eclipse_near(*model_, guess_jd);
        EXPECT_TRUE(e.has_value());
        return e.value_or(events::Eclipse{});
    }
    static astro::ObserverSite site(double lat_deg, double lon_deg, double height_m = 0.0) {
        astro::ObserverSite s;
        s.lat_deg = lat_deg;
        s.lon_deg = lon_deg;
        s.height_m = height_m;
        return s;
    }

private:
    static inline std::unique_ptr<sim::SolarSystem> model_;
};

// Published local circumstances, UTC. Sources (F. Espenak, EclipseWise.com, the local
// circumstances table and the interactive maps' readings of each eclipse):
//   http://www.eclipsewise.com/solar/SEcirc/2001-2100/SE2017Aug21Tcirc.html#section3
//   http://www.eclipsewise.com/solar/SEgmapx/2001-2100/SE2024Apr08Tgmapx.html#map
//   http://www.eclipsewise.com/solar/SEgmapx/2001-2100/SE2024Oct02Agmapx.html#map
//   http://www.eclipsewise.com/solar/SEgmapx/2001-2100/SE2023Apr20Hgmapx.html#map
// as transcribed with their addresses in Astronomy Engine's generate/eclipse/
// local_solar_eclipse.txt (D. Cosine, MIT licence). Heights are 0 m. Times to the second, the
// Sun's altitude to a tenth of a degree (to the degree for 2017).
struct Published {
    const char* where;
    double lat_deg, lon_deg;
    LocalKind kind;
    double guess_jd; // about the greatest eclipse
    double c1, c2, c3, c4, max;
    double alt_c1, alt_max, alt_c4;
    double alt_tolerance_deg;
};

// Contacts within 10 s and central durations within 5 s of the published values. The program's
// Delta T for these years (astro/delta_t.hpp) and the publisher's differ by a second or two.
constexpr double CONTACT_TOLERANCE_S = 10.0;
constexpr double DURATION_TOLERANCE_S = 5.0;

const Published PUBLISHED[] = {
    {"Orlando 2017", 28.553160, -81.364510, LocalKind::Partial, jd_of(2017, 8, 21, 18, 25),
     jd_of(2017, 8, 21, 17, 19, 28), 0, 0, jd_of(2017, 8, 21, 20, 14, 57),
     jd_of(2017, 8, 21, 18, 51, 17), 73, 64, 48, 1.0},
    {"Daytona 2024", 29.0181, -80.9481, LocalKind::Partial, jd_of(2024, 4, 8, 18, 17),
     jd_of(2024, 4, 8, 17, 48, 8), 0, 0, jd_of(2024, 4, 8, 20, 18, 34),
     jd_of(2024, 4, 8, 19, 4, 48), 67.9, 58.3, 44.0, 0.2},
    {"Ohio 2024 (total)", 41.0341, -83.6523, LocalKind::Total, jd_of(2024, 4, 8, 18, 17),
     jd_of(2024, 4, 8, 17, 55, 52), jd_of(2024, 4, 8, 19, 10, 42), jd_of(2024, 4, 8, 19, 14, 27),
     jd_of(2024, 4, 8, 20, 26, 37), jd_of(2024, 4, 8, 19, 12, 34), 56.3, 50.3, 39.6, 0.2},
    {"Bermuda 2024", 32.3066, -64.7503, LocalKind::Partial, jd_of(2024, 4, 8, 18, 17),
     jd_of(2024, 4, 8, 18, 26, 16), 0, 0, jd_of(2024, 4, 8, 20, 37, 34),
     jd_of(2024, 4, 8, 19, 34, 26), 51.8, 38.8, 25.8, 0.2},
    {"Patagonia 2024 (annular)", -48.2051, -70.6549, LocalKind::Annular, jd_of(2024, 10, 2, 18, 45),
     jd_of(2024, 10, 2, 19, 0, 27), jd_of(2024, 10, 2, 20, 22, 16), jd_of(2024, 10, 2, 20, 28, 35),
     jd_of(2024, 10, 2, 21, 42, 37), jd_of(2024, 10, 2, 20, 25, 26), 35.6, 23.6, 11.2, 0.2},
    // The Sun sets before the fourth contact (published altitude -4.4 degrees).
    {"Pacific 2023 (sunset)", 4.6622, 170.8101, LocalKind::Partial, jd_of(2023, 4, 20, 4, 16),
     jd_of(2023, 4, 20, 4, 42, 21), 0, 0, jd_of(2023, 4, 20, 6, 57, 32),
     jd_of(2023, 4, 20, 5, 54, 27), 28.7, 11.0, -4.4, 0.2},
};

void expect_contact(const std::optional<SolarContact>& c, double published_jd, const char* name,
                    const char* where) {
    ASSERT_TRUE(c.has_value()) << where << " " << name;
    EXPECT_NEAR((c->jd - published_jd) * SECONDS_PER_DAY, 0.0, CONTACT_TOLERANCE_S)
        << where << " " << name << " at " << astro::format_utc(astro::jd_to_utc(c->jd));
}

TEST_F(LocalEclipses, ContactsMatchPublishedLocalCircumstances) {
    for (const Published& p : PUBLISHED) {
        const events::LocalSolarEclipse l =
            events::local_solar_eclipse(eph(), solar(p.guess_jd), site(p.lat_deg, p.lon_deg));
        EXPECT_EQ(l.geometric_kind, p.kind) << p.where;
        expect_contact(l.c1, p.c1, "C1", p.where);
        expect_contact(l.c4, p.c4, "C4", p.where);
        expect_contact(l.maximum, p.max, "max", p.where);
        EXPECT_NEAR(l.c1->sun.alt_deg, p.alt_c1, p.alt_tolerance_deg) << p.where;
        EXPECT_NEAR(l.maximum.sun.alt_deg, p.alt_max, p.alt_tolerance_deg) << p.where;
        EXPECT_NEAR(l.c4->sun.alt_deg, p.alt_c4, p.alt_tolerance_deg) << p.where;
        if (p.c2 > 0) {
            expect_contact(l.c2, p.c2, "C2", p.where);
            expect_contact(l.c3, p.c3, "C3", p.where);
            EXPECT_NEAR(l.central_duration_s, (p.c3 - p.c2) * SECONDS_PER_DAY, DURATION_TOLERANCE_S)
                << p.where;
        } else {
            EXPECT_FALSE(l.c2.has_value()) << p.where;
            EXPECT_FALSE(l.c3.has_value()) << p.where;
            EXPECT_EQ(l.central_duration_s, 0.0) << p.where;
        }
    }
}

// The three Iberian eclipses, against what Spanish publishers give for a city (times of the
// central phase, its duration); none of them names the point within the city, so the city's
// centre stands for it.
struct SpanishCase {
    const char* where;
    double lat_deg, lon_deg;
    double guess_jd;
    LocalKind kind;
    double duration_s;
    double duration_tolerance_s;
    double c2, c3; // 0 when only the duration is published
};

const SpanishCase SPANISH[] = {
    // "en Cádiz durará dos minutos y 54 segundos", from the Instituto Geográfico Nacional:
    // https://www.huffingtonpost.es/planeta/se-anuncian-mas-6-minutos-oscuridad-espanaa-pais-europeo-disfrutar-eclipse-siglo.html
    {"Cádiz 2027", 36.5271, -6.2886, jd_of(2027, 8, 2, 10, 6), LocalKind::Total, 174.0,
     DURATION_TOLERANCE_S, 0, 0},
    // "en Málaga un minuto y 48 segundos" (same source). Málaga lies some 15 km inside the
    // northern limit, where the duration changes by seconds per kilometre across the city:
    // the published figure's point is unknown, hence the wider tolerance.
    {"Málaga 2027", 36.7213, -4.4214, jd_of(2027, 8, 2, 10, 6), LocalKind::Total, 108.0, 10.0, 0,
     0},
    // Burgos 2026: totality from 20:28:19 to 20:30:03 (CEST, UTC+2), 1 min 44 s:
    // https://www.burgosconecta.es/provincia/burgos-ano-eclipse-solar-horas-espectacular-conjuncion-20250810201718-nt.html
    {"Burgos 2026", 42.3439, -3.6969, jd_of(2026, 8, 12, 17, 46), LocalKind::Total, 104.0,
     DURATION_TOLERANCE_S, jd_of(2026, 8, 12, 18, 28, 19), jd_of(2026, 8, 12, 18, 30, 3)},
    // On the annular path of 2028-01-26, "Seville 7m 15s":
    // https://eclipse-spain.es/index.php/en/annular-solar-eclipse-2028-january-26
    {"Sevilla 2028", 37.3891, -5.9845, jd_of(2028, 1, 26, 15, 7), LocalKind::Annular, 435.0,
     DURATION_TOLERANCE_S, 0, 0},
};

TEST_F(LocalEclipses, IberianEclipsesMatchPublishedDurations) {
    for (const SpanishCase& c : SPANISH) {
        const events::LocalSolarEclipse l =
            events::local_solar_eclipse(eph(), solar(c.guess_jd), site(c.lat_deg, c.lon_deg));
        EXPECT_EQ(l.seen_kind(), c.kind) << c.where;
        EXPECT_NEAR(l.central_duration_s, c.duration_s, c.duration_tolerance_s) << c.where;
        if (c.c2 > 0) {
            expect_contact(l.c2, c.c2, "C2", c.where);
            expect_contact(l.c3, c.c3, "C3", c.where);
        }
    }
}

// Madrid 2026: the city's centre stays just outside the path ("En el centro de la capital de
// España, la ocultación será del 99,96%") while the airport, at its northern edge, sees a few
// seconds of totality (Instituto Geográfico Nacional, as reported in
// https://diariodela-salud.com/espana-ya-tiene-el-mapa-oficial-de-los-eclipses-totales-de-2026-y-2027-para-saber-donde-ir-a-verlos-ciencia).
// The Sun sets before the partial phase ends.
TEST_F(LocalEclipses, JustOutsideThePathIsPartial) {
    const events::Eclipse e = solar(jd_of(2026, 8, 12, 17, 46));
    const events::LocalSolarEclipse centre =
        events::local_solar_eclipse(eph(), e, site(40.4169, -3.7035, 650));
    EXPECT_EQ(centre.seen_kind(), LocalKind::Partial);
    EXPECT_FALSE(centre.c2.has_value());
    EXPECT_GT(centre.obscuration, 0.998);
    EXPECT_LT(centre.obscuration, 1.0);
    EXPECT_LT(centre.magnitude, 1.0);
    EXPECT_TRUE(centre.sets_eclipsed());
    EXPECT_FALSE(centre.rises_eclipsed());
    ASSERT_TRUE(centre.sunset_jd.has_value());
    EXPECT_GT(*centre.sunset_jd, centre.maximum.jd);
    EXPECT_LT(*centre.sunset_jd, centre.c4->jd);

    const events::LocalSolarEclipse airport =
        events::local_solar_eclipse(eph(), e, site(40.4919, -3.5695, 610));
    EXPECT_EQ(airport.seen_kind(), LocalKind::Total);
    EXPECT_GT(airport.central_duration_s, 0.0);
    EXPECT_LT(airport.central_duration_s, 30.0);
}

// Places where nothing is seen: the Moon's penumbra misses Cape Town in 2027; on the far side of
// the Earth from the greatest eclipse, and in Sydney's evening, the discs line up through the
// Earth with the Sun below the horizon throughout; the lunar eclipse of 2025-09-07 happens in
// Mexico City's daytime.
TEST_F(LocalEclipses, NothingVisibleWhereTheBodyStaysDown) {
    const events::Eclipse e2027 = solar(jd_of(2027, 8, 2, 10, 6));
    const events::LocalSolarEclipse cape_town =
        events::local_solar_eclipse(eph(), e2027, site(-33.9249, 18.4241));
    EXPECT_EQ(cape_town.geometric_kind, LocalKind::None);
    EXPECT_FALSE(cape_town.visible());
    EXPECT_TRUE(cape_town.maximum.sun_up);
    EXPECT_EQ(events::local_solar_sentence(cape_town, "Ciudad del Cabo"),
              "No visible en Ciudad del Cabo");

    const events::LocalSolarEclipse sydney =
        events::local_solar_eclipse(eph(), e2027, site(-33.8688, 151.2093));
    EXPECT_FALSE(sydney.visible());
    EXPECT_EQ(sydney.seen_kind(), LocalKind::None);
    EXPECT_FALSE(sydney.sunrise_jd || sydney.sunset_jd);

    const events::LocalSolarEclipse far_side =
        events::local_solar_eclipse(eph(), e2027, site(-e2027.lat_deg, e2027.lon_deg - 180.0));
    EXPECT_NE(far_side.geometric_kind, LocalKind::None);
    EXPECT_FALSE(far_side.visible());
    EXPECT_EQ(far_side.seen_kind(), LocalKind::None);
    EXPECT_LT(far_side.maximum.sun.alt_deg, -30.0);
    EXPECT_EQ(events::local_solar_sentence(far_side, "X"),
              "No visible en X: el Sol está bajo el horizonte");

    const events::Eclipse moon = lunar(jd_of(2025, 9, 7, 18, 12));
    const events::LocalLunarEclipse mexico =
        events::local_lunar_eclipse(eph(), moon, site(19.4326, -99.1332));
    EXPECT_FALSE(mexico.visible());
    for (const events::LunarContact& c : mexico.contacts) {
        EXPECT_FALSE(c.moon_up) << c.name;
    }
    EXPECT_EQ(events::local_lunar_sentence(moon, mexico, "México"),
              "No visible en México: la Luna está bajo el horizonte");
}

// The total lunar eclipse of 2025-09-07 from Barcelona: the Moon rises at 20:12 (CEST), just
// after the maximum at 20:11:42; the partial phase runs from 18:27 to 21:56 (Instituto
// Geográfico Nacional, as reported in
// https://particle.news/story/spains-7-september-total-lunar-eclipse-totality-19312053).
TEST_F(LocalEclipses, LunarEclipseWithTheMoonRisingDuringIt) {
    const events::Eclipse e = lunar(jd_of(2025, 9, 7, 18, 12));
    ASSERT_EQ(e.subtype, "Total");
    EXPECT_NEAR((e.umbra_start_jd - jd_of(2025, 9, 7, 16, 27)) * 1440.0, 0.0, 2.0);
    // Published to the minute; publishers enlarge the Earth's shadow by slightly different rules
    // (events/eclipses.cpp), which moves the umbral contacts by up to a minute.
    EXPECT_NEAR((e.umbra_end_jd - jd_of(2025, 9, 7, 19, 56)) * 1440.0, 0.0, 2.0);
    EXPECT_LT(e.umbra_start_jd, e.total_start_jd);
    EXPECT_LT(e.total_start_jd, e.max_jd);
    EXPECT_LT(e.max_jd, e.total_end_jd);
    EXPECT_LT(e.total_end_jd, e.umbra_end_jd);

    const events::LocalLunarEclipse l =
        events::local_lunar_eclipse(eph(), e, site(41.3874, 2.1686));
    const char* const names[] = {"P1", "U1", "U2", "Máx", "U3", "U4", "P4"};
    ASSERT_EQ(l.contacts.size(), std::size(names));
    for (std::size_t i = 0; i < l.contacts.size(); ++i) {
        EXPECT_EQ(l.contacts[i].name, names[i]);
    }
    // Down for the first contacts, up from the third inner one on.
    EXPECT_FALSE(l.contacts[0].moon_up);
    EXPECT_FALSE(l.contacts[1].moon_up);
    EXPECT_FALSE(l.contacts[2].moon_up);
    EXPECT_TRUE(l.contacts[4].moon_up);
    EXPECT_TRUE(l.contacts[6].moon_up);
    EXPECT_TRUE(l.visible());
    EXPECT_TRUE(l.rises_eclipsed());
    EXPECT_FALSE(l.sets_eclipsed());
    ASSERT_TRUE(l.moonrise_jd.has_value());
    EXPECT_NEAR((*l.moonrise_jd - jd_of(2025, 9, 7, 18, 12)) * 1440.0, 0.0, 1.5);
    EXPECT_NE(events::local_lunar_sentence(e, l, "Barcelona").find("la Luna sale eclipsada"),
              std::string::npos);
}

// The search's contacts are where a dense scan of the separation, straight from the ephemeris
// (no fit), changes sign: one-second steps about each contact, and a scan of the whole eclipse
// at two-minute steps that finds the Moon on the Sun exactly between C1 and C4.
TEST_F(LocalEclipses, ContactsAreWhereTheScannedSeparationChangesSign) {
    struct Case {
        const char* where;
        astro::ObserverSite place;
        double guess_jd;
    };
    const Case cases[] = {
        {"Málaga 2027", site(36.7213, -4.4214, 20), jd_of(2027, 8, 2, 10, 6)},
        {"Sevilla 2028", site(37.3891, -5.9845, 10), jd_of(2028, 1, 26, 15, 7)},
        {"Tarifa 2027, on a hill", site(36.0436, -5.6225, 600), jd_of(2027, 8, 2, 10, 6)},
    };
    for (const Case& c : cases) {
        const events::Eclipse e = solar(c.guess_jd);
        const events::LocalSolarEclipse l = events::local_solar_eclipse(eph(), e, c.place);
        ASSERT_TRUE(l.c1 && l.c4) << c.where;
        auto outer = [&](double t) {
            return events::solar_contact_functions(eph(), c.place, t).outer_rad;
        };
        auto inner = [&](double t) {
            return events::solar_contact_functions(eph(), c.place, t).inner_rad;
        };
        // The scanned crossing: the last second before the sign changes, walking from 30 s
        // before the contact.
        auto scanned = [](auto&& f, double jd) {
            const double step = 1.0 / SECONDS_PER_DAY;
            const bool before = f(jd - 30 * step) < 0;
            for (int k = -29; k <= 30; ++k) {
                if ((f(jd + k * step) < 0) != before) {
                    return jd + (k - 0.5) * step;
                }
            }
            return 0.0;
        };
        auto expect_scan = [&](auto&& f, const std::optional<SolarContact>& contact,
                               const char* name) {
            ASSERT_TRUE(contact.has_value()) << c.where << " " << name;
            EXPECT_NEAR((scanned(f, contact->jd) - contact->jd) * SECONDS_PER_DAY, 0.0, 1.0)
                << c.where << " " << name;
        };
        expect_scan(outer, l.c1, "C1");
        expect_scan(outer, l.c4, "C4");
        expect_scan(inner, l.c2, "C2");
        expect_scan(inner, l.c3, "C3");
        const double step = 2.0 / 1440.0;
        for (double t = e.start_jd; t <= e.end_jd; t += step) {
            const bool covered = outer(t) < 0;
            const bool between = t > l.c1->jd && t < l.c4->jd;
            EXPECT_EQ(covered, between)
                << c.where << " at " << astro::format_utc(astro::jd_to_utc(t));
        }
        // The maximum: no scanned instant comes closer.
        const events::ContactFunctions at_max =
            events::solar_contact_functions(eph(), c.place, l.maximum.jd);
        for (int k = -3; k <= 3; k += 6) {
            EXPECT_GT(
                events::solar_contact_functions(eph(), c.place, l.maximum.jd + k / SECONDS_PER_DAY)
                    .outer_rad,
                at_max.outer_rad)
                << c.where;
        }
    }
}

// A year's eclipse rows carry the local circumstances of the chosen place on its clock, and a
// database written before those columns existed is still the program's own, gains them on the
// next write and keeps its rows.
TEST_F(LocalEclipses, YearRowsStoreLocalCircumstancesAndUpgradeAnOlderDatabase) {
    testing_support::SeededDb older;
    {
        SQLite::Database db(older.db_path(), SQLite::OPEN_READWRITE);
        for (const db::sql::LaterColumn& c : db::sql::LATER_COLUMNS) {
            db.exec(std::string("ALTER TABLE ") + c.table + " DROP COLUMN " + c.column);
        }
        db.exec("INSERT INTO eclipses_global(type, jd, subtype) VALUES('Eclipse Solar', 2400000.5, "
                "'Total')");
    }
    EXPECT_TRUE(db::check_database_file(older.db_path()).ok());

    events::EclipsePlace malaga;
    malaga.site = site(36.7213, -4.4214);
    malaga.site.name = "Málaga";
    // Summer time in Spain, UTC+2.
    malaga.local_text = [](double jd) {
        return astro::format_utc(astro::jd_to_utc(jd + 2.0 / 24.0));
    };
    const events::YearEvents ev = events::compute_year_events(
        2027, malaga.site.lat_deg, malaga.site.lon_deg, store::load_model(older.db_path()),
        events::PhaseRows::ExactAndDaily, events::Evaluation::Fast, &malaga);
    events::store_year_events(older.db_path(), ev);
    EXPECT_TRUE(db::check_database_file(older.db_path()).ok());

    SQLite::Database db(older.db_path(), SQLite::OPEN_READONLY);
    SQLite::Statement old_row(db, "SELECT COUNT(*) FROM eclipses_global WHERE jd = 2400000.5");
    ASSERT_TRUE(old_row.executeStep());
    EXPECT_EQ(old_row.getColumn(0).getInt(), 1);
    SQLite::Statement q(db,
                        "SELECT local_place, local_kind, local_start, local_central_start, "
                        "local_central_end, local_duration_s, local_summary, local_altitude_deg "
                        "FROM eclipses_global WHERE type = 'Eclipse Solar' AND jd > ? AND "
                        "jd < ?");
    q.bind(1, jd_of(2027, 8, 2));
    q.bind(2, jd_of(2027, 8, 3));
    ASSERT_TRUE(q.executeStep());
    EXPECT_EQ(q.getColumn(0).getString(), "Málaga");
    EXPECT_EQ(q.getColumn(1).getString(), "Total");
    // C1 near 07:42 UTC, totality from about 08:48 UTC: on the clock of Málaga, two hours on.
    // (Seconds of the local day; the accuracy itself is held by the published-table tests.)
    const auto local_seconds = [](const std::string& text) {
        EXPECT_EQ(text.substr(0, 11), "2027-08-02 ") << text;
        return std::stoi(text.substr(11, 2)) * 3600.0 + std::stoi(text.substr(14, 2)) * 60.0 +
               std::stod(text.substr(17));
    };
    const double c1 = local_seconds(q.getColumn(2).getString());
    const double c2 = local_seconds(q.getColumn(3).getString());
    const double c3 = local_seconds(q.getColumn(4).getString());
    EXPECT_NEAR(c1, 9 * 3600.0 + 42 * 60.0 + 30.0, 90.0);
    EXPECT_NEAR(c2, 10 * 3600.0 + 48 * 60.0 + 30.0, 90.0);
    EXPECT_NEAR(q.getColumn(5).getDouble(), 115.0, 10.0);
    EXPECT_NEAR(c3 - c2, q.getColumn(5).getDouble(), 1.0) << "the stored duration is C3 - C2";
    EXPECT_EQ(q.getColumn(6).getString().rfind("Total en Málaga: 1 min ", 0), 0u)
        << q.getColumn(6).getString();
    EXPECT_NEAR(q.getColumn(7).getDouble(), 39.3, 0.5);

    // Contacts with the body below the horizon stay empty: the annular eclipse of 2027-02-06
    // reaches Málaga only as the Sun sets (its maximum and end below the horizon); the
    // penumbral lunar eclipse of 2027-07-18 happens in Málaga's daytime.
    SQLite::Statement feb(db, "SELECT local_kind, local_start, local_max, local_end, "
                              "local_summary FROM eclipses_global WHERE type = 'Eclipse Solar' "
                              "AND jd > ? AND jd < ?");
    feb.bind(1, jd_of(2027, 1, 1));
    feb.bind(2, jd_of(2027, 3, 1));
    ASSERT_TRUE(feb.executeStep());
    EXPECT_EQ(feb.getColumn(0).getString(), "Parcial");
    EXPECT_FALSE(feb.getColumn(1).isNull());
    EXPECT_TRUE(feb.getColumn(2).isNull());
    EXPECT_TRUE(feb.getColumn(3).isNull());
    EXPECT_NE(feb.getColumn(4).getString().find("el Sol se pone eclipsado"), std::string::npos);
    SQLite::Statement july(db, "SELECT local_kind, local_start, local_max, local_end, "
                               "local_summary FROM eclipses_global WHERE type = 'Eclipse Lunar' "
                               "AND jd > ? AND jd < ?");
    july.bind(1, jd_of(2027, 7, 17));
    july.bind(2, jd_of(2027, 7, 19));
    ASSERT_TRUE(july.executeStep());
    EXPECT_EQ(july.getColumn(0).getString(), "No visible");
    for (int c = 1; c <= 3; ++c) {
        EXPECT_TRUE(july.getColumn(c).isNull()) << c;
    }
    EXPECT_EQ(july.getColumn(4).getString(),
              "No visible en Málaga: la Luna está bajo el horizonte");
}

// What the sentence says, from circumstances made up to show each rule.
TEST(LocalEclipseSentence, SaysWhatTheObserverSees) {
    auto contact = [](double jd, double alt, double az) {
        SolarContact c;
        c.jd = jd;
        c.sun = {alt, az};
        c.sun_up = alt > -0.8333;
        return c;
    };
    events::LocalSolarEclipse total;
    total.geometric_kind = LocalKind::Total;
    total.c1 = contact(0.0, 26, 86);
    total.c2 = contact(0.1, 39.1, 134);
    total.maximum = contact(0.15, 39.4, 135);
    total.c3 = contact(0.2, 39.6, 136);
    total.c4 = contact(0.3, 53, 112);
    total.central_duration_s = 109.6;
    EXPECT_EQ(events::local_solar_sentence(total, "Málaga"),
              "Total en Málaga: 1 min 50 s, Sol a 39° de altura al SE");

    events::LocalSolarEclipse partial = total;
    partial.geometric_kind = LocalKind::Partial;
    partial.c2.reset();
    partial.c3.reset();
    partial.central_duration_s = 0;
    partial.obscuration = 0.8642;
    partial.maximum = contact(0.15, 7.4, 283);
    partial.c4 = contact(0.3, -2.3, 292);
    partial.sunset_jd = 0.25;
    EXPECT_EQ(events::local_solar_sentence(partial, "Madrid"),
              "Parcial en Madrid: 86 % del Sol cubierto, Sol a 7° de altura al O; el Sol se "
              "pone eclipsado");

    // An annular eclipse whose ring is over before sunrise is seen as partial.
    events::LocalSolarEclipse dawn = total;
    dawn.geometric_kind = LocalKind::Annular;
    dawn.c1 = contact(0.0, -9, 60);
    dawn.c2 = contact(0.1, -4, 62);
    dawn.maximum = contact(0.15, -3, 63);
    dawn.c3 = contact(0.2, -2, 64);
    dawn.c4 = contact(0.3, 10, 70);
    dawn.sunrise_jd = 0.22;
    dawn.obscuration = 0.9;
    EXPECT_EQ(dawn.seen_kind(), LocalKind::Partial);
    EXPECT_TRUE(dawn.rises_eclipsed());
    EXPECT_EQ(events::local_solar_sentence(dawn, "Lugo"),
              "Parcial en Lugo: 90 % del Sol cubierto, máximo con el Sol bajo el horizonte; el "
              "Sol sale eclipsado");
}

TEST(LocalEclipseSentence, CompassAndDurations) {
    const std::pair<double, const char*> points[] = {
        {0, "N"},   {22.4, "N"}, {22.6, "NE"}, {90, "E"},   {135, "SE"},
        {180, "S"}, {225, "SO"}, {270, "O"},   {315, "NO"}, {359.9, "N"},
    };
    for (const auto& [az, name] : points) {
        EXPECT_EQ(events::compass_point(az), name) << az;
    }
    EXPECT_EQ(events::duration_text(58.4), "58 s");
    EXPECT_EQ(events::duration_text(59.6), "1 min 0 s");
    EXPECT_EQ(events::duration_text(424.0), "7 min 4 s");
}

} // namespace
