// "Cielo Local": what a click selects and where it stands (the planner's altitude and azimuth),
// the time following the main clock or its own steps, the ground hiding or dimming what is
// under the horizon or a profile, the Moon's lit side toward the Sun, the view's keys, the
// twilight's colours, and the way to Esta Noche and the log.
#include "common/clock.hpp"
#include "common/simulation_clock.hpp"
#include "forms/local_sky_form.hpp"
#include "forms/local_sky_view.hpp"
#include "forms/tonight_form.hpp"
#include "observations/observing_list.hpp"
#include "planner/places_store.hpp"
#include "planner/sky.hpp"
#include "sky_map_fixture.hpp"
#include "store/model_store.hpp"
#include "support/jd.hpp"
#include "support/require.hpp"
#include "support/scripted_prompts.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using sky_test::LineSpec;
using sky_test::SkyDb;
using sky_test::StarSpec;

// Four catalogue stars, each given as number, name, right ascension in hours and declination in
// degrees, then two further values. Lookups below match on the start of the name, so each prefix
// must stay unique. The comment in the UnderTheHorizon test relies on Canopus, at −52.7°, never
// rising at Madrid.
const std::vector<StarSpec> STARS = {
    {27989, "Betelgeuse (α Ori)", 5.919529, 7.407064, 0.45, 1.5},
    {24436, "Rigel (β Ori)", 5.242298, -8.201638, 0.18, -0.03},
    {30438, "Canopus (α Car)", 6.399197, -52.695661, -0.62, 0.16},
    {91262, "Vega (α Lyr)", 18.615649, 38.783692, 0.03, 0.0},
};
// The single Orion figure line joins stars by catalogue number, so both numbers must match entries
// in STARS.
const std::vector<LineSpec> LINES = {{"Ori", 27989, 24436}};

// 21:00 in Madrid on 17 December 2026.
const double EVENING_JD = testing_support::jd_of(2026, 12, 17, 20, 0, 0);

// Each test gets a fresh database built from STARS and LINES, a model loaded from it, and a
// simulation clock set to EVENING_JD. The clock's function always returns zero.
class LocalSkyFormTest : public testing::Test {
protected:
    LocalSkyFormTest()
        : db(STARS, LINES), model(store::load_model(db.db_path())),
          clock(EVENING_JD, [] { return std::int64_t{0}; }) {
        // Pins the present to 20:00 UTC on the same day as EVENING_JD, so the "Ahora" button lands
        // exactly on EVENING_JD.
        set_fixed_now(QDateTime(QDate(2026, 12, 17), QTime(20, 0), Qt::UTC));
    }
    // Clears the pinned present so later tests see the real one.
    ~LocalSkyFormTest() override { set_fixed_now({}); }

    // The window at Madrid, its view of a fixed size (the window is never shown).
    std::unique_ptr<LocalSkyForm> open() {
        // The clock is a fixture member, so it outlives every form returned from here.
        auto form = std::make_unique<LocalSkyForm>(model, &clock);
        // Selects the place by its visible text; the database must hold a place called Madrid, or
        // the form keeps another.
        require<QComboBox>(*form, "cb_place")->setCurrentText("Madrid");
        // The fixed 1000×800 size makes the screen points from where() and the centre (500, 400)
        // used below agree with what the view draws.
        form->sky_view()->resize(1000, 800);
        return form;
    }

    // The index of a star in the view's catalogue, by the start of its name.
    static std::size_t star_index(const LocalSkyView& view, const char* prefix) {
        // Searches the view's catalogue rather than STARS, since its order need not match STARS.
        const auto& stars = view.catalogue().stars;
        for (std::size_t i = 0; i < stars.size(); ++i) {
            // rfind(prefix, 0) == 0 is a starts-with check; the first match wins.
            if (stars[i].name.rfind(prefix, 0) == 0) {
                return i;
            }
        }
        // An unknown prefix throws, which fails the calling test instead of picking index 0.
        throw std::logic_error("no such star");
    }
    // Same starts-with lookup, but over the specs used to build the database, for the planner's
    // own computation.
    static const StarSpec& spec(const char* prefix) {
        for (const StarSpec& s : STARS) {
            if (s.name.rfind(prefix, 0) == 0) {
                return s;
            }
        }
        throw std::logic_error("no such star");
    }
    // Where a star is drawn, as a screen point.
    static QPoint where(const LocalSkyView& view, const char* prefix) {
        // When the star has no screen point, (-1000, -1000) falls outside the 1000×800 view, so a
        // click there selects nothing.
        const auto s = view.projection().to_screen(view.star_horizon(star_index(view, prefix)));
        return s ? QPoint(static_cast<int>(std::lround(s->x)), static_cast<int>(std::lround(s->y)))
                 : QPoint(-1000, -1000);
    }

    SkyDb db;
    sim::SolarSystem model;
    SimulationClock clock;
    testing_support::ScriptedPrompts prompts;
};

// The form's altitude and azimuth for a clicked star must match, within 1e-6°, what a separate
// planner::Sky computes for the same target, instant and place.
TEST_F(LocalSkyFormTest, AClickedStarStandsWhereThePlannerPutsItWithItsDay) {
    auto form = open();
    LocalSkyView* view = require<LocalSkyView>(*form, "view");
    ASSERT_EQ(form->place()->name, "Madrid");
    EXPECT_DOUBLE_EQ(view->instant(), EVENING_JD);
    // Built from the same database path and model as the form, so any difference comes from how
    // the form computes, not from its data.
    const planner::Sky sky(db.db_path(), model);
    for (const char* name : {"Betelgeuse", "Rigel", "Vega"}) {
        SCOPED_TRACE(name);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, where(*view, name));
        const QVariantMap& info = form->current_selected_info;
        ASSERT_TRUE(info.value("name").toString().startsWith(name));
        const StarSpec& s = spec(name);
        const astro::Horizontal expected = sky.position_of(
            events::star_target(s.name, s.ra_hours, s.dec_deg), EVENING_JD, *form->place());
        EXPECT_NEAR(info.value("alt").toDouble(), expected.alt_deg, 1e-6);
        EXPECT_NEAR(info.value("az").toDouble(), expected.az_deg, 1e-6);
        const QString text = require<QTextEdit>(*form, "txt_info")->toPlainText();
        EXPECT_TRUE(text.contains(QStringLiteral("Altura: "))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Salida: "))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Puesta: "))) << text.toStdString();
    }
    // Orion rises in the east at nine in the evening; Betelgeuse is in Orión.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, where(*view, "Betelgeuse"));
    // An azimuth between 60° and 120° puts the star roughly due east.
    const double az = form->current_selected_info.value("az").toDouble();
    EXPECT_GT(az, 60.0);
    EXPECT_LT(az, 120.0);
    EXPECT_TRUE(require<QTextEdit>(*form, "txt_info")->toPlainText().contains("Orión"));
}

// While "chk_follow" is checked the view takes the clock's instant. Any step button moves the
// view's own instant and unchecks it.
TEST_F(LocalSkyFormTest, TheTimeFollowsTheClockUntilAStepSetsItsOwn) {
    auto form = open();
    LocalSkyView* view = form->sky_view();
    QCheckBox* follow = require<QCheckBox>(*form, "chk_follow");
    ASSERT_TRUE(follow->isChecked());
    // With follow on, moving the clock changes the view at once, with no extra call.
    clock.set_instant(EVENING_JD + 0.25);
    EXPECT_DOUBLE_EQ(view->instant(), EVENING_JD + 0.25);

    struct Step {
        const char* button;
        double days;
    };
    // Steps in days: a minute is 1/1440, an hour 1/24. Each is checked against the instant just
    // before its click, so the order does not matter.
    const Step steps[] = {{"btn_plus_minute", 1.0 / 1440}, {"btn_minus_minute", -1.0 / 1440},
                          {"btn_plus_hour", 1.0 / 24},     {"btn_minus_hour", -1.0 / 24},
                          {"btn_plus_day", 1.0},           {"btn_minus_day", -1.0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.button);
        const double before = view->instant();
        QTest::mouseClick(require<QPushButton>(*form, s.button), Qt::LeftButton);
        EXPECT_NEAR(view->instant() - before, s.days, 1e-9);
        EXPECT_FALSE(follow->isChecked());
    }
    // The clock no longer moves it; "Ahora" is the present; following again takes the clock's.
    const double own = view->instant();
    clock.set_instant(EVENING_JD + 3.0);
    EXPECT_DOUBLE_EQ(view->instant(), own);
    QTest::mouseClick(require<QPushButton>(*form, "btn_now"), Qt::LeftButton);
    // "Ahora" uses the pinned present (EVENING_JD), not the clock's EVENING_JD + 3.
    EXPECT_NEAR(view->instant(), EVENING_JD, 1e-9);
    follow->setChecked(true);
    // Checking follow again takes the clock's current instant immediately.
    EXPECT_DOUBLE_EQ(view->instant(), EVENING_JD + 3.0);
}

// pick() returns an empty map for objects below the horizon, or hidden by the horizon profile,
// unless dim_below is set.
TEST_F(LocalSkyFormTest, UnderTheHorizonOrAProfileNothingIsPickedUnlessDimmed) {
    auto form = open();
    LocalSkyView* view = form->sky_view();
    // Canopus never rises at Madrid: look at it.
    const astro::Horizontal canopus =
        planner::horizontal_of_vector(view->star_horizon(star_index(*view, "Canopus")));
    ASSERT_LT(canopus.alt_deg, -5.0);
    // Arguments are altitude, azimuth and field in degrees; the target then sits at the view's
    // centre.
    view->look_at(canopus.alt_deg, canopus.az_deg, 60);
    const QPoint centre(500, 400);
    EXPECT_TRUE(view->pick(centre).isEmpty());
    require<QCheckBox>(*form, "chk_dim_below")->setChecked(true);
    EXPECT_TRUE(view->pick(centre).value("name").toString().startsWith("Canopus"));
    // Turned back off so the profile checks below depend on the profile alone.
    require<QCheckBox>(*form, "chk_dim_below")->setChecked(false);

    // Betelgeuse, low in the east, behind a hill that raises the east to 30°.
    const astro::Horizontal betelgeuse =
        planner::horizontal_of_vector(view->star_horizon(star_index(*view, "Betelgeuse")));
    ASSERT_GT(betelgeuse.alt_deg, 0.0);
    ASSERT_LT(betelgeuse.alt_deg, 30.0);
    view->look_at(betelgeuse.alt_deg, betelgeuse.az_deg, 40);
    EXPECT_FALSE(view->pick(centre).isEmpty());
    // Points read as azimuth then altitude, so the ground stands at 30° from azimuth 45° to 135°.
    // That covers Betelgeuse, which is under 30° here, and an empty profile removes the hill
    // again.
    view->set_horizon_profile(planner::HorizonProfile({{0, 0}, {45, 30}, {135, 30}, {180, 0}}));
    EXPECT_TRUE(view->pick(centre).isEmpty());
    view->set_horizon_profile({});
    EXPECT_FALSE(view->pick(centre).isEmpty());

    // The same hill stored with the place: the window draws it when the place is chosen.
    const planner::PlacesStore places(db.db_path());
    for (const planner::ObserverSite& site : places.located()) {
        if (site.name == "Madrid") {
            places.store_horizon(site.id,
                                 planner::HorizonProfile({{0, 0}, {45, 30}, {135, 30}, {180, 0}}));
        }
    }
    auto with_hill = open();
    LocalSkyView* hill_view = with_hill->sky_view();
    hill_view->look_at(betelgeuse.alt_deg, betelgeuse.az_deg, 40);
    EXPECT_TRUE(hill_view->pick(centre).isEmpty());
}

TEST_F(LocalSkyFormTest, TheMoonIsLitOnTheSideTowardTheSun) {
    auto form = open();
    LocalSkyView* view = form->sky_view();
    // Grid, figures, names, Milky Way and deep-sky objects are switched off, so pixels around the
    // Moon come only from the sky background and the Moon's disc.
    LocalSkyView::Options bare;
    bare.grid = bare.figures = bare.constellation_names = bare.star_names = false;
    bare.milky_way = bare.deep_sky = false;
    bare.dim_below = true;
    view->set_options(bare);
    const planner::Sky sky(db.db_path(), model);
    // A crescent, the first quarter, a gibbous Moon and one nearly full (the quarter falls on
    // the 17th, the full Moon on the 24th), each at an hour when it is well up.
    for (const double days : {-5.0, -3.0, 0.0, 3.0, 6.0}) {
        SCOPED_TRACE(days);
        astro::Vec3 m;
        astro::Vec3 s;
        // Steps through the day hour by hour until the Moon's z component exceeds 0.2. If no hour
        // qualifies, the assertion after the loop fails.
        for (int hour = 0; hour < 24; ++hour) {
            view->set_instant(EVENING_JD + days + hour / 24.0);
            const planner::HorizonTurn& turn = view->turn();
            m = planner::body_horizon(sky.ephemeris(), events::moon_target(), turn, view->site());
            s = planner::body_horizon(sky.ephemeris(), events::sun_target(), turn, view->site());
            if (m.z > 0.2) {
                break;
            }
        }
        ASSERT_GT(m.z, 0.2);
        const astro::Horizontal at = planner::horizontal_of_vector(m);
        // Two degrees across: the disc is large.
        view->look_at(at.alt_deg, at.az_deg, 2.0);
        const planner::StereoProjection proj = view->projection();
        const auto c = proj.to_screen(m);
        // A point a small step from the Moon toward the Sun. Its screen position gives the
        // on-screen direction of the Sun, normalised into ux and uy.
        const auto ahead = proj.to_screen(planner::toward(m, s, 1e-3));
        ASSERT_TRUE(c && ahead);
        const double ux = (ahead->x - c->x) / std::hypot(ahead->x - c->x, ahead->y - c->y);
        const double uy = (ahead->y - c->y) / std::hypot(ahead->x - c->x, ahead->y - c->y);
        // Radius in pixels for 0.26°, so samples at ±0.9 radii stay inside the disc at this 2°
        // field.
        const double r = proj.px_per_rad() * astro::deg2rad(0.26);
        QImage image(view->size(), QImage::Format_ARGB32);
        QPainter painter(&image);
        view->render_sky(painter);
        painter.end();
        // Samples grey at k radii along the Sun direction: 0.9 is the limb facing the Sun, 0 the
        // centre, −0.9 the opposite limb.
        auto brightness = [&](double k) {
            return qGray(image.pixel(static_cast<int>(c->x + k * r * ux),
                                     static_cast<int>(c->y + k * r * uy)));
        };
        const double f = view->moon_fraction();
        // The limb toward the Sun is always lit; the middle past the quarter only; the opposite
        // limb not before the full Moon.
        EXPECT_GT(brightness(0.9), 150) << "lit fraction " << f;
        // Between 0.4 and 0.6, near the quarter, the centre's brightness is not checked.
        if (f < 0.4) {
            EXPECT_LT(brightness(0.0), 100) << "lit fraction " << f;
        } else if (f > 0.6) {
            EXPECT_GT(brightness(0.0), 150) << "lit fraction " << f;
        }
        if (f < 0.9) {
            EXPECT_LT(brightness(-0.9), 100) << "lit fraction " << f;
        }
    }
}

TEST_F(LocalSkyFormTest, KeysTheWheelAndTheMouseMoveAndZoomTheView) {
    auto form = open();
    LocalSkyView* view = form->sky_view();
    view->look_at(30, 100, 60);
    struct Case {
        Qt::Key key;
        double d_alt, d_az, field_ratio; // signs of the change; field ratio after
    };
    // d_alt and d_az give only the expected sign of the change. The field ratio is exact: Plus
    // gives 60/1.2 = 50°, Minus gives 60×1.2 = 72°.
    const Case cases[] = {{Qt::Key_Up, 1, 0, 1},         {Qt::Key_Down, -1, 0, 1},
                          {Qt::Key_Left, 0, -1, 1},      {Qt::Key_Right, 0, 1, 1},
                          {Qt::Key_Plus, 0, 0, 1 / 1.2}, {Qt::Key_Minus, 0, 0, 1.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Resets before every key so each change is measured from the same 30°, 100°, 60° view.
        view->look_at(30, 100, 60);
        QTest::keyClick(view, c.key);
        EXPECT_EQ(view->centre_alt_deg() > 30, c.d_alt > 0);
        EXPECT_EQ(view->centre_alt_deg() < 30, c.d_alt < 0);
        EXPECT_EQ(view->centre_az_deg() > 100, c.d_az > 0);
        EXPECT_EQ(view->centre_az_deg() < 100, c.d_az < 0);
        EXPECT_NEAR(view->field_deg() / 60, c.field_ratio, 1e-9);
    }
    // Home looks straight up, azimuth 180°, at the whole-sky field.
    QTest::keyClick(view, Qt::Key_Home);
    EXPECT_EQ(view->centre_alt_deg(), 90.0);
    EXPECT_EQ(view->centre_az_deg(), 180.0);
    EXPECT_EQ(view->field_deg(), LocalSkyView::WHOLE_SKY_FIELD_DEG);
    // The wheel closes in down to a degree, never further.
    for (int k = 0; k < 60; ++k) {
        QWheelEvent ev(QPointF(500, 400), QPointF(500, 400), QPoint(), QPoint(0, 120), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &ev);
    }
    EXPECT_EQ(view->field_deg(), LocalSkyView::MIN_FIELD_DEG);
    // A drag downwards looks higher.
    view->look_at(20, 180, 60);
    // Press at y 300, move with the left button held to y 400, then release there. That is a
    // 100-pixel drag downwards, and the view must treat it as a drag, not a click.
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(500, 300));
    QMouseEvent move(QEvent::MouseMove, QPointF(500, 400), QPointF(500, 400), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(500, 400));
    EXPECT_GT(view->centre_alt_deg(), 20.0);
    EXPECT_TRUE(form->current_selected_info.isEmpty()) << "a drag selects nothing";
    // A double click centres the view where it fell.
    const astro::Horizontal there = view->projection().to_horizontal(700, 250);
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(700, 250));
    EXPECT_NEAR(view->centre_alt_deg(), there.alt_deg, 1e-9);
    EXPECT_NEAR(view->centre_az_deg(), there.az_deg, 1e-9);
}

TEST(LocalSkyColours, TheSkyDarkensThroughTheTwilights) {
    const double alts[] = {20.0, 3.0, 0.0, -3.0, -6.0, -9.0, -12.0, -15.0, -18.0, -40.0};
    // Starts at 768, above the largest possible sum of 765, so the first colour always passes.
    int previous = 256 * 3;
    for (const double alt : alts) {
        SCOPED_TRACE(alt);
        const QColor c = LocalSkyView::sky_colour(alt);
        const int sum = c.red() + c.green() + c.blue();
        // Above −18° each listed altitude must be strictly darker than the one before. From −18°
        // down, darker or equal is enough.
        if (alt > -18.0) {
            EXPECT_LT(sum, previous);
        } else {
            // Astronomical night: no more change.
            EXPECT_LE(sum, previous);
        }
        previous = sum;
    }
    // −18° and −60° give identical colours, so the sky stays the same below −18°.
    EXPECT_EQ(LocalSkyView::sky_colour(-18.0), LocalSkyView::sky_colour(-60.0));
}

TEST_F(LocalSkyFormTest, TheSelectionGoesToEstaNocheAndToTheLog) {
    // Overrides open_observation_form to record what would be opened, so the log form is never
    // shown.
    struct Recording : LocalSkyForm {
        using LocalSkyForm::LocalSkyForm;
        std::vector<ObservedObject> opened;
        void open_observation_form(const ObservedObject& o) override { opened.push_back(o); }
    };
    // Built directly rather than through open(), which can only make a plain LocalSkyForm.
    Recording form(model, &clock);
    require<QComboBox>(form, "cb_place")->setCurrentText("Madrid");
    LocalSkyView* view = form.sky_view();
    view->resize(1000, 800);
    // A deep-sky object of the catalogue goes to the log as one.
    LocalSkyCatalogue catalogue = LocalSkyCatalogue::read(db.db_path());
    store::DeepSkyObject m42;
    m42.designation = "NGC 1976";
    m42.messier = 42;
    m42.type = "en";
    m42.ra_hours = 5.588;
    m42.dec_deg = -5.39;
    m42.magnitude = 4.0;
    m42.name_es = "Nebulosa de Orión";
    catalogue.deep_sky.push_back(m42);
    view->set_catalogue(catalogue);

    QTest::mouseClick(require<QPushButton>(form, "btn_add_tonight"), Qt::LeftButton);
    // With no selection, "btn_add_tonight" gives one warning through the scripted prompts and adds
    // nothing.
    EXPECT_EQ(prompts.count("warning"), 1) << "nothing selected yet";

    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, where(*view, "Rigel"));
    QTest::mouseClick(require<QPushButton>(form, "btn_add_tonight"), Qt::LeftButton);
    // Reads the list back from the same database, so the entry must have been stored there under
    // the star's full name.
    const auto listed = observations::ObservingList(db.db_path()).entries();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "Rigel (β Ori)");

    const planner::StereoProjection proj = view->projection();
    // Places M 42 the way the view would: RA and Dec turned into a unit vector, rotated by the
    // view's current turn, then projected.
    const auto at = proj.to_screen(view->turn().of_star(astro::unit_vector_of(5.588, -5.39)));
    ASSERT_TRUE(at.has_value());
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                      QPoint(static_cast<int>(at->x), static_cast<int>(at->y)));
    // The selection shows the Messier number as "M 42" rather than the NGC designation.
    ASSERT_EQ(form.current_selected_info.value("name").toString(), "M 42");
    QTest::mouseClick(require<QPushButton>(form, "btn_add_observation"), Qt::LeftButton);
    ASSERT_EQ(form.opened.size(), 1u);
    EXPECT_EQ(form.opened[0].name, "M 42");
    EXPECT_EQ(form.opened[0].category, "Cielo Profundo (DSO)");
    // Right ascension goes to the log in degrees: 5.588 h × 15 = 83.82°.
    EXPECT_NEAR(form.opened[0].ra_deg, 5.588 * 15, 1e-9);
}

TEST_F(LocalSkyFormTest, EstaNocheOpensItAtItsPlaceAsTheDarkHoursBegin) {
    TonightForm tonight(QString::fromStdString(db.db_path()));
    require<QComboBox>(tonight, "cb_place")->setCurrentText("Madrid");
    // The Esta Noche window opens the local sky as its child, at its own place and at its
    // session's start.
    QTest::mouseClick(require<QPushButton>(tonight, "btn_local_sky"), Qt::LeftButton);
    auto* opened = tonight.findChild<LocalSkyForm*>();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->place()->name, "Madrid");
    EXPECT_DOUBLE_EQ(opened->instant(), tonight.session_start_jd());
    // Follow is disabled, so the opened view keeps the session's start instead of the clock's.
    EXPECT_FALSE(require<QCheckBox>(*opened, "chk_follow")->isEnabled());
    opened->close();
}

} // namespace
