// The sky chart: grid densities, star discs by magnitude and B-V, stick figures without
// wrap-around segments, labels, the moving bodies from the geocentric vectors, selection by a real
// mouse press, wheel zoom and the console messages on database errors.

#include "sky_map_fixture.hpp"
#include "store/model_store.hpp"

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
    sim::SolarSystem model = store::load_model(db.db_path());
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
        QStringList labels;
        for (auto* t : items_of<QGraphicsSimpleTextItem>(*view.scene())) {
            if (t->brush().color() == GRID_TEXT) {
                labels << t->text();
            }
        }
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
    sim::SolarSystem model = store::load_model(db.db_path());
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
    sim::SolarSystem model = store::load_model(db.db_path());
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
    // The label is anchored at the star and offset past its disc in pixels, so that it stays
    // beside the star at any zoom.
    for (auto* t : items_of<QGraphicsSimpleTextItem>(*view.scene())) {
        if (t->text() == "Sirius") {
            EXPECT_NEAR(6.75 * RA_SCALE, t->pos().x(), 1e-9);
            EXPECT_NEAR(-16.71 * DEC_SCALE, t->pos().y(), 1e-9);
            EXPECT_NEAR(3.576 / 2 + 1, t->transform().dx(), 1e-9);
            EXPECT_NEAR(3.576 / 2 + 1, t->transform().dy(), 1e-9);
            EXPECT_TRUE(t->flags() & QGraphicsItem::ItemIgnoresTransformations);
        }
    }

    // Built at a zoom of 4, the label clears the disc as the view then draws it.
    view.zoom_level = 4.0;
    rebuild(view);
    for (auto* t : items_of<QGraphicsSimpleTextItem>(*view.scene())) {
        if (t->text() == "Sirius") {
            EXPECT_NEAR(3.576 / 2 * 4 + 1, t->transform().dx(), 1e-9);
        }
    }

    // Zoomed out to 0.8 or less, star labels are not drawn at all.
    view.zoom_level = 0.8;
    rebuild(view);
    EXPECT_FALSE(texts(*view.scene()).contains("Sirius"));

    // Without names only the Moon and the Sun are named.
    view.zoom_level = 1.0;
    view.show_names = false;
    rebuild(view);
    labels = texts(*view.scene());
    labels.sort();
    EXPECT_EQ((QStringList{"Luna", "Sol"}), labels);
}

TEST(SkyMapView, StickFiguresSkipWrapAroundFaintAndMissingStars) {
    const std::vector<StarSpec> stars = {
        {1, "A", 5.0, 0.0, 2.0, 0.1},   {2, "B", 6.0, 10.0, 2.0, 0.1},
        {3, "C", 23.9, 20.0, 2.0, 0.1}, {4, "D", 0.3, 22.0, 2.0, 0.1},
        {5, "E", 7.0, 10.0, 7.0, 0.1},  {6, "F", 11.0, 30.0, 2.0, 0.1},
        {7, "G", 23.0, 30.0, 2.0, 0.1},
    };
    const std::vector<LineSpec> lines = {
        {"Aaa", 1, 2},  // drawn
        {"Bbb", 3, 4},  // 23.9 h to 0.3 h: crosses the edge
        {"Aaa", 2, 5},  // fainter than 6.5
        {"Aaa", 2, 99}, // star not in the table
        {"Ccc", 6, 2},  // 5 h apart: drawn
        {"Ccc", 6, 7},  // exactly 12 h apart: not drawn
        {"Ddd", 1, 1},  // a star to itself: a point
        {"Ddd", 1, 2},  // drawn
    };
    SkyDb db(stars, lines);
    sim::SolarSystem model = store::load_model(db.db_path());
    SkyMapView view(model);

    const auto figure_lines = [&] {
        std::vector<QLineF> out;
        for (auto* l : items_of<QGraphicsLineItem>(*view.scene())) {
            if (l->pen().color() == FIGURE_PEN) {
                // One pixel wide at any zoom.
                EXPECT_TRUE(l->pen().isCosmetic());
                EXPECT_EQ(0.0, l->pen().widthF());
                out.push_back(l->line());
            }
        }
        return out;
    };
    const auto drawn = figure_lines();
    ASSERT_EQ(4u, drawn.size());
    EXPECT_EQ(QLineF(-250, 0, -300, 10 * DEC_SCALE), drawn[0]);
    EXPECT_EQ(QLineF(-550, 30 * DEC_SCALE, -300, 10 * DEC_SCALE), drawn[1]);
    EXPECT_EQ(QLineF(-250, 0, -250, 0), drawn[2]);
    EXPECT_EQ(QLineF(-250, 0, -300, 10 * DEC_SCALE), drawn[3]);
    for (const QLineF& l : drawn) {
        EXPECT_LT(std::abs(l.dx()), 600.0);
    }

    // Constellation labels at the mean of every line end's star, names on: the right ascensions
    // as directions on the circle, the declinations plainly.
    view.show_names = true;
    rebuild(view);
    QMap<QString, QPointF> label_pos;
    for (auto* t : items_of<QGraphicsSimpleTextItem>(*view.scene())) {
        label_pos[t->text()] = t->pos();
    }
    ASSERT_TRUE(label_pos.contains("Bbb"));
    // Across the 0 h edge: 23.9 h and 0.3 h meet at 0.1 h, not at 12.1 h on the far side.
    EXPECT_NEAR(0.1 * RA_SCALE, label_pos["Bbb"].x(), 1e-9);
    EXPECT_NEAR(21.0 * DEC_SCALE, label_pos["Bbb"].y(), 1e-9);
    // Ccc: stars 6, 2, 6, 7 at 11, 6, 11 and 23 h (165°, 90°, 165°, 345°): the sines sum to
    // 1 + sin 15°, the cosines to -cos 15°, a direction of 127.5°: 8.5 h (the plain mean is
    // 12.75 h).
    EXPECT_NEAR(8.5 * RA_SCALE, label_pos["Ccc"].x(), 1e-9);
    EXPECT_NEAR((30.0 + 10 + 30 + 30) / 4 * DEC_SCALE, label_pos["Ccc"].y(), 1e-9);
    // Ddd: the line from star 1 to itself counts star 1 once, then 1 and 2: 5, 5 and 6 h, a
    // direction of atan2(2 sin 75° + 1, 2 cos 75°) = 79.988°.
    EXPECT_NEAR(79.988 / 15 * RA_SCALE, label_pos["Ddd"].x(), 0.001 / 15 * 50);

    view.show_constellations = false;
    rebuild(view);
    EXPECT_TRUE(figure_lines().empty());
    EXPECT_FALSE(texts(*view.scene()).contains("Aaa"));
}

TEST(SkyMapView, BodiesMoonAndSunArePlacedFromGeocentricVectors) {
    SkyDb db({}, {});
    sim::SolarSystem model = store::load_model(db.db_path());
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
    auto* mars = disc_at(*view.scene(), QPointF(6.0 * RA_SCALE, obliquity * DEC_SCALE));
    ASSERT_NE(nullptr, mars);
    // Eight pixels across at any zoom.
    EXPECT_EQ(QSizeF(8, 8), mars->rect().size());
    EXPECT_TRUE(mars->flags() & QGraphicsItem::ItemIgnoresTransformations);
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
    EXPECT_EQ(QPointF(0, 0), centre_of(*coincident));
    EXPECT_EQ(0.0, coincident->data(Qt::UserRole).toMap().value("ra").toDouble());
    EXPECT_EQ(0.0, coincident->data(Qt::UserRole).toMap().value("dec").toDouble());

    ASSERT_NE(nullptr, moon);
    EXPECT_NEAR(0.0, centre_of(*moon).x(), 1e-9);
    EXPECT_NEAR(0.0, centre_of(*moon).y(), 1e-9);
    EXPECT_EQ(QColor(200, 200, 200), moon->brush().color());
    EXPECT_EQ("Luna", moon->data(Qt::UserRole).toMap().value("name").toString());

    // The Sun, seen from the Earth at (0.3, -0.9): the geocentric vector (-0.3, 0.9, -0.0001).
    const auto sun_eq = astro::cartesian_to_equatorial(-0.3, 0.9, -0.0001);
    auto* sun =
        disc_at(*view.scene(), QPointF(sun_eq.ra_hours * RA_SCALE, sun_eq.dec_deg * DEC_SCALE));
    ASSERT_NE(nullptr, sun);
    EXPECT_EQ(16.0, sun->rect().width());
    EXPECT_EQ(QColor(255, 255, 0), sun->brush().color());
    EXPECT_EQ(Qt::NoPen, sun->pen().style());
    const QVariantMap sun_info = sun->data(Qt::UserRole).toMap();
    EXPECT_EQ("Sol", sun_info.value("name").toString());
    EXPECT_NEAR(sun_eq.ra_hours, sun_info.value("ra").toDouble(), 1e-12);

    // Earth itself is not drawn: Mars, the coincident body, the Moon and the Sun, each named
    // whatever the names option says.
    EXPECT_EQ(8u, view.dynamic_items.size());
    const QStringList labels = texts(*view.scene());
    for (const char* name : {"Marte", "Coincidente", "Luna", "Sol"}) {
        EXPECT_TRUE(labels.contains(name)) << name;
    }
    EXPECT_FALSE(labels.contains("Tierra"));

    // Each refresh moves the moving objects and keeps the background.
    const auto background = view.scene()->items().size() - view.dynamic_items.size();
    model.set_position(1, {0.3 - 1.0, -0.9, 0.0001}); // now opposite the equinox: 12 h
    view.update_sky();
    EXPECT_EQ(8u, view.dynamic_items.size());
    EXPECT_EQ(background + 8, static_cast<std::size_t>(view.scene()->items().size()));
    EXPECT_EQ(nullptr, disc_at(*view.scene(), QPointF(6.0 * RA_SCALE, obliquity * DEC_SCALE)));
    EXPECT_NE(nullptr, disc_at(*view.scene(), QPointF(12.0 * RA_SCALE, 0)));
    // Labels follow their bodies.
    for (auto* t : items_of<QGraphicsSimpleTextItem>(*view.scene())) {
        if (t->text() == "Marte") {
            EXPECT_EQ(QPointF(12.0 * RA_SCALE, 0), t->pos());
        }
    }

    // A new colour or a new list of bodies (the model reloaded) shows at the next refresh.
    {
        sim::Body body = model.bodies()[1];
        body.color_r = 0.0;
        model.set_body(1, body);
    }
    view.update_sky();
    auto* recoloured = disc_at(*view.scene(), QPointF(12.0 * RA_SCALE, 0));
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
    auto* venus = disc_at(*view.scene(), QPointF(6.0 * RA_SCALE, obliquity * DEC_SCALE));
    ASSERT_NE(nullptr, venus);
    EXPECT_EQ("Venus", venus->data(Qt::UserRole).toMap().value("name").toString());
    EXPECT_EQ(nullptr, disc_at(*view.scene(), QPointF(12.0 * RA_SCALE, 0)));
}

// Satellites are not drawn; the catalogue's small bodies are small dim dots, named only with the
// names option and hidden without the small-bodies option.
TEST(SkyMapView, SatellitesHiddenAndSmallBodiesAsDimDots) {
    SkyDb db({}, {});
    sim::SolarSystem model = store::load_model(db.db_path());
    const astro::Vec3 earth{1, 0, 0};
    place_bodies(model,
                 {{"Tierra", earth},
                  {"Marte", {1, 1, 0}, 1, 0, 0},
                  {"Deimos", {1, 1.0001, 0}, 0.8, 0.8, 0.8},
                  {"Ceres", {1, -1, 0}, 0.9, 0.9, 0.9}},
                 {1.0025, 0, 0}, {0, 0, 0});
    model.set_parent(2, 1); // Deimos about Mars
    {
        sim::OrbitalEl el = model.elements()[3];
        el.is_jpl = true;
        model.set_elements(3, el);
    }
    SkyMapView view(model);
    view.update_sky();

    // Mars, the Moon and the Sun with their labels, and Ceres without.
    EXPECT_EQ(7u, view.dynamic_items.size());
    QStringList labels = texts(*view.scene());
    EXPECT_FALSE(labels.contains("Deimos"));
    EXPECT_FALSE(labels.contains("Ceres"));
    EXPECT_TRUE(labels.contains("Marte"));
    const auto ceres_eq = astro::cartesian_to_equatorial(0, -1, 0);
    auto* ceres =
        disc_at(*view.scene(), QPointF(ceres_eq.ra_hours * RA_SCALE, ceres_eq.dec_deg * DEC_SCALE));
    ASSERT_NE(nullptr, ceres);
    EXPECT_EQ("Ceres", ceres->data(Qt::UserRole).toMap().value("name").toString());
    EXPECT_EQ(QSizeF(3, 3), ceres->rect().size());
    EXPECT_TRUE(ceres->flags() & QGraphicsItem::ItemIgnoresTransformations);
    EXPECT_EQ(Qt::NoPen, ceres->pen().style());
    // Dimmer than a bright star, whose alpha is 255.
    EXPECT_LT(ceres->brush().color().alpha(), 200);
    for (auto* e : items_of<QGraphicsEllipseItem>(*view.scene())) {
        EXPECT_NE("Deimos", e->data(Qt::UserRole).toMap().value("name").toString());
    }

    view.show_names = true;
    view.update_sky();
    EXPECT_EQ(8u, view.dynamic_items.size());
    EXPECT_TRUE(texts(*view.scene()).contains("Ceres"));
    EXPECT_FALSE(texts(*view.scene()).contains("Deimos"));

    view.show_minor_bodies = false;
    view.update_sky();
    EXPECT_EQ(6u, view.dynamic_items.size());
    EXPECT_FALSE(texts(*view.scene()).contains("Ceres"));
    EXPECT_EQ(nullptr, disc_at(*view.scene(), QPointF(ceres_eq.ra_hours * RA_SCALE,
                                                      ceres_eq.dec_deg * DEC_SCALE)));
}

// One hour of right ascension spans as much of the chart as 15 degrees of declination.
TEST(SkyMapView, OneScaleForBothAxes) {
    SkyDb db({}, {});
    sim::SolarSystem model = store::load_model(db.db_path());
    SkyMapView view(model);
    EXPECT_DOUBLE_EQ(view.scale_ra, 15 * view.scale_dec);
    EXPECT_LT(view.scale_ra, 0.0);  // right ascension grows to the left
    EXPECT_LT(view.scale_dec, 0.0); // north up
    // The whole chart: 24 h wide, 180 degrees high, twice as wide as high.
    const QRectF chart = view.scene()->itemsBoundingRect();
    EXPECT_NEAR(2.0, chart.width() / chart.height(), 0.1);
}

TEST(SkyMapView, MousePressPrefersPlanetsMoonAndSunOverSmallBodiesAndStars) {
    SkyDb db({{32349, "Sirius (HR 2491)", 6.75, -16.71, -1.44, 0.0},
              {1, "Dim", 3.0, 10.0, 5.2, 0.1},
              {2, "Bright under a comet", 9.0, -30.0, 1.0, 0.1}},
             {});
    sim::SolarSystem model = store::load_model(db.db_path());
    // Mars with two satellites and an asteroid on top of it, and a comet on a star.
    const auto under_comet = [] {
        const double ra = 9.0 * astro::PI / 12;
        const double dec = -30.0 * astro::PI / 180;
        const double eps = 23.4392911 * astro::PI / 180;
        const double x = std::cos(dec) * std::cos(ra);
        const double y = std::cos(dec) * std::sin(ra);
        const double z = std::sin(dec);
        // Equatorial to ecliptic.
        return astro::Vec3{1 + x, y * std::cos(eps) + z * std::sin(eps),
                           -y * std::sin(eps) + z * std::cos(eps)};
    }();
    place_bodies(model,
                 {{"Tierra", {1, 0, 0}},
                  {"Marte", {1, 1, 0}, 1, 0, 0},
                  {"Deimos", {1, 1.00001, 0}},
                  {"Fobos", {1, 0.99999, 0}},
                  {"Vesta", {1, 1.000005, 0}},
                  {"1P/Halley", under_comet}},
                 {1, 0, 0.0}, {-1, 0, 0});
    model.set_parent(2, 1);
    model.set_parent(3, 1);
    {
        sim::OrbitalEl el = model.elements()[4];
        el.is_jpl = true;
        model.set_elements(4, el);
    }
    {
        sim::OrbitalEl el = model.elements()[5];
        el.is_jpl = true;
        model.set_elements(5, el);
    }
    SkyMapView view(model);
    view.update_sky();
    view.resize(800, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSignalSpy spy(&view, &SkyMapView::object_selected);

    const auto click = [&](QPointF scene_point, QPoint nudge_px = {}) {
        view.centerOn(scene_point);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                          view.mapFromScene(scene_point) + nudge_px);
    };
    const auto selected = [&] { return spy.last().at(0).toMap().value("name").toString(); };
    click(QPointF(6.75 * RA_SCALE, -16.71 * DEC_SCALE));
    ASSERT_EQ(1, spy.count());
    EXPECT_EQ("Sirius (HR 2491)", selected());

    const auto mars = astro::cartesian_to_equatorial(0, 1, 0);
    const QPointF mars_at(mars.ra_hours * RA_SCALE, mars.dec_deg * DEC_SCALE);
    for (const QPoint nudge : {QPoint(0, 0), QPoint(2, -2), QPoint(-3, 3)}) {
        click(mars_at, nudge); // within a few pixels of the marker, at any zoom
        EXPECT_EQ("Marte", selected()) << nudge.x();
    }
    view.scale(8, 8);
    click(mars_at, QPoint(1, 1));
    EXPECT_EQ("Marte", selected());
    view.resetTransform();

    click(QPointF(9.0 * RA_SCALE, -30.0 * DEC_SCALE)); // the comet above the bright star
    EXPECT_EQ("1P/Halley", selected());
    click(QPointF(0, 0)); // the Moon, at the Earth's position: 0 h, 0 deg
    EXPECT_EQ("Luna", selected());
    click(QPointF(12.0 * RA_SCALE, 0)); // the Sun, opposite the equinox
    EXPECT_EQ("Sol", selected());

    const int before = spy.count();
    click(QPointF(3.0 * RA_SCALE, 10.0 * DEC_SCALE));  // a star fainter than 5
    click(QPointF(14.5 * RA_SCALE, 45.0 * DEC_SCALE)); // empty sky
    EXPECT_EQ(before, spy.count());
    view.close();
}

TEST(SkyMapView, WheelZoomsBy115PerStepWithoutLimit) {
    SkyDb db({}, {});
    sim::SolarSystem model = store::load_model(db.db_path());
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
    sim::SolarSystem model = store::load_model(root.db_path());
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
    sim::SolarSystem model = store::load_model(db.db_path());
    SkyMapView view(model);
    view.show_names = true;
    for (double jd : {2461265.0, 2461265.5}) {
        model.update_positions(jd);
        view.update_sky();
        EXPECT_EQ(texts(*view.scene()).count("Luna"), 1) << jd;
        const astro::Vec3 e = model.earth();
        const auto eq = astro::cartesian_to_equatorial(
            model.moon_pos().x - e.x, model.moon_pos().y - e.y, model.moon_pos().z - e.z);
        int moons = 0;
        for (auto* disc : items_of<QGraphicsEllipseItem>(*view.scene())) {
            if (disc->data(Qt::UserRole).toMap().value("name") == "Luna") {
                ++moons;
                EXPECT_NEAR(centre_of(*disc).x(), eq.ra_hours * RA_SCALE, 1e-9);
                EXPECT_NEAR(centre_of(*disc).y(), eq.dec_deg * DEC_SCALE, 1e-9);
            }
        }
        EXPECT_EQ(moons, 1) << jd;
    }
}
