// The orbit view: what is drawn where, in which colours, which names get room, and that the
// re-used orbit layer paints exactly what a redraw from nothing paints.
#include "app/simulation_view.hpp"
#include "simulation/body_names.hpp"
#include "simulation/orbit_outline.hpp"
#include "store/model_store.hpp"
#include "support/catalog_fill.hpp"
#include "support/temp_root.hpp"

#include <QApplication>
#include <QGraphicsEllipseItem>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>

namespace {

constexpr double JD = 2460000.5;

class SimulationViewTest : public testing::Test {
protected:
    void SetUp() override { make_view(); }

    void make_view() {
        view.reset();
        model = std::make_unique<sim::SolarSystem>(store::load_model());
        model->update_positions(JD);
        view = std::make_unique<SimulationView>(*model);
        view->resize(800, 600);
        view->show();
        QApplication::processEvents();
    }

    template <class T> QList<T*> all() const {
        QList<T*> out;
        for (auto* item : view->scene()->items(Qt::AscendingOrder)) {
            if (item->type() == T::Type) {
                out.append(static_cast<T*>(item));
            }
        }
        return out;
    }

    QGraphicsEllipseItem* disc_at(const sim::Vec3& p) const {
        for (auto* e : all<QGraphicsEllipseItem>()) {
            if (std::abs(e->rect().center().x() - p.x) < 1e-12 &&
                std::abs(e->rect().center().y() - p.y) < 1e-12 &&
                e->brush().color() != QColor(255, 255, 0)) {
                return e;
            }
        }
        return nullptr;
    }
    QGraphicsEllipseItem* disc_of(const std::string& name) const {
        return disc_at(model->positions()[static_cast<std::size_t>(model->index_of(name))]);
    }
    QGraphicsEllipseItem* sun() const {
        for (auto* e : all<QGraphicsEllipseItem>()) {
            if (e->brush().color() == QColor(255, 255, 0)) {
                return e;
            }
        }
        return nullptr;
    }
    // The label of a body by its stored name; labels show the Spanish spelling.
    QGraphicsSimpleTextItem* label_of(const std::string& name) const {
        for (auto* t : all<QGraphicsSimpleTextItem>()) {
            if (t->text().toStdString() == sim::display_name(name)) {
                return t;
            }
        }
        return nullptr;
    }

    // What the viewport shows.
    QImage render() const {
        QImage img(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        view->viewport()->render(&img);
        return img;
    }
    // The same inputs drawn from nothing: no cached shape, layer or item.
    QImage render_from_nothing() {
        view->drop_caches();
        view->update_simulation();
        return render();
    }

    void set_zoom(double s) {
        view->resetTransform();
        view->scale(s, s);
        view->centerOn(0, 0);
    }

    testing_support::SeededDb root;
    std::unique_ptr<sim::SolarSystem> model;
    std::unique_ptr<SimulationView> view;
};

int differing_pixels(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return n;
}

TEST_F(SimulationViewTest, StartsAtOneHundredPixelsPerAuOnBlack) {
    EXPECT_EQ(view->transform().m11(), 100);
    EXPECT_EQ(view->transform().m22(), 100);
    EXPECT_EQ(view->sceneRect(), QRectF(-200, -200, 400, 400));
    EXPECT_EQ(view->backgroundBrush().color(), QColor(0, 0, 0));
    EXPECT_EQ(view->dragMode(), QGraphicsView::ScrollHandDrag);
    EXPECT_EQ(view->transformationAnchor(), QGraphicsView::AnchorUnderMouse);
    EXPECT_TRUE(view->renderHints() & QPainter::Antialiasing);
    EXPECT_TRUE(view->show_labels);
    EXPECT_TRUE(view->show_orbits);
    EXPECT_TRUE(view->show_minor_bodies);
}

// No scroll bars, at the start or zoomed in, and dragging still moves the view.
TEST_F(SimulationViewTest, NoScrollBarsAndDraggingStillPans) {
    for (const double zoom : {1.0, 8.0}) {
        SCOPED_TRACE(zoom);
        view->scale(zoom, zoom);
        QApplication::processEvents();
        EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
        EXPECT_FALSE(view->verticalScrollBar()->isVisible());
        EXPECT_EQ(view->viewport()->width(), view->width() - 2 * view->frameWidth());
        const QPoint middle = view->viewport()->rect().center();
        const QPointF before = view->mapToScene(middle);
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, middle);
        QTest::mouseMove(view->viewport(), middle + QPoint(60, 0));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, middle + QPoint(60, 0));
        EXPECT_LT(view->mapToScene(middle).x(), before.x() - 0.1 / zoom) << "dragged right";
    }
}

TEST_F(SimulationViewTest, SunCentredSceneHoldsTheSunDiscsAndPlanetNames) {
    view->update_simulation();
    auto* s = sun();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->rect(), QRectF(-0.05, -0.05, 0.1, 0.1)); // at least 5 pixels
    EXPECT_EQ(s->pen().style(), Qt::NoPen);

    std::vector<int> planets;
    for (std::size_t i = 0; i < model->bodies().size(); ++i) {
        SCOPED_TRACE(model->bodies()[i].name);
        const auto& b = model->bodies()[i];
        const QColor c(int(b.color_r * 255), int(b.color_g * 255), int(b.color_b * 255));
        auto* disc = disc_at(model->positions()[i]);
        ASSERT_NE(disc, nullptr);
        const double r = std::max(b.true_radius_au, b.radius_px / 100.0);
        const auto& p = model->positions()[i];
        EXPECT_EQ(disc->rect(), QRectF(p.x - r, p.y - r, 2 * r, 2 * r));
        EXPECT_EQ(disc->brush().color(), c);
        EXPECT_EQ(disc->pen().widthF(), 0.0);
        EXPECT_GT(disc->zValue(), s->zValue());
        if (auto* label = label_of(b.name)) {
            EXPECT_EQ(label->pos(), QPointF(p.x + r, p.y + r));
            EXPECT_DOUBLE_EQ(label->scale(), (model->parent_of()[i] == -1 ? 1.0 : 0.7) / 100.0);
            EXPECT_EQ(label->brush().color(), c);
            EXPECT_GT(label->zValue(), disc->zValue());
        }
        if (model->parent_of()[i] == -1) {
            planets.push_back(int(i));
        }
    }
    // Every orbit about the Sun is drawn; satellites' orbits are not, with the Sun central.
    EXPECT_EQ(view->sun_orbits(), planets);
    EXPECT_TRUE(all<QGraphicsPathItem>().isEmpty());
    // The outer planets are far apart: each has its name.
    for (const char* name : {"Jupiter", "Saturno", "Urano", "Neptuno"}) {
        EXPECT_NE(label_of(name), nullptr) << name;
    }
}

// Names never overlap on screen, planets are placed before satellites and minor bodies, and the
// catalogue's names appear as the view zooms in.
TEST(SimulationViewLabels, NamesHaveRoomAndMinorOnesAppearWhenZoomingIn) {
    testing_support::SeededDb root;
    testing_support::fill_catalog(root.db_path(), 600);
    sim::SolarSystem model = store::load_model();
    model.update_positions(JD);
    SimulationView view(model);
    view.resize(1200, 900);
    view.show();
    QApplication::processEvents();
    // Zooming in on one minor body of the belt.
    const auto& target = model.positions()[std::size_t(model.index_of("Sintetico 3"))];
    std::vector<double> named_share;
    for (double zoom : {100.0, 400.0, 1600.0}) {
        SCOPED_TRACE(zoom);
        view.resetTransform();
        view.scale(zoom, zoom);
        view.centerOn(zoom == 100.0 ? QPointF(0, 0) : QPointF(target.x, target.y));
        view.update_simulation();
        const QStringList names = view.placed_labels();
        std::vector<QRectF> on_screen;
        for (auto* item : view.scene()->items()) {
            if (auto* t = qgraphicsitem_cast<QGraphicsSimpleTextItem*>(item)) {
                const QRectF r = t->sceneBoundingRect();
                on_screen.emplace_back(r.x() * zoom, r.y() * zoom, r.width() * zoom,
                                       r.height() * zoom);
            }
        }
        for (std::size_t a = 0; a < on_screen.size(); ++a) {
            for (std::size_t b = a + 1; b < on_screen.size(); ++b) {
                ASSERT_FALSE(on_screen[a].intersects(on_screen[b]))
                    << names.join(",").toStdString();
            }
        }
        int tier_seen = 0;
        int minor_named = 0;
        for (const QString& name : names) {
            // Labels show the Spanish spelling: the body whose shown name it is.
            std::size_t i = 0;
            while (i < model.bodies().size() &&
                   QString::fromStdString(sim::display_name(model.bodies()[i].name)) != name) {
                ++i;
            }
            ASSERT_LT(i, model.bodies().size()) << name.toStdString();
            const int tier = view.is_minor(i) ? 2 : model.parent_of()[i] == -1 ? 0 : 1;
            EXPECT_GE(tier, tier_seen) << name.toStdString();
            tier_seen = tier;
            minor_named += view.is_minor(i) ? 1 : 0;
        }
        const QRectF shown = view.mapToScene(view.viewport()->rect()).boundingRect();
        int minor_shown = 0;
        for (std::size_t i = 0; i < model.bodies().size(); ++i) {
            const auto& p = model.positions()[i];
            minor_shown += view.is_minor(i) && shown.contains(p.x, p.y) ? 1 : 0;
        }
        ASSERT_GT(minor_shown, 0);
        named_share.push_back(double(minor_named) / minor_shown);
        EXPECT_TRUE(names.contains("Júpiter") || zoom > 100);
    }
    // A crowded belt at first start; names come as there is room for them.
    EXPECT_LT(named_share[0], 0.25);
    EXPECT_GT(named_share[1], named_share[0]);
    EXPECT_GT(named_share[2], 0.5);
}

// The Moon is one labelled disc on its own line when "Foco" is on the Earth; a model without the
// body "Luna" still shows its Moon, as a marker.
TEST_F(SimulationViewTest, TheMoonIsOneDiscOnItsLine) {
    model->set_central("Tierra");
    model->update_positions(JD);
    set_zoom(50000);
    view->update_simulation();
    const double s = view->transform().m11();
    int at_moon = 0;
    for (auto* e : all<QGraphicsEllipseItem>()) {
        const QPointF c = e->rect().center();
        at_moon +=
            std::hypot(c.x() - model->moon_pos().x, c.y() - model->moon_pos().y) < 1e-12 ? 1 : 0;
    }
    EXPECT_EQ(at_moon, 1);
    ASSERT_NE(label_of("Luna"), nullptr);
    const auto paths = all<QGraphicsPathItem>();
    ASSERT_EQ(paths.size(), 1); // the Earth's one satellite
    // The line passes through the Moon: within a quarter pixel.
    const QPainterPath path = paths.front()->path();
    double nearest = 1e9;
    for (int k = 0; k + 1 < path.elementCount(); ++k) {
        const QPointF a = path.elementAt(k);
        const QPointF b = path.elementAt(k + 1);
        const QPointF d = b - a;
        const QPointF m(model->moon_pos().x, model->moon_pos().y);
        const double len2 = QPointF::dotProduct(d, d);
        const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(m - a, d) / len2, 0.0, 1.0) : 0;
        const QPointF c = a + t * d - m;
        nearest = std::min(nearest, std::hypot(c.x(), c.y()));
    }
    EXPECT_LT(nearest * s, 0.3);

    {
        const auto luna = static_cast<std::size_t>(model->index_of("Luna"));
        sim::Body body = model->bodies()[luna];
        body.name = "Selene";
        model->set_body(luna, body);
    }
    model->update_positions(JD);
    view->update_simulation();
    const double mr = std::max(1.1e-05, 1.5 / s);
    int markers = 0;
    for (auto* e : all<QGraphicsEllipseItem>()) {
        markers += e->rect() == QRectF(model->moon_pos().x - mr, model->moon_pos().y - mr, 2 * mr,
                                       2 * mr) &&
                           e->brush().color() == QColor(200, 200, 200)
                       ? 1
                       : 0;
    }
    EXPECT_EQ(markers, 1);
}

TEST_F(SimulationViewTest, DiscsGrowWithTheZoomOnceTheTrueRadiusIsLarger) {
    const int earth = model->index_of("Tierra");
    ASSERT_GE(earth, 0);
    const double true_r = model->bodies()[std::size_t(earth)].true_radius_au;
    view->update_simulation();
    EXPECT_DOUBLE_EQ(disc_of("Tierra")->rect().width() / 2, 0.03); // radius_px 3 at 100 px/AU
    const double s = 2 * 3 / true_r;
    set_zoom(s);
    view->update_simulation();
    EXPECT_DOUBLE_EQ(disc_of("Tierra")->rect().width() / 2, true_r);
    EXPECT_DOUBLE_EQ(sun()->rect().width() / 2, 0.00465);
}

// Discs keep their colours (near-white ones darkened on the light background); lines and names on
// the light background are darkened to the same hue so that they read on it.
TEST_F(SimulationViewTest, LightThemeKeepsNamesReadable) {
    struct Case {
        double r, g, b;
        QColor disc;
    } cases[] = {
        {0.9, 0.9, 0.9, QColor(76, 76, 76)},
        {1.0, 0.9, 0.6, QColor(255, 229, 153)},
        {0.5, 0.8, 1.0, QColor(127, 204, 255)},
        {0.2, 0.2, 0.6, QColor(51, 51, 153)},
    };
    const int venus = model->index_of("Venus");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.disc.name().toStdString());
        sim::Body b = model->bodies()[std::size_t(venus)];
        b.color_r = c.r;
        b.color_g = c.g;
        b.color_b = c.b;
        model->set_body(std::size_t(venus), b);
        view->set_theme(true);
        EXPECT_EQ(view->backgroundBrush().color(), QColor(240, 240, 245));
        EXPECT_EQ(disc_of("Venus")->brush().color(), c.disc);
        ASSERT_NE(label_of("Venus"), nullptr);
        const QColor label = label_of("Venus")->brush().color();
        EXPECT_LE(label.lightness(), 100);
        if (c.disc.lightness() <= 100) {
            EXPECT_EQ(label, c.disc);
        } else if (c.disc.hslSaturation() > 0) {
            EXPECT_NEAR(label.hslHue(), c.disc.hslHue(), 2);
        }
        view->set_theme(false);
        const QColor plain(int(c.r * 255), int(c.g * 255), int(c.b * 255));
        EXPECT_EQ(disc_of("Venus")->brush().color(), plain);
        EXPECT_EQ(label_of("Venus")->brush().color(), plain);
    }
}

// With any centre every orbit about the Sun is drawn around the Sun where it stands in that
// frame, so the central body's own orbit runs through the middle of the view; satellites' orbits
// circle their parent.
TEST_F(SimulationViewTest, OrbitsAreDrawnInTheFrameOfTheCentre) {
    struct Case {
        const char* centre;
        std::vector<std::string> satellites;
        double zoom;
    } cases[] = {
        {"Tierra", {"Luna"}, 50000},
        {"Jupiter", {"Io", "Europa", "Ganymede", "Callisto"}, 5000},
        {"Marte", {"Phobos", "Deimos"}, 50000},
    };
    std::vector<int> sun_bodies;
    for (std::size_t i = 0; i < model->bodies().size(); ++i) {
        if (model->parent_of()[i] == -1) {
            sun_bodies.push_back(int(i));
        }
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.centre);
        model->set_central(c.centre);
        model->update_positions(JD);
        set_zoom(c.zoom);
        view->show_labels = false;
        view->update_simulation();
        ASSERT_NE(sun(), nullptr);
        EXPECT_EQ(sun()->rect().center(), QPointF(model->sun_pos().x, model->sun_pos().y));
        EXPECT_EQ(view->sun_orbits(), sun_bodies);
        // One line per satellite of the centre, each around the centre.
        const auto paths = all<QGraphicsPathItem>();
        ASSERT_EQ(paths.size(), static_cast<qsizetype>(c.satellites.size()));
        // Farthest points of the lines from the centre, against the satellites' aphelia.
        std::vector<double> farthest;
        std::vector<double> aphelia;
        std::vector<double> lowest;
        for (auto* path_item : paths) {
            const QPainterPath path = path_item->path();
            double d_max = 0;
            for (int e = 0; e < path.elementCount(); ++e) {
                d_max = std::max(d_max, std::hypot(path.elementAt(e).x, path.elementAt(e).y));
            }
            farthest.push_back(d_max);
        }
        for (const auto& name : c.satellites) {
            const sim::OrbitalEl el = model->orbit_elements(model->index_of(name));
            // Seen from above, an inclined orbit reaches at least Q cos i from its focus.
            aphelia.push_back(sim::apsis_distances(el).Q);
            lowest.push_back(sim::apsis_distances(el).Q *
                             std::fabs(std::cos(el.i_deg * std::numbers::pi / 180)));
        }
        std::sort(farthest.begin(), farthest.end());
        EXPECT_LE(farthest.back(), *std::max_element(aphelia.begin(), aphelia.end()) * (1 + 1e-9));
        EXPECT_GE(farthest.back(), *std::max_element(lowest.begin(), lowest.end()) * 0.999);

        // On screen: the centre's orbit leaves the middle of the view along the direction of
        // motion, on both sides, and not across it.
        const QImage img = render();
        const QColor bg = view->backgroundBrush().color();
        const int centre = model->index_of(c.centre);
        const auto& el = model->elements()[static_cast<std::size_t>(centre)];
        const sim::Vec3 a = sim::position_at(c.centre, el, JD - 0.5);
        const sim::Vec3 b = sim::position_at(c.centre, el, JD + 0.5);
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        const QPointF along((b.x - a.x) / len, (b.y - a.y) / len);
        const QPointF mid = view->mapFromScene(QPointF(0, 0));
        auto lit_near = [&](QPointF p) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if (QColor(img.pixel(int(std::lround(p.x())) + dx,
                                         int(std::lround(p.y())) + dy)) != bg) {
                        return true;
                    }
                }
            }
            return false;
        };
        for (double d : {-80.0, 80.0}) {
            EXPECT_TRUE(lit_near(mid + d * along)) << d;
            EXPECT_FALSE(lit_near(mid + QPointF(-along.y(), along.x()) * d * 0.5)) << d;
        }
    }
    model->set_central("Sol");
}

// The open orbit of a body with e >= 1 is drawn as an arc; the body's disc is drawn too.
TEST_F(SimulationViewTest, AnOpenOrbitIsDrawnAsAnArc) {
    // Mars's own (edited) elements place it: the database's elements, not the precise theory.
    model->set_position_model(sim::PositionModel::Elements);
    const int marte = model->index_of("Marte");
    {
        sim::OrbitalEl el = model->elements()[std::size_t(marte)];
        el.e = 1.2;
        model->set_elements(std::size_t(marte), el);
    }
    model->update_positions(JD);
    view->show_labels = false;
    view->update_simulation();
    const QImage with_arc = render();
    EXPECT_NE(disc_of("Marte"), nullptr);
    const auto orbits = view->sun_orbits();
    EXPECT_NE(std::find(orbits.begin(), orbits.end(), marte), orbits.end());
    // Its line is there: taking Mars away changes the picture beyond its disc.
    {
        sim::OrbitalEl el = model->elements()[std::size_t(marte)];
        el.e = 0.0934;
        model->set_elements(std::size_t(marte), el);
    }
    model->update_positions(JD);
    view->update_simulation();
    EXPECT_GT(differing_pixels(with_arc, render()), 200);
}

// At the first screen the minor bodies are faint dots without their orbits: only the orbit of the
// minor body chosen as the centre is drawn (and every one on request).
TEST_F(SimulationViewTest, MinorBodiesStartAsDotsAndOnlyTheChosenOneShowsItsOrbit) {
    testing_support::fill_catalog(root.db_path(), 50);
    make_view();
    view->update_simulation();
    const auto planets_only = view->sun_orbits();
    EXPECT_EQ(planets_only.size(), 9u);
    for (int i : planets_only) {
        EXPECT_FALSE(view->is_minor(std::size_t(i))) << model->bodies()[std::size_t(i)].name;
    }
    const QImage dots = render();
    view->show_minor_bodies = false;
    view->update_simulation();
    EXPECT_GT(differing_pixels(dots, render()), 50); // the dots themselves

    view->show_minor_bodies = true;
    model->set_central("Sintetico 7");
    model->update_positions(JD);
    view->update_simulation();
    const int chosen = model->index_of("Sintetico 7");
    auto orbits = view->sun_orbits();
    EXPECT_EQ(orbits.size(), 10u);
    EXPECT_NE(std::find(orbits.begin(), orbits.end(), chosen), orbits.end());

    view->show_minor_orbits = true;
    view->update_simulation();
    EXPECT_EQ(view->sun_orbits().size(), 9u + 50u);
}

TEST_F(SimulationViewTest, LabelsOrbitsAndMinorBodiesCanBeTurnedOff) {
    testing_support::fill_catalog(root.db_path(), 50);
    make_view();
    const std::size_t planets_and_moons = model->bodies().size() - 50;
    // Every minor body's orbit too, so that hiding the minor bodies hides their orbits as well.
    view->show_minor_orbits = true;
    view->update_simulation();
    EXPECT_EQ(view->sun_orbits().size(), 9u + 50u);
    const QImage everything = render();

    view->show_minor_bodies = false;
    view->update_simulation();
    EXPECT_EQ(view->sun_orbits().size(), 9u);
    for (const QString& name : view->placed_labels()) {
        EXPECT_FALSE(view->is_minor(std::size_t(model->index_of(name.toStdString()))));
    }
    EXPECT_GT(differing_pixels(everything, render()), 1000);

    view->show_labels = false;
    view->show_orbits = false;
    view->update_simulation();
    EXPECT_TRUE(all<QGraphicsSimpleTextItem>().isEmpty());
    EXPECT_TRUE(all<QGraphicsPathItem>().isEmpty());
    EXPECT_TRUE(view->sun_orbits().empty());
    // The Sun and one disc per planet and satellite.
    EXPECT_EQ(view->scene()->items().size(), static_cast<qsizetype>(planets_and_moons + 1));

    // A minor body chosen as the centre is drawn whatever the box says.
    view->show_orbits = true;
    view->show_minor_orbits = false;
    model->set_central("Sintetico 7");
    ASSERT_TRUE(view->is_minor(std::size_t(model->index_of(model->central()))));
    model->update_positions(JD);
    view->update_simulation();
    EXPECT_NE(disc_of(model->central()), nullptr);
    const auto orbits = view->sun_orbits();
    EXPECT_EQ(orbits.size(), 10u);

    // A scene cleared by someone else is rebuilt whole on the next redraw.
    view->show_labels = true;
    view->scene()->clear();
    view->update_simulation();
    EXPECT_FALSE(all<QGraphicsSimpleTextItem>().isEmpty());
    EXPECT_NE(sun(), nullptr);
}

// The re-used layer and shapes paint exactly what a redraw from nothing paints, after every kind
// of change; a change of the inputs paints a different picture, and a frame whose inputs are the
// same as the last re-uses the layer.
TEST(SimulationViewCache, CachedPaintEqualsAFullRedraw) {
    testing_support::SeededDb root;
    testing_support::fill_catalog(root.db_path(), 300);
    sim::SolarSystem model = store::load_model();
    // Elements edited below must move the bodies; and under the precise theories every planet's
    // line follows its state, so a day's step repaints the lines too.
    model.set_position_model(sim::PositionModel::Elements);
    model.update_positions(JD);
    SimulationView view(model);
    // Every minor body's orbit in the layer, the heaviest picture to cache.
    view.show_minor_orbits = true;
    view.resize(900, 700);
    view.show();
    QApplication::processEvents();
    auto render = [&view] {
        QImage img(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        view.viewport()->render(&img);
        return img;
    };
    const int marte = model.index_of("Marte");
    const int minor = model.index_of("Sintetico 1");
    ASSERT_TRUE(view.is_minor(std::size_t(minor)));
    struct Step {
        const char* what;
        std::function<void()> change;
        bool picture_changes;
        bool layer_reused;
    } steps[] = {
        {"nothing", [] {}, false, true},
        {"a day passes, Sun central", [&] { model.update_positions(JD + 1); }, true, true},
        {"Mars' elements change",
         [&] {
             {
                 sim::OrbitalEl el = model.elements()[std::size_t(marte)];
                 el.e = 0.3;
                 model.set_elements(std::size_t(marte), el);
             }
             model.update_positions(JD + 1);
         },
         true, false},
        {"a minor body's elements change",
         [&] {
             {
                 sim::OrbitalEl el = model.elements()[std::size_t(minor)];
                 el.a *= 1.3;
                 model.set_elements(std::size_t(minor), el);
             }
             model.update_positions(JD + 1);
         },
         true, false},
        {"zoom", [&] { view.scale(1.15, 1.15); }, true, false},
        {"centre on the Earth",
         [&] {
             model.set_central("Tierra");
             model.update_positions(JD + 1);
         },
         true, false},
        {"a day passes, Earth central", [&] { model.update_positions(JD + 2); }, true, false},
        {"light theme", [&] { view.is_light_theme = true; }, true, false},
        {"minor bodies hidden", [&] { view.show_minor_bodies = false; }, true, false},
        {"back to the Sun",
         [&] {
             model.set_central("Sol");
             view.show_minor_bodies = true;
             model.update_positions(JD + 2);
         },
         true, false},
        {"minor orbits back to the chosen one only", [&] { view.show_minor_orbits = false; }, true,
         false},
    };
    view.update_simulation();
    QImage before = render();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        view.update_simulation();
        const int paints = view.layer_paints();
        const QImage cached = render();
        EXPECT_EQ(view.layer_paints() == paints, step.layer_reused);
        EXPECT_EQ(cached != before, step.picture_changes);
        view.drop_caches();
        view.update_simulation();
        const QImage full = render();
        EXPECT_EQ(differing_pixels(cached, full), 0);
        before = full;
    }
}

// Under the precise theories a planet's line is the osculating ellipse of the instant: the layer
// is painted anew once a line has moved by more than LINE_SHIFT_PX, on a zoom and on a pan, and
// not for a step of time that moves no line that far.
TEST_F(SimulationViewTest, TheLayerIsRepaintedOnlyWhenALineMovesByAPixelOrTheViewChanges) {
    ASSERT_EQ(model->position_model(), sim::PositionModel::Precise);
    view->show_labels = false;
    const auto earth = [this] {
        return model->positions()[std::size_t(model->index_of("Tierra"))];
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        bool repainted;
    } steps[] = {
        {"nothing", [] {}, false},
        // Pluto's line, the fastest there, moves by less than 0.1 px a day at 100 px per AU.
        {"a day at 100 px per AU", [&] { model->update_positions(JD + 1); }, false},
        {"another day", [&] { model->update_positions(JD + 2); }, false},
        {"zoom", [&] { view->scale(1.15, 1.15); }, true},
        {"pan", [&] { view->centerOn(0.5, 0.25); }, true},
        {"a million px per AU on the Earth",
         [&] {
             set_zoom(1e6);
             view->centerOn(earth().x, earth().y);
         },
         true},
        {"nothing there", [] {}, false},
        // The view stays where it is; the Earth's line through it moves by hundreds of px a day.
        {"a day at a million px per AU", [&] { model->update_positions(JD + 3); }, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        view->update_simulation();
        render();
        const int paints = view->layer_paints();
        step.change();
        view->update_simulation();
        render();
        EXPECT_EQ(view->layer_paints() != paints, step.repainted);
    }
}

// A layer of many faint orbits is painted over several frames, the first at once; the finished
// picture is the one painted in one go.
TEST(SimulationViewCache, ManyMinorOrbitsArePaintedInSlicesOverFrames) {
    testing_support::SeededDb root;
    testing_support::fill_catalog(root.db_path(), 400);
    sim::SolarSystem model = store::load_model();
    model.update_positions(JD);
    SimulationView view(model);
    view.show_minor_orbits = true;
    view.resize(900, 700);
    view.show();
    QApplication::processEvents();
    auto render = [&view] {
        QImage img(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        view.viewport()->render(&img);
        return img;
    };
    view.layer_slice_segments = std::numeric_limits<int>::max();
    view.update_simulation();
    const QImage whole = render();
    ASSERT_TRUE(view.layer_complete());

    view.drop_caches();
    view.layer_slice_segments = 4000;
    view.update_simulation();
    const QImage first = render();
    EXPECT_FALSE(view.layer_complete());
    EXPECT_NE(first, whole);
    int frames = 1;
    QImage last = first;
    while (!view.layer_complete() && frames < 1000) {
        last = render();
        ++frames;
    }
    EXPECT_GT(frames, 5);
    EXPECT_EQ(differing_pixels(last, whole), 0);
    // Once finished it is re-used.
    const int paints = view.layer_paints();
    render();
    EXPECT_EQ(view.layer_paints(), paints);
}

// Many minor bodies' dots are stamped by hand into a copy of the layer: the same pixels as
// QPainter stamps one by one, at the edges of the view too, over the orbits or the bare
// background, in either theme.
TEST_F(SimulationViewTest, DotsStampedByHandAreTheDotsThePainterStamps) {
    testing_support::fill_catalog(root.db_path(), 1500);
    make_view();
    struct Case {
        const char* what;
        bool orbits, light;
        double zoom;
    } cases[] = {
        {"dark, orbits", true, false, 100},
        {"light, orbits", true, true, 100},
        {"no orbits", false, false, 100},
        {"zoomed in, dots across the edges", true, false, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view->show_orbits = c.orbits;
        view->set_theme(c.light);
        set_zoom(c.zoom);
        view->stamp_by_hand_from = std::numeric_limits<int>::max();
        view->update_simulation();
        const QImage by_painter = render();
        view->stamp_by_hand_from = 1;
        view->update_simulation();
        const QImage by_hand = render();
        EXPECT_EQ(differing_pixels(by_hand, by_painter), 0);
        // The dots are there at all.
        view->show_minor_bodies = false;
        view->update_simulation();
        EXPECT_GT(differing_pixels(by_hand, render()), 300);
        view->show_minor_bodies = true;
    }
}

// With a large catalogue the model solves the catalogue's exact places only when they are read,
// and the view draws the sketched places meanwhile: the same dots and names as the exact places
// give, over the running clock's steps, from afar and zoomed in among the bodies.
TEST_F(SimulationViewTest, SketchedPlacesDrawWhatTheExactPlacesDraw) {
    testing_support::fill_catalog(root.db_path(), 1500);
    make_view();
    model->set_defer_from(1);
    const auto body = static_cast<std::size_t>(model->index_of("Sintetico 7"));
    struct Case {
        const char* what;
        double zoom;
        bool on_body;
    } cases[] = {
        {"the whole belt", 100, false},
        {"zoomed in on a body of the belt", 3000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int step = 0; step < 4; ++step) {
            model->update_positions(JD + step);
            set_zoom(c.zoom);
            if (c.on_body) {
                const sim::Vec3 at = model->sketched_positions()[body];
                view->centerOn(at.x, at.y);
            }
            view->update_simulation();
            const QImage sketched = render();
            const QStringList names = view->placed_labels();
            const std::vector<sim::Vec3> drawn = model->sketched_positions();
            EXPECT_NE(model->positions(), drawn); // the view did draw sketches
            view->update_simulation();
            EXPECT_EQ(differing_pixels(render(), sketched), 0);
            EXPECT_EQ(view->placed_labels(), names);
        }
    }
    // Zoomed in, minor bodies are named at all.
    EXPECT_FALSE(view->placed_labels().filter(QStringLiteral("Sintetico")).isEmpty());
}

TEST_F(SimulationViewTest, WheelZoomsInOnPositiveDeltaAndOutOtherwise) {
    struct Case {
        int delta;
        double factor;
    } cases[] = {{120, 1.15}, {-120, 1 / 1.15}, {0, 1 / 1.15}, {15, 1.15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delta);
        const double before = view->transform().m11();
        QWheelEvent ev(QPointF(400, 300), QPointF(400, 300), QPoint(), QPoint(0, c.delta),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &ev);
        EXPECT_NEAR(view->transform().m11(), before * c.factor, 1e-9 * before);
        // Sizes follow the new scale at once.
        EXPECT_NEAR(sun()->rect().width() / 2, 5 / view->transform().m11(), 1e-15);
    }
}

} // namespace
