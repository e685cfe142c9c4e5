// The sky chart: grid densities, star discs by magnitude and B-V, stick figures without
// wrap-around segments, labels, the moving bodies from the geocentric vectors, selection by a real
// mouse press, wheel zoom and the console messages on database errors.

#include "sky_map_fixture.hpp"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using namespace sky_test;

namespace {

// Stars at the boundaries of the magnitude and colour rules, spread over the chart.
const std::vector<StarSpec> BOUNDARY_STARS = {
    {32349, "Sirius (HR 2491)", 6.75, -16.71, -1.44, 0.0},
    {1001, "Faintest", 1.0, 10.0, 6.5, 0.3},
    {1002, "Too faint", 1.5, 10.0, 6.51, 0.3},
    {1003, "Blue", 2.0, 20.0, 3.0, -0.01},
    {1004, "White", 2.5, 20.0, 3.0, 0.0},
    {1005, "Yellowish", 3.0, 20.0, 3.0, 0.5},
    {1006, "Orange", 3.5, 20.0, 3.0, 1.0},
    {1007, "Red", 4.0, 20.0, 3.0, 1.5},
    {1008, "Just visible", 4.5, 30.0, 5.0, 0.2},
    {1009, "Just selectable", 5.0, 30.0, 4.99, 0.2},
    {1010, "No colour", 5.5, 30.0, 4.0, std::nullopt},
    {1011, "12345", 7.0, 40.0, 1.0, 0.2},
    {1012, "HIP 1012", 7.5, 40.0, 2.0, 0.2},
    {1013, "Near edge", 23.9, 50.0, 3.0, 0.2},
    {1014, "Past edge", 0.1, 50.0, 3.0, 0.2},
    {1015, "Bright (B)", 8.0, 40.0, 2.49, 0.2},
    {1016, "Not bright (C)", 8.5, 40.0, 2.5, 0.2},
};

QPointF chart_point(const SkyMapView& v, double ra_hours, double dec_deg) {
    return {ra_hours * v.scale_ra, dec_deg * v.scale_dec};
}

void wheel(SkyMapView& view, int delta) {
    const QPointF at(view.viewport()->width() / 2.0, view.viewport()->height() / 2.0);
    QWheelEvent ev(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &ev);
}

void rebuild(SkyMapView& view) {
    view.clear_chart();
    view.update_sky();
}

} // namespace

TEST(SkyMapView, GridHasThreeDensitiesByZoom) {
    SkyDb db({}, {});
    sim::SolarSystem model(db.db_path());
    SkyMapView view(model);

    struct Case {
        double zoom;
        int ra_lines, dec_lines;
        QStringList some_labels;
    };
    const Case cases[] = {
        {1.0, 25, 19, {"0h", "1h", "23h", "24h", "-90°", "10°", "90°"}}, {5.0, 25, 19, {"24h"}},
        {5.01, 49, 37, {"0h", "1h30m", "23h30m", "24h", "-85°", "5°"}},  {15.0, 49, 37, {"1h30m"}},
        {15.01, 145, 181, {"0h", "23h50m", "24h", "-89°", "1°"}},
    };
    for (const Case& c : cases) {
        view.zoom_level = c.zoom;
        rebuild(view);
        const QStringList labels = texts(*view.scene());
        EXPECT_EQ(c.ra_lines + c.dec_lines, count_lines(*view.scene(), GRID_PEN)) << c.zoom;
        // One label per line except the equator's.
        EXPECT_EQ(c.ra_lines + c.dec_lines - 1, labels.size()) << c.zoom;
        EXPECT_FALSE(labels.contains("0°")) << c.zoom;
        for (const QString& l : c.some_labels) {
            EXPECT_TRUE(labels.contains(l)) << c.zoom << " " << l.toStdString();
        }
    }

    view.show_grid = false;
    rebuild(view);
    EXPECT_EQ(0, count_lines(*view.scene(), GRID_PEN));
    EXPECT_EQ(1, count_lines(*view.scene(), EQUATOR_PEN));
}

TEST(SkyMapView, StarDiscsFollowMagnitudeAndColourRules) {
    SkyDb db(BOUNDARY_STARS, {});
    sim::SolarSystem model(db.db_path());
    SkyMapView view(model);
    // The faint star beyond 6.5 is not even read.
    EXPECT_EQ(BOUNDARY_STARS.size() - 1, view.stars.size());

    struct Case {
        const char* name;
        double ra, dec;
        double size;
        QColor color;
        bool selectable;
    };
    const Case cases[] = {
        {"Sirius (HR 2491)", 6.75, -16.71, 3.576, QColor(255, 255, 255, 255), true},
        {"Faintest", 1.0, 10.0, 0.5, QColor(255, 255, 255, 60), false},
        {"Blue", 2.0, 20.0, 1.8, QColor(200, 220, 255, 165), true},
        {"White", 2.5, 20.0, 1.8, QColor(255, 255, 255, 165), true},
        {"Yellowish", 3.0, 20.0, 1.8, QColor(255, 255, 200, 165), true},
        {"Orange", 3.5, 20.0, 1.8, QColor(255, 200, 150, 165), true},
        {"Red", 4.0, 20.0, 1.8, QColor(255, 150, 150, 165), true},
        {"Just visible", 4.5, 30.0, 1.0, QColor(255, 255, 255, 105), false},
        {"Just selectable", 5.0, 30.0, 1.004, QColor(255, 255, 255, 105), true},
        {"No colour", 5.5, 30.0, 1.4, QColor(255, 255, 255, 135), true},
    };
    for (const Case& c : cases) {
        auto* disc = disc_at(*view.scene(), chart_point(view, c.ra, c.dec));
        ASSERT_NE(nullptr, disc) << c.name;
        EXPECT_NEAR(c.size, disc->rect().width(), 1e-9) << c.name;
        EXPECT_NEAR(c.size, disc->rect().height(), 1e-9) << c.name;
        EXPECT_EQ(c.color, disc->brush().color()) << c.name;
        EXPECT_EQ(Qt::NoPen, disc->pen().style()) << c.name;
        const QVariantMap info = disc->data(Qt::UserRole).toMap();
        EXPECT_EQ(c.selectable, !info.isEmpty()) << c.name;
        if (c.selectable) {
            EXPECT_EQ(c.name, info.value("name").toString().toStdString());
            EXPECT_EQ("Estrella", info.value("type").toString());
            EXPECT_DOUBLE_EQ(c.ra, info.value("ra").toDouble());
            EXPECT_DOUBLE_EQ(c.dec, info.value("dec").toDouble());
        }
    }
    EXPECT_EQ(nullptr, disc_at(*view.scene(), chart_point(view, 1.5, 10.0))) << "Too faint";
    // A star without B-V shows no invented index.
    const QVariantMap no_colour =
        disc_at(*view.scene(), chart_point(view, 5.5, 30.0))->data(Qt::UserRole).toMap();
    EXPECT_FALSE(no_colour.contains("bv"));
    const QVariantMap sirius =
        disc_at(*view.scene(), chart_point(view, 6.75, -16.71))->data(Qt::UserRole).toMap();
    EXPECT_DOUBLE_EQ(-1.44, sirius.value("mag").toDouble());
    EXPECT_DOUBLE_EQ(0.0, sirius.value("bv").toDouble());
}

TEST(SkyMapView, NamesLabelOnlyBrightStarsWithReadableNames) {
    SkyDb db(BOUNDARY_STARS, {});
    sim::SolarSystem model(db.db_path());
    sky_test::place_bodies(model, {}, {}, {});
    SkyMapView view(model);
    view.show_grid = false;

    view.show_names = true;
    rebuild(view);
    QStringList labels = texts(*view.scene());
    labels.removeAll("Luna");
    labels.removeAll("Sol");
    labels.sort();
    // Digits-only and "HIP" names are not drawn; only stars brighter than 2.5.
    EXPECT_EQ((QStringList{"Bright", "Sirius"}), labels);
    // The label sits at the disc's lower right corner, in pixels at any zoom.
    for (auto* t : items_of<QGraphicsSimpleTextItem>(*view.scene())) {
        if (t->text() == "Sirius") {
            EXPECT_NEAR(6.75 * -50 + 3.576, t->pos().x(), 1e-9);
            EXPECT_NEAR(-16.71 * -10 + 3.576, t->pos().y(), 1e-9);
            EXPECT_TRUE(t->flags() & QGraphicsItem::ItemIgnoresTransformations);
        }
    }

    // Zoomed out to 0.8 or less, star labels are not drawn at all.
    view.zoom_level = 0.8;
    rebuild(view);
    EXPECT_FALSE(texts(*view.scene()).contains("Sirius"));

    view.zoom_level = 1.0;
    view.show_names = false;
    rebuild(view);
    EXPECT_TRUE(texts(*view.scene()).isEmpty());
}

TEST(SkyMapView, StickFiguresSkipWrapAroundFaintAndMissingStars) {
    const std::vector<StarSpec> stars = {
        {1, "A", 5.0, 0.0, 2.0, 0.1},   {2, "B", 6.0, 10.0, 2.0, 0.1},
        {3, "C", 23.9, 20.0, 2.0, 0.1}, {4, "D", 0.1, 22.0, 2.0, 0.1},
        {5, "E", 7.0, 10.0, 7.0, 0.1},  {6, "F", 11.0, 30.0, 2.0, 0.1},
        {7, "G", 23.0, 30.0, 2.0, 0.1},
    };
    const std::vector<LineSpec> lines = {
        {"Aaa", 1, 2},  // drawn
        {"Bbb", 3, 4},  // 23.9 h to 0.1 h: crosses the edge
        {"Aaa", 2, 5},  // fainter than 6.5
        {"Aaa", 2, 99}, // star not in the table
        {"Ccc", 6, 2},  // 5 h apart: drawn
        {"Ccc", 6, 7},  // exactly 12 h apart: not drawn
        {"Ddd", 1, 1},  // a star to itself: a point
        {"Ddd", 1, 2},  // drawn
    };
    SkyDb db(stars, lines);
    sim::SolarSystem model(db.db_path());
    SkyMapView view(model);

    const auto figure_lines = [&] {
        std::vector<QLineF> out;
        for (auto* l : items_of<QGraphicsLineItem>(*view.scene())) {
            if (l->pen().color() == FIGURE_PEN) {
                EXPECT_DOUBLE_EQ(2.0, l->pen().widthF());
                out.push_back(l->line());
            }
        }
        return out;
    };
    const auto drawn = figure_lines();
    ASSERT_EQ(4u, drawn.size());
    EXPECT_EQ(QLineF(-250, 0, -300, -100), drawn[0]);
    EXPECT_EQ(QLineF(-550, -300, -300, -100), drawn[1]);
    EXPECT_EQ(QLineF(-250, 0, -250, 0), drawn[2]);
    EXPECT_EQ(QLineF(-250, 0, -300, -100), drawn[3]);
    for (const QLineF& l : drawn) {
        EXPECT_LT(std::abs(l.dx()), 600.0);
    }

    // Constellation labels at the mean of every line end's star, names on.
    view.show_names = true;
    rebuild(view);
    QMap<QString, QPointF> label_pos;
    for (auto* t : items_of<QGraphicsSimpleTextItem>(*view.scene())) {
        label_pos[t->text()] = t->pos();
    }
    ASSERT_TRUE(label_pos.contains("Bbb"));
    // Averaged without regard to the wrap: (23.9 + 0.1) / 2 = 12 h.
    EXPECT_NEAR(12.0 * -50, label_pos["Bbb"].x(), 1e-9);
    EXPECT_NEAR(21.0 * -10, label_pos["Bbb"].y(), 1e-9);
    // Ccc: stars 6, 2, 6, 7 -> ra (11 + 6 + 11 + 23) / 4.
    EXPECT_NEAR((11.0 + 6 + 11 + 23) / 4 * -50, label_pos["Ccc"].x(), 1e-9);
    // Ddd: the line from star 1 to itself counts star 1 once, then 1 and 2.
    EXPECT_NEAR((5.0 + 5 + 6) / 3 * -50, label_pos["Ddd"].x(), 1e-9);

    view.show_constellations = false;
    rebuild(view);
    EXPECT_TRUE(figure_lines().empty());
    EXPECT_FALSE(texts(*view.scene()).contains("Aaa"));
}

TEST(SkyMapView, BodiesMoonAndSunArePlacedFromGeocentricVectors) {
    SkyDb db({}, {});
    sim::SolarSystem model(db.db_path());
    const astro::Vec3 earth{0.3, -0.9, 0.0001};
    // Mars straight along +y from the Earth: ecliptic longitude 90 deg gives 6 h and a
    // declination equal to the obliquity of J2000.0, 23.4392911 deg.
    // The Moon in the direction of the vernal equinox: 0 h, 0 deg.
    place_bodies(model,
                 {{"Tierra", earth, 0, 0, 1},
                  {"Marte", {0.3, 0.6, 0.0001}, 1.0, 0.4, 0.2},
                  {"Coincidente", earth, 0.5, 0.5, 0.5}},
                 {0.3 + 0.0025, -0.9, 0.0001}, {0.0, 0.0, 0.0});
    SkyMapView view(model);
    view.update_sky();

    const double obliquity = 23.4392911;
    auto* mars = disc_at(*view.scene(), QPointF(6.0 * -50, obliquity * -10));
    ASSERT_NE(nullptr, mars);
    EXPECT_EQ(QRectF(6.0 * -50 - 4, obliquity * -10 - 4, 8, 8).size(), mars->rect().size());
    EXPECT_EQ(QColor(255, 102, 51), mars->brush().color());
    EXPECT_EQ(QColor(255, 102, 51), mars->pen().color());
    const QVariantMap info = mars->data(Qt::UserRole).toMap();
    EXPECT_EQ("Marte", info.value("name").toString());
    EXPECT_EQ("Objeto Sistema Solar", info.value("type").toString());
    EXPECT_EQ("N/A", info.value("mag").toString());
    EXPECT_NEAR(6.0, info.value("ra").toDouble(), 1e-9);
    EXPECT_NEAR(obliquity, info.value("dec").toDouble(), 1e-6);
    EXPECT_FALSE(info.contains("bv"));

    // A body at the Earth's own position (zero vector) sits at 0 h, 0 deg.
    QGraphicsEllipseItem* coincident = nullptr;
    QGraphicsEllipseItem* moon = nullptr;
    for (QGraphicsItem* item : view.dynamic_items) {
        auto* e = qgraphicsitem_cast<QGraphicsEllipseItem*>(item);
        if (e && e->data(Qt::UserRole).toMap().value("name") == "Coincidente") {
            coincident = e;
        } else if (e && e->rect().width() == 10) {
            moon = e;
        }
    }
    ASSERT_NE(nullptr, coincident);
    EXPECT_EQ(QPointF(0, 0), coincident->rect().center());
    EXPECT_EQ(0.0, coincident->data(Qt::UserRole).toMap().value("ra").toDouble());
    EXPECT_EQ(0.0, coincident->data(Qt::UserRole).toMap().value("dec").toDouble());

    ASSERT_NE(nullptr, moon);
    EXPECT_NEAR(0.0, moon->rect().center().x(), 1e-9);
    EXPECT_NEAR(0.0, moon->rect().center().y(), 1e-9);
    EXPECT_EQ(QColor(200, 200, 200), moon->brush().color());
    EXPECT_FALSE(moon->data(Qt::UserRole).isValid());

    // The Sun, seen from the Earth at (0.3, -0.9): the geocentric vector (-0.3, 0.9, -0.0001).
    const auto sun_eq = astro::cartesian_to_equatorial(-0.3, 0.9, -0.0001);
    auto* sun = disc_at(*view.scene(), QPointF(sun_eq.ra_hours * -50, sun_eq.dec_deg * -10));
    ASSERT_NE(nullptr, sun);
    EXPECT_EQ(16.0, sun->rect().width());
    EXPECT_EQ(QColor(255, 255, 0), sun->brush().color());
    EXPECT_EQ(Qt::NoPen, sun->pen().style());
    EXPECT_FALSE(sun->data(Qt::UserRole).isValid());

    // Earth itself is not drawn: Mars, the coincident body, the Moon and the Sun.
    EXPECT_EQ(4u, view.dynamic_items.size());

    // Each refresh replaces the moving objects and keeps the background.
    const auto background = view.scene()->items().size() - view.dynamic_items.size();
    model.positions[1] = {0.3 - 1.0, -0.9, 0.0001}; // now opposite the equinox: 12 h
    view.update_sky();
    EXPECT_EQ(4u, view.dynamic_items.size());
    EXPECT_EQ(background + 4, static_cast<std::size_t>(view.scene()->items().size()));
    EXPECT_EQ(nullptr, disc_at(*view.scene(), QPointF(6.0 * -50, obliquity * -10)));
    EXPECT_NE(nullptr, disc_at(*view.scene(), QPointF(12.0 * -50, 0)));

    view.show_names = true;
    view.update_sky();
    const QStringList labels = texts(*view.scene());
    for (const char* name : {"Marte", "Coincidente", "Luna", "Sol"}) {
        EXPECT_TRUE(labels.contains(name)) << name;
    }
    EXPECT_FALSE(labels.contains("Tierra"));
    EXPECT_EQ(8u, view.dynamic_items.size());

    // A new colour or a new list of bodies (the model reloaded) shows at the next refresh.
    model.bodies[1].color_r = 0.0;
    view.update_sky();
    auto* recoloured = disc_at(*view.scene(), QPointF(12.0 * -50, 0));
    ASSERT_NE(nullptr, recoloured);
    EXPECT_EQ(QColor(0, 102, 51), recoloured->brush().color());
    place_bodies(model, {{"Tierra", earth}, {"Venus", {0.3, 0.6, 0.0001}}},
                 {0.3 + 0.0025, -0.9, 0.0001}, {0.0, 0.0, 0.0});
    view.update_sky();
    EXPECT_EQ(6u, view.dynamic_items.size());
    EXPECT_EQ(background + 6, static_cast<std::size_t>(view.scene()->items().size()));
    const QStringList renamed = texts(*view.scene());
    EXPECT_TRUE(renamed.contains("Venus"));
    EXPECT_FALSE(renamed.contains("Marte"));
    EXPECT_FALSE(renamed.contains("Coincidente"));
    auto* venus = disc_at(*view.scene(), QPointF(6.0 * -50, obliquity * -10));
    ASSERT_NE(nullptr, venus);
    EXPECT_EQ("Venus", venus->data(Qt::UserRole).toMap().value("name").toString());
    EXPECT_EQ(nullptr, disc_at(*view.scene(), QPointF(12.0 * -50, 0)));
    // Names off again without a rebuild of the background: the labels go.
    view.show_names = false;
    view.update_sky();
    EXPECT_EQ(3u, view.dynamic_items.size());
    EXPECT_FALSE(texts(*view.scene()).contains("Venus"));
}

TEST(SkyMapView, MousePressSelectsStarsAndBodiesButNotSunOrMoon) {
    SkyDb db(
        {{32349, "Sirius (HR 2491)", 6.75, -16.71, -1.44, 0.0}, {1, "Dim", 3.0, 10.0, 5.2, 0.1}},
        {});
    sim::SolarSystem model(db.db_path());
    place_bodies(model, {{"Tierra", {1, 0, 0}}, {"Marte", {1, 1, 0}, 1, 0, 0}}, {1, 0, 0.0},
                 {-1, 0, 0});
    SkyMapView view(model);
    view.update_sky();
    view.resize(800, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSignalSpy spy(&view, &SkyMapView::object_selected);

    const auto click = [&](QPointF scene_point) {
        view.centerOn(scene_point);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                          view.mapFromScene(scene_point));
    };
    click(QPointF(6.75 * -50, -16.71 * -10));
    ASSERT_EQ(1, spy.count());
    EXPECT_EQ("Sirius (HR 2491)", spy.at(0).at(0).toMap().value("name").toString());

    const auto mars = astro::cartesian_to_equatorial(0, 1, 0);
    click(QPointF(mars.ra_hours * -50 + 2, mars.dec_deg * -10 - 2)); // inside the circle
    ASSERT_EQ(2, spy.count());
    EXPECT_EQ("Marte", spy.at(1).at(0).toMap().value("name").toString());

    click(QPointF(0, 0));            // the Moon, at the Earth's position: 0 h, 0 deg
    click(QPointF(12.0 * -50, 0));   // the Sun, opposite the equinox
    click(QPointF(3.0 * -50, -100)); // a star fainter than 5
    click(QPointF(-725, -505));      // empty sky
    EXPECT_EQ(2, spy.count());
    view.close();
}

TEST(SkyMapView, WheelZoomsBy115PerStepWithoutLimit) {
    SkyDb db({}, {});
    sim::SolarSystem model(db.db_path());
    SkyMapView view(model);
    view.resize(600, 400);

    for (int i = 0; i < 6; ++i) {
        wheel(view, 120);
    }
    EXPECT_NEAR(2.3131, view.zoom_level, 1e-4);
    EXPECT_NEAR(view.zoom_level, view.transform().m11(), 1e-12);
    EXPECT_NEAR(view.zoom_level, view.transform().m22(), 1e-12);
    for (int i = 0; i < 6; ++i) {
        wheel(view, -120);
    }
    EXPECT_NEAR(1.0, view.zoom_level, 1e-12);
    wheel(view, 0); // no delta zooms out
    EXPECT_NEAR(1.0 / 1.15, view.zoom_level, 1e-12);
    for (int i = 0; i < 60; ++i) {
        wheel(view, -120);
    }
    EXPECT_NEAR(std::pow(1.15, -61), view.zoom_level, 1e-15);
}

TEST(SkyMapView, DatabaseErrorsArePrintedAndTheRestIsDrawn) {
    testing_support::TempAppRoot root;
    std::filesystem::create_directories(root.path() / "data");
    { std::ofstream empty(root.db_path()); } // a file without tables
    sim::SolarSystem model(root.db_path());
    place_bodies(model, {{"Tierra", {1, 0, 0}}, {"Marte", {1, 1, 0}}}, {1, 0, 0}, {0, 0, 0});

    testing::internal::CaptureStdout();
    SkyMapView view(model);
    view.show_names = true;
    rebuild(view);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("Failed to load stars: no such table: stars")) << out;
    // The lines are read once for the life of the view.
    EXPECT_EQ(1u, [&] {
        std::size_t n = 0;
        for (auto p = out.find("Error loading constellation lines: "); p != std::string::npos;
             p = out.find("Error loading constellation lines: ", p + 1)) {
            ++n;
        }
        return n;
    }()) << out;
    EXPECT_NE(std::string::npos, out.find("Error loading constellation labels: ")) << out;
    EXPECT_TRUE(view.stars.empty());
    // Grid and moving objects are drawn regardless.
    EXPECT_EQ(44, count_lines(*view.scene(), GRID_PEN));
    EXPECT_EQ(6u, view.dynamic_items.size()); // Marte, Luna and Sol with their labels
}

// One Moon: with the seed rows the body "Luna" stands at the model's Moon and is the only Moon
// drawn and named, on every refresh.
TEST(SkyMapView, TheSeededModelShowsOneMoonNamedLuna) {
    SkyDb db({}, {});
    sim::SolarSystem model(db.db_path());
    SkyMapView view(model);
    view.show_names = true;
    for (double jd : {2461265.0, 2461265.5}) {
        model.update_positions(jd);
        view.update_sky();
        EXPECT_EQ(texts(*view.scene()).count("Luna"), 1) << jd;
        const astro::Vec3 e = model.earth();
        const auto eq = astro::cartesian_to_equatorial(
            model.moon_pos.x - e.x, model.moon_pos.y - e.y, model.moon_pos.z - e.z);
        int moons = 0;
        for (auto* disc : items_of<QGraphicsEllipseItem>(*view.scene())) {
            if (disc->data(Qt::UserRole).toMap().value("name") == "Luna") {
                ++moons;
                EXPECT_NEAR(disc->rect().center().x(), eq.ra_hours * -50, 1e-9);
                EXPECT_NEAR(disc->rect().center().y(), eq.dec_deg * -10, 1e-9);
            }
        }
        EXPECT_EQ(moons, 1) << jd;
    }
}
