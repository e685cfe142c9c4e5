// "Qué observar": what a place sees well in one night. Every boundary is checked against the
// planner's own altitude curve (events::altitude_track, refracted as "Esta Noche" plots it) and
// against the Moon as the ephemeris places it, on stars built a hair either side of each limit;
// the score's parts, and the diary's memory of what has been observed.
#include "astro/apparent.hpp"
#include "astro/delta_t.hpp"
#include "database/schema_sql.hpp"
#include "events/night_planner.hpp"
#include "observations/observation_log.hpp"
#include "planner/night.hpp"
#include "planner/sky.hpp"
#include "planner/suggestions.hpp"
#include "support/jd.hpp"
#include "support/temp_root.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using planner::Suggestion;
using planner::SuggestionCriteria;
using planner::SuggestionKind;

constexpr double MINUTE = 1.0 / 1440.0;

planner::ObserverSite madrid() {
    planner::ObserverSite site;
    site.name = "Madrid";
    site.lat_deg = 40.4168;
    site.lon_deg = -3.7038;
    site.zone_id = "Europe/Madrid";
    return site;
}

events::NightSummary night_of(const planner::Sky& sky, int y, int m, int d) {
    astro::CalendarTime date;
    date.year = y;
    date.month = m;
    date.day = d;
    const auto window = planner::night_window(date, *planner::Zone::named("Europe/Madrid"));
    return events::plan_night(sky.ephemeris(), madrid(), window).summary;
}

// The observed altitude the planner's curve gives, every `step_min` minutes over [from, to].
std::vector<std::pair<double, double>> curve(const planner::Sky& sky, const events::SkyTarget& t,
                                             double from, double to, double step_min) {
    std::vector<std::pair<double, double>> out;
    for (const auto& s : events::altitude_track(sky.ephemeris(), t, madrid(), from, to, step_min)) {
        out.emplace_back(s.jd, planner::plotted_alt_deg(s.alt_deg));
    }
    return out;
}

double peak_alt(const planner::Sky& sky, const events::SkyTarget& t,
                const events::TimeInterval& in) {
    double best = -90.0;
    for (const auto& [jd, alt] : curve(sky, t, in.start_jd, in.end_jd, 0.25)) {
        best = std::max(best, alt);
    }
    return best;
}

// The longest run of the curve at or above min_alt inside `in`: its first and last samples.
std::optional<events::TimeInterval> curve_window(const planner::Sky& sky,
                                                 const events::SkyTarget& t,
                                                 const events::TimeInterval& in, double min_alt) {
    std::optional<events::TimeInterval> best, run;
    for (const auto& [jd, alt] : curve(sky, t, in.start_jd, in.end_jd, 0.25)) {
        if (alt >= min_alt) {
            run = run ? events::TimeInterval{run->start_jd, jd} : events::TimeInterval{jd, jd};
            if (!best || run->hours() > best->hours()) {
                best = run;
            }
        } else {
            run.reset();
        }
    }
    return best;
}

// Angular distance between two airless altitude-azimuth directions, degrees.
double separation_deg(const astro::Horizontal& a, const astro::Horizontal& b) {
    const double r = astro::PI / 180.0;
    const double c =
        std::sin(a.alt_deg * r) * std::sin(b.alt_deg * r) +
        std::cos(a.alt_deg * r) * std::cos(b.alt_deg * r) * std::cos((a.az_deg - b.az_deg) * r);
    return std::acos(std::clamp(c, -1.0, 1.0)) / r;
}

class SuggestionsTest : public testing::Test {
protected:
    void SetUp() override {
        db_ = std::make_unique<testing_support::SeededDb>();
        SQLite::Database db(db_->db_path(), SQLite::OPEN_READWRITE);
        db.exec(db::sql::DEEP_SKY_SCRIPT);
        db.exec("DELETE FROM stars; DELETE FROM catalog;");
        sky_ = std::make_unique<planner::Sky>(db_->db_path());
    }

    const planner::Sky& sky() const { return *sky_; }
    std::string db_path() const { return db_->db_path(); }

    void add_star(const std::string& name, double ra_hours, double dec_deg, double mag) {
        SQLite::Database db(db_path(), SQLite::OPEN_READWRITE);
        SQLite::Statement q(db, "INSERT INTO stars(hip_id, name, ra_hours, dec_deg, magnitude) "
                                "VALUES (0, ?, ?, ?, ?)");
        q.bind(1, name);
        q.bind(2, ra_hours);
        q.bind(3, dec_deg);
        q.bind(4, mag);
        q.exec();
    }

    void add_dso(const std::string& designation, std::optional<int> messier, const char* type,
                 double ra_hours, double dec_deg, double mag, double major, double minor) {
        SQLite::Database db(db_path(), SQLite::OPEN_READWRITE);
        SQLite::Statement q(db, "INSERT INTO dsos(designation, other, messier, type, ra_hours, "
                                "dec_deg, magnitude, major_arcmin, minor_arcmin) VALUES "
                                "(?, ?, ?, ?, ?, ?, ?, ?, ?)");
        q.bind(1, designation);
        if (messier) {
            q.bind(2, "M " + std::to_string(*messier));
            q.bind(3, *messier);
        }
        q.bind(4, type);
        q.bind(5, ra_hours);
        q.bind(6, dec_deg);
        q.bind(7, mag);
        q.bind(8, major);
        q.bind(9, minor);
        q.exec();
    }

    planner::SuggestionNight run(const events::NightSummary& night, const SuggestionCriteria& c,
                                 const std::vector<planner::LoggedObject>& log = {}) const {
        const planner::SuggestionCatalogue catalogue(db_path(), sky().ephemeris());
        return planner::suggest(catalogue, sky().ephemeris(), madrid(), night, c, log);
    }

    // The right ascension (J2000, hours) that culminates at the instant jd in Madrid, near enough:
    // the local sidereal time, without the precession (a few minutes of time).
    static double ra_culminating_at(double jd) {
        const astro::ApparentFrame f = astro::apparent_frame_at(jd);
        return astro::wrap_deg_360(astro::apparent_sidereal_time_deg(f, jd) + madrid().lon_deg) /
               15.0;
    }

    // A declination for a star of right ascension ra whose highest observed altitude in `dark`
    // on the planner's curve is `peak` degrees (to a few thousandths of a degree).
    double dec_peaking_at(double ra, const events::TimeInterval& dark, double peak) const {
        double dec = peak - 90.0 + madrid().lat_deg;
        for (int i = 0; i < 3; ++i) {
            dec += peak - peak_alt(sky(), events::star_target("x", ra, dec), dark);
        }
        return dec;
    }

    static const Suggestion* find(const planner::SuggestionNight& n, const std::string& name) {
        for (const Suggestion& s : n.rows) {
            if (s.name == name) {
                return &s;
            }
        }
        return nullptr;
    }

private:
    std::unique_ptr<testing_support::SeededDb> db_;
    std::unique_ptr<planner::Sky> sky_;
};

// Stars built a hair either side of each limit: the altitude, the magnitude, the time above the
// altitude, on a night whose dark hours the Moon does not trouble (moon distance 0).
TEST_F(SuggestionsTest, EachLimitLetsThroughWhatMeetsItAndNothingElse) {
    const events::NightSummary night = night_of(sky(), 2026, 12, 17);
    ASSERT_TRUE(night.dark.has_value());
    const events::TimeInterval dark = *night.dark;
    const double mid = 0.5 * (dark.start_jd + dark.end_jd);
    const double ra = ra_culminating_at(mid);
    const double dec_above = dec_peaking_at(ra, dark, 30.02);
    const double dec_below = dec_peaking_at(ra, dark, 29.98);
    // Checked on the planner's curve: the stars stand where the cases need them.
    ASSERT_GT(peak_alt(sky(), events::star_target("a", ra, dec_above), dark), 30.0);
    ASSERT_LT(peak_alt(sky(), events::star_target("b", ra, dec_below), dark), 30.0);
    // A star that stays above 30 degrees for some hours: its time there decides the duration cases.
    const double dec_long = 0.0;
    const auto long_window =
        curve_window(sky(), events::star_target("c", ra, dec_long), dark, 30.0);
    ASSERT_TRUE(long_window.has_value());
    const double long_minutes = long_window->hours() * 60.0;
    ASSERT_GT(long_minutes, 60.0);

    add_star("Altaalta (α Tst)", ra, dec_above, 5.0);
    add_star("Altabaja (β Tst)", ra, dec_below, 5.0);
    add_star("Brillante (γ Tst)", ra, 40.0, 10.99);
    add_star("Tenue (δ Tst)", ra, 40.0, 11.01);
    add_star("Larga (ε Tst)", ra, dec_long, 5.0);

    struct Case {
        const char* label;
        const char* star;
        double min_minutes;
        bool suggested;
    } cases[] = {
        {"just above the minimum altitude", "Altaalta (α Tst)", 0.0, true},
        {"just below the minimum altitude", "Altabaja (β Tst)", 0.0, false},
        {"just brighter than the limit", "Brillante (γ Tst)", 45.0, true},
        {"just fainter than the limit", "Tenue (δ Tst)", 45.0, false},
        {"a minute shorter than its time up", "Larga (ε Tst)", long_minutes - 1.0, true},
        {"a minute longer than its time up", "Larga (ε Tst)", long_minutes + 1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SuggestionCriteria criteria;
        criteria.kinds = planner::suggestion_kinds();
        criteria.moon_sep_deg = 0.0;
        criteria.min_minutes = c.min_minutes;
        const planner::SuggestionNight out = run(night, criteria);
        EXPECT_EQ(find(out, c.star) != nullptr, c.suggested);
        for (const Suggestion& s : out.rows) {
            EXPECT_GE(s.best_alt_deg, criteria.min_alt_deg) << s.name;
            EXPECT_LE(s.magnitude, criteria.limit_mag) << s.name;
            EXPECT_GE(s.minutes, criteria.min_minutes - 1e-6) << s.name;
        }
    }
}

// On the night of a full Moon the Moon is up through the dark hours: a star whose greatest
// distance from it while it stands high is D passes a limit a little under D and fails one a
// little over; with the Moon's rule off it passes whatever the limit.
TEST_F(SuggestionsTest, TheMoonsDistanceCountsWhileTheMoonIsUp) {
    const events::NightSummary night = night_of(sky(), 2027, 2, 19);
    ASSERT_TRUE(night.dark.has_value());
    const events::TimeInterval dark = *night.dark;
    const double mid = 0.5 * (dark.start_jd + dark.end_jd);
    const events::SkyTarget moon = events::moon_target();
    // The star 40 degrees north of the Moon's place at midnight.
    const astro::Vec3 m = sky().ephemeris().geocentric_j2000_au(moon, astro::tt_jd_from_utc(mid));
    const double moon_ra = astro::wrap_deg_360(std::atan2(m.y, m.x) * 180.0 / astro::PI) / 15.0;
    const double moon_dec = std::atan2(m.z, std::hypot(m.x, m.y)) * 180.0 / astro::PI;
    const double star_dec = std::min(moon_dec + 40.0, 80.0);
    add_star("Vecina (ζ Tst)", moon_ra, star_dec, 4.0);
    const events::SkyTarget star = events::star_target("Vecina (ζ Tst)", moon_ra, star_dec);

    // Its greatest distance from the Moon while it stands above 30 degrees, and the Moon up all
    // that time, on the ephemeris's own places.
    const auto high = curve_window(sky(), star, dark, 30.0);
    ASSERT_TRUE(high.has_value());
    double greatest = 0.0;
    for (double t = high->start_jd; t <= high->end_jd; t += MINUTE) {
        const astro::ApparentFrame f = astro::apparent_frame_at(t);
        const astro::Horizontal hm = sky().ephemeris().horizontal(moon, f, t, madrid());
        ASSERT_GT(hm.alt_deg, 0.0) << "the Moon is up all through the star's hours";
        greatest = std::max(greatest,
                            separation_deg(sky().ephemeris().horizontal(star, f, t, madrid()), hm));
    }

    // Moonlight does not hide a planet: Jupiter, a few degrees from the full Moon that night, is
    // suggested under the default distance, the Moon weighing on its score.
    {
        const planner::SuggestionNight out = run(night, {});
        const Suggestion* jupiter = find(out, "Jupiter");
        ASSERT_NE(jupiter, nullptr);
        EXPECT_TRUE(jupiter->moon_up);
        EXPECT_LT(jupiter->moon_sep_deg, SuggestionCriteria{}.moon_sep_deg);
        EXPECT_LT(jupiter->score.moon, -15.0);
    }

    const struct {
        const char* label;
        double moon_sep_deg;
        bool suggested;
    } cases[] = {
        {"just outside the Moon's distance", greatest - 0.1, true},
        {"just inside the Moon's distance", greatest + 0.1, false},
        {"the Moon's rule off", 0.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SuggestionCriteria criteria;
        criteria.min_minutes = 0.0;
        criteria.kinds = {SuggestionKind::Star};
        criteria.moon_sep_deg = c.moon_sep_deg;
        const planner::SuggestionNight out = run(night, criteria);
        const Suggestion* s = find(out, "Vecina (ζ Tst)");
        ASSERT_EQ(s != nullptr, c.suggested);
        if (s) {
            EXPECT_TRUE(s->moon_up);
            EXPECT_GE(s->moon_sep_deg, c.moon_sep_deg - 0.05);
            EXPECT_LE(s->moon_sep_deg, greatest + 0.05);
        }
    }
}

// Each suggested window starts and ends where the planner's altitude curve crosses the minimum
// altitude (or where the dark hours do), to a minute; the best time is the curve's highest point.
TEST_F(SuggestionsTest, WindowsAgreeWithThePlannersAltitudeCurve) {
    const events::NightSummary night = night_of(sky(), 2026, 12, 17);
    ASSERT_TRUE(night.dark.has_value());
    const events::TimeInterval dark = *night.dark;
    const double mid = 0.5 * (dark.start_jd + dark.end_jd);
    // Stars rising, culminating and setting at different hours, one circumpolar.
    for (int k = -4; k <= 4; k += 2) {
        add_star("Reloj" + std::to_string(k + 4) + " (κ Tst)", ra_culminating_at(mid + k / 24.0),
                 20.0 + 5.0 * k, 3.0);
    }
    add_star("Polar (λ Tst)", 5.0, 85.0, 3.0);
    SuggestionCriteria criteria;
    criteria.kinds = planner::suggestion_kinds();
    criteria.moon_sep_deg = 0.0;
    criteria.min_minutes = 10.0;
    const planner::SuggestionNight out = run(night, criteria);
    int planets = 0;
    int stars = 0;
    for (const Suggestion& s : out.rows) {
        SCOPED_TRACE(s.name);
        planets += s.kind == SuggestionKind::Planet;
        stars += s.kind == SuggestionKind::Star;
        const auto w = curve_window(sky(), s.target, dark, criteria.min_alt_deg);
        ASSERT_TRUE(w.has_value());
        EXPECT_NEAR(s.start_jd, w->start_jd, MINUTE);
        EXPECT_NEAR(s.end_jd, w->end_jd, MINUTE);
        EXPECT_NEAR(s.minutes, (s.end_jd - s.start_jd) * 1440.0, 1e-6);
        const double peak = peak_alt(sky(), s.target, {s.start_jd, s.end_jd});
        EXPECT_NEAR(s.best_alt_deg, peak, 0.02);
        const astro::Horizontal at_best = sky().position_of(s.target, s.best_jd, madrid());
        EXPECT_NEAR(at_best.alt_deg, s.best_alt_deg, 0.01);
        EXPECT_NEAR(at_best.az_deg, s.best_az_deg, 0.05);
    }
    EXPECT_EQ(stars, 6);
    EXPECT_GE(planets, 1);
}

// The parts add up to the score and the rows come by it; each part answers for its own quantity:
// a brighter star outranks a fainter one at the same place, a spread-out galaxy loses to a compact
// one of the same magnitude, a point source pays nothing for its surface, and the Moon up and near
// costs more than the Moon up and far.
TEST_F(SuggestionsTest, TheScoreIsItsPartsAndEachPartWeighsItsOwnQuantity) {
    const events::NightSummary night = night_of(sky(), 2027, 2, 19); // full Moon, up all night
    ASSERT_TRUE(night.dark.has_value());
    const double mid = 0.5 * (night.dark->start_jd + night.dark->end_jd);
    const astro::Vec3 m =
        sky().ephemeris().geocentric_j2000_au(events::moon_target(), astro::tt_jd_from_utc(mid));
    const double moon_ra = astro::wrap_deg_360(std::atan2(m.y, m.x) * 180.0 / astro::PI) / 15.0;
    const double moon_dec = std::atan2(m.z, std::hypot(m.x, m.y)) * 180.0 / astro::PI;
    // Far north of the Moon, high all night: only their own quantities tell them apart.
    add_star("Fuerte (μ Tst)", moon_ra, 75.0, 2.0);
    add_star("Debil (ν Tst)", moon_ra, 75.0, 7.0);
    add_dso("NGC 9001", std::nullopt, "s", moon_ra, 75.0, 9.0, 1.0, 1.0);
    add_dso("NGC 9002", std::nullopt, "s", moon_ra, 75.0, 9.0, 60.0, 60.0);
    add_star("Cerca (ξ Tst)", moon_ra, moon_dec + 35.0, 4.0);
    add_star("Lejos (ο Tst)", std::fmod(moon_ra + 12.0, 24.0), 70.0, 4.0);

    SuggestionCriteria criteria;
    criteria.kinds = planner::suggestion_kinds();
    criteria.min_minutes = 0.0;
    const planner::SuggestionNight out = run(night, criteria);
    ASSERT_GE(out.rows.size(), 6u);
    for (std::size_t i = 0; i < out.rows.size(); ++i) {
        const planner::ScoreParts& p = out.rows[i].score;
        EXPECT_DOUBLE_EQ(p.total(), p.altitude + p.magnitude + p.surface + p.moon);
        if (i > 0) {
            EXPECT_GE(out.rows[i - 1].score.total(), p.total());
        }
    }
    const Suggestion* strong = find(out, "Fuerte (μ Tst)");
    const Suggestion* weak = find(out, "Debil (ν Tst)");
    const Suggestion* compact = find(out, "NGC 9001");
    const Suggestion* spread = find(out, "NGC 9002");
    const Suggestion* near = find(out, "Cerca (ξ Tst)");
    const Suggestion* far = find(out, "Lejos (ο Tst)");
    ASSERT_TRUE(strong && weak && compact && spread && near && far);
    EXPECT_NEAR(strong->score.altitude, weak->score.altitude, 1e-9);
    EXPECT_GT(strong->score.magnitude, weak->score.magnitude);
    EXPECT_GT(strong->score.total(), weak->score.total());
    EXPECT_EQ(strong->score.surface, 0.0);
    ASSERT_TRUE(compact->surface_brightness && spread->surface_brightness);
    // Sixty times the size is 3600 times the area: 2.5 log10(3600) magnitudes fainter per arcsec².
    EXPECT_NEAR(*spread->surface_brightness - *compact->surface_brightness,
                2.5 * std::log10(3600.0), 1e-9);
    EXPECT_LT(spread->score.surface, compact->score.surface);
    EXPECT_LT(spread->score.total(), compact->score.total());
    EXPECT_EQ(spread->type_es, "galaxia espiral");
    ASSERT_TRUE(near->moon_up && far->moon_up);
    EXPECT_LT(near->moon_sep_deg, far->moon_sep_deg);
    EXPECT_LT(near->score.moon, far->score.moon);
    EXPECT_LT(far->score.moon, 0.0);
    // The Moon itself, when suggested, pays nothing for itself.
    if (const Suggestion* moon = find(out, "Luna")) {
        EXPECT_EQ(moon->score.moon, 0.0);
        EXPECT_EQ(moon->kind, SuggestionKind::Moon);
    }
}

// The diary's observations mark their objects by any of their names, case, accents and blanks
// aside; "never observed" leaves those out; the latest date is kept.
TEST_F(SuggestionsTest, TheDiaryMarksWhatHasBeenObserved) {
    const events::NightSummary night = night_of(sky(), 2026, 12, 17);
    ASSERT_TRUE(night.dark.has_value());
    const double mid = 0.5 * (night.dark->start_jd + night.dark->end_jd);
    const double ra = ra_culminating_at(mid);
    add_star("Ñandú (π Tst)", ra, 40.0, 3.0);
    add_star("Olvidada (ρ Tst)", ra, 41.0, 3.0);
    add_dso("NGC 9003", 113, "oc", ra, 42.0, 6.0, 10.0, 10.0);

    observations::ObservationLog log(db_path());
    const struct {
        const char* name;
        double jd;
    } observed[] = {
        {"nandu", testing_support::jd_of(2025, 3, 1, 22)},
        {"ÑANDÚ", testing_support::jd_of(2026, 1, 5, 21)},
        {"m113", testing_support::jd_of(2024, 8, 10, 23)},
    };
    for (const auto& o : observed) {
        observations::NewSession session;
        session.name = "Sesión";
        session.date_jd = o.jd;
        session.date_utc = "2026-01-05 21:00:00";
        observations::NewObservation first;
        first.object_name = QString::fromUtf8(o.name);
        first.jd = o.jd;
        first.utc = "2026-01-05 21:00:00";
        log.create_session(session, first);
    }
    const auto logged = planner::logged_objects(db_path());

    SuggestionCriteria criteria;
    criteria.kinds = {SuggestionKind::Star, SuggestionKind::DeepSky};
    const planner::SuggestionNight all = run(night, criteria, logged);
    const Suggestion* nandu = find(all, "Ñandú (π Tst)");
    const Suggestion* cluster = find(all, "M 113");
    const Suggestion* forgotten = find(all, "Olvidada (ρ Tst)");
    ASSERT_TRUE(nandu && cluster && forgotten);
    EXPECT_TRUE(nandu->observed);
    ASSERT_TRUE(nandu->last_observed_jd.has_value());
    EXPECT_NEAR(*nandu->last_observed_jd, observed[1].jd, 1e-9);
    EXPECT_TRUE(cluster->observed);
    EXPECT_NEAR(cluster->last_observed_jd.value_or(0.0), observed[2].jd, 1e-9);
    EXPECT_FALSE(forgotten->observed);
    EXPECT_FALSE(forgotten->last_observed_jd.has_value());

    criteria.never_observed = true;
    const planner::SuggestionNight fresh = run(night, criteria, logged);
    EXPECT_EQ(find(fresh, "Ñandú (π Tst)"), nullptr);
    EXPECT_EQ(find(fresh, "M 113"), nullptr);
    EXPECT_NE(find(fresh, "Olvidada (ρ Tst)"), nullptr);

    // Unless asked for, the stars are left out and the rest stays.
    const planner::SuggestionNight by_default = run(night, {}, logged);
    EXPECT_EQ(find(by_default, "Olvidada (ρ Tst)"), nullptr);
    EXPECT_NE(find(by_default, "M 113"), nullptr);
}

// A night without astronomical darkness (Tromsø at midsummer) suggests nothing and says so;
// criteria out of range are refused.
TEST_F(SuggestionsTest, NoDarknessNoSuggestionsAndCriteriaAreChecked) {
    add_star("Cualquiera (σ Tst)", 0.0, 80.0, 1.0);
    planner::ObserverSite tromso = madrid();
    tromso.lat_deg = 69.65;
    tromso.lon_deg = 18.96;
    const double noon = testing_support::jd_of(2027, 6, 21, 10);
    const events::NightSummary night = events::night_summary(sky().ephemeris(), tromso, noon);
    ASSERT_FALSE(night.dark.has_value());
    const planner::SuggestionCatalogue catalogue(db_path(), sky().ephemeris());
    const planner::SuggestionNight out =
        planner::suggest(catalogue, sky().ephemeris(), tromso, night, {});
    EXPECT_FALSE(out.has_dark);
    EXPECT_TRUE(out.rows.empty());

    const events::NightSummary madrid_night = night_of(sky(), 2026, 12, 17);
    const struct {
        const char* label;
        SuggestionCriteria criteria;
    } refused[] = {
        {"altitude over 89", {.min_alt_deg = 90.0}},
        {"negative minutes", {.min_minutes = -1.0}},
        {"Moon distance over 180", {.moon_sep_deg = 181.0}},
        {"limit not a number", {.limit_mag = std::nan("")}},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.label);
        EXPECT_THROW(
            planner::suggest(catalogue, sky().ephemeris(), madrid(), madrid_night, r.criteria),
            std::invalid_argument);
    }
}

} // namespace
