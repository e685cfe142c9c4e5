// The orbit view's scene: what is drawn, in which order, with which colours and sizes.
#include "app/simulation_view.hpp"
#include "support/catalog_fill.hpp"
#include "support/temp_root.hpp"

#include <QApplication>
#include <QGraphicsEllipseItem>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

class SimulationViewTest : public testing::Test {
protected:
    void SetUp() override {
        model = std::make_unique<sim::SolarSystem>();
        model->update_positions(JD);
        view = std::make_unique<SimulationView>(*model);
        view->resize(800, 600);
    }

    // The scene's items in the order they are painted, bottom to top: by stacking value, then
    // by insertion.
    QList<QGraphicsItem*> stacked() const {
        QList<QGraphicsItem*> items = view->scene()->items(Qt::AscendingOrder);
        std::stable_sort(items.begin(), items.end(), [](QGraphicsItem* a, QGraphicsItem* b) {
            return a->zValue() < b->zValue();
        });
        return items;
    }

    template <class T> QList<T*> all() const {
        QList<T*> out;
        for (auto* item : stacked()) {
            if (item->type() == T::Type) {
                out.append(static_cast<T*>(item));
            }
        }
        return out;
    }

    QGraphicsEllipseItem* disc_of(const std::string& name) const {
        const int i = model->index_of(name);
        const auto& p = model->positions[static_cast<std::size_t>(i)];
        for (auto* e : all<QGraphicsEllipseItem>()) {
            if (std::abs(e->rect().center().x() - p.x) < 1e-12 &&
                std::abs(e->rect().center().y() - p.y) < 1e-12 &&
                e->brush().color() != QColor(200, 200, 200)) {
                return e;
            }
        }
        return nullptr;
    }

    QGraphicsSimpleTextItem* label_of(const std::string& name) const {
        for (auto* t : all<QGraphicsSimpleTextItem>()) {
            if (t->text().toStdString() == name) {
                return t;
            }
        }
        return nullptr;
    }

    static constexpr double JD = 2460000.5;
    testing_support::SeededDb root;
    std::unique_ptr<sim::SolarSystem> model;
    std::unique_ptr<SimulationView> view;
};

// The path an orbit item must draw: the model's points, closed back to the first.
std::vector<QPointF> expected_outline(const sim::SolarSystem& m, int i) {
    std::vector<QPointF> out;
    for (const auto& p : m.get_orbit_path(i)) {
        out.emplace_back(p.x, p.y);
    }
    if (!out.empty()) {
        out.push_back(out.front());
    }
    return out;
}

std::vector<QPointF> outline(const QGraphicsPathItem* item) {
    std::vector<QPointF> out;
    const QPainterPath path = item->path();
    for (int k = 0; k < path.elementCount(); ++k) {
        out.emplace_back(path.elementAt(k).x, path.elementAt(k).y);
    }
    return out;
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
}

TEST_F(SimulationViewTest, SunCentredSceneHoldsSunOrbitsDiscsAndLabelsInOrder) {
    // Drawn first from another centre without names, then again from the Sun: the second
    // picture must be exactly what a fresh scene would hold.
    model->central = "Tierra";
    model->update_positions(JD);
    view->show_labels = false;
    view->update_simulation();
    model->central = "Sol";
    model->update_positions(JD);
    view->show_labels = true;
    view->update_simulation();
    const auto items = stacked();
    ASSERT_FALSE(items.isEmpty());

    // The Sun first: at least 5 pixels, yellow, no outline.
    auto* sun = qgraphicsitem_cast<QGraphicsEllipseItem*>(items.front());
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(sun->rect(), QRectF(-0.05, -0.05, 0.1, 0.1));
    EXPECT_EQ(sun->brush().color(), QColor(255, 255, 0));
    EXPECT_EQ(sun->pen().style(), Qt::NoPen);

    // Then per body: orbit (only bodies of the Sun), disc, label.
    int k = 1;
    for (std::size_t i = 0; i < model->bodies.size(); ++i) {
        SCOPED_TRACE(model->bodies[i].name);
        const auto& b = model->bodies[i];
        const QColor c(int(b.color_r * 255), int(b.color_g * 255), int(b.color_b * 255));
        if (model->parent_of[i] == -1 && model->get_orbit_path(int(i)).size() > 1) {
            auto* orbit = qgraphicsitem_cast<QGraphicsPathItem*>(items[k++]);
            ASSERT_NE(orbit, nullptr);
            EXPECT_EQ(outline(orbit), expected_outline(*model, int(i)));
            EXPECT_EQ(orbit->pen().color(), QColor(c.red(), c.green(), c.blue(), 150));
            EXPECT_EQ(orbit->pen().widthF(), 0.0);
            EXPECT_EQ(orbit->brush().style(), Qt::NoBrush);
        }
        auto* disc = qgraphicsitem_cast<QGraphicsEllipseItem*>(items[k++]);
        ASSERT_NE(disc, nullptr);
        const double r = std::max(b.true_radius_au, b.radius_px / 100.0);
        const auto& p = model->positions[i];
        EXPECT_EQ(disc->rect(), QRectF(p.x - r, p.y - r, 2 * r, 2 * r));
        EXPECT_EQ(disc->brush().color(), c);
        EXPECT_EQ(disc->pen().color(), c);
        EXPECT_EQ(disc->pen().widthF(), 0.0);
        auto* label = qgraphicsitem_cast<QGraphicsSimpleTextItem*>(items[k++]);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(), b.name);
        EXPECT_EQ(label->pos(), QPointF(p.x + r, p.y + r));
        EXPECT_DOUBLE_EQ(label->scale(), (model->parent_of[i] == -1 ? 1.0 : 0.7) / 100.0);
        EXPECT_EQ(label->brush().color(), c);
        EXPECT_EQ(label->font(), view->scene()->font());
    }
    // Nothing after the last body: the Moon is the body "Luna", drawn where the model's Moon is.
    EXPECT_EQ(k, items.size());
    const auto& luna = model->positions[static_cast<std::size_t>(model->index_of("Luna"))];
    EXPECT_EQ(luna, model->moon_pos);
}

// One Moon: with "Foco" on the Earth the Moon is one labelled disc on its own line; a model
// without the body "Luna" still shows its Moon, as a marker.
TEST_F(SimulationViewTest, TheMoonIsOneDiscOnItsLine) {
    model->central = "Tierra";
    model->update_positions(JD);
    view->update_simulation();
    const double s = view->transform().m11();
    int at_moon = 0;
    for (auto* e : all<QGraphicsEllipseItem>()) {
        const QPointF c = e->rect().center();
        at_moon += std::hypot(c.x() - model->moon_pos.x, c.y() - model->moon_pos.y) < 1e-12 ? 1 : 0;
    }
    EXPECT_EQ(at_moon, 1);
    ASSERT_NE(label_of("Luna"), nullptr);
    const int luna = model->index_of("Luna");
    bool on_line = false;
    for (auto* orbit : all<QGraphicsPathItem>()) {
        if (outline(orbit) == expected_outline(*model, luna)) {
            // The line starts on the Moon: within a pixel of the disc's centre.
            const QPointF first = outline(orbit).front();
            on_line =
                std::hypot(first.x() - model->moon_pos.x, first.y() - model->moon_pos.y) < 1.0 / s;
        }
    }
    EXPECT_TRUE(on_line);

    // The same model without its Moon body: a grey marker at the Moon, on top.
    model->bodies[static_cast<std::size_t>(luna)].name = "Selene";
    model->update_positions(JD);
    view->update_simulation();
    auto* marker = qgraphicsitem_cast<QGraphicsEllipseItem*>(stacked().back());
    ASSERT_NE(marker, nullptr);
    const double mr = std::max(1.1e-05, 1.5 / s);
    EXPECT_EQ(marker->rect(),
              QRectF(model->moon_pos.x - mr, model->moon_pos.y - mr, 2 * mr, 2 * mr));
    EXPECT_EQ(marker->brush().color(), QColor(200, 200, 200));
    EXPECT_EQ(marker->pen().widthF(), 0.0);
}

TEST_F(SimulationViewTest, DiscsGrowWithTheZoomOnceTheTrueRadiusIsLarger) {
    const int earth = model->index_of("Tierra");
    ASSERT_GE(earth, 0);
    const double true_r = model->bodies[std::size_t(earth)].true_radius_au;
    view->update_simulation();
    EXPECT_DOUBLE_EQ(disc_of("Tierra")->rect().width() / 2, 0.03); // radius_px 3 at 100 px/AU
    // Zoom in until 3 pixels are less than the Earth's true radius.
    const double s = 2 * 3 / true_r;
    view->resetTransform();
    view->scale(s, s);
    view->update_simulation();
    EXPECT_DOUBLE_EQ(disc_of("Tierra")->rect().width() / 2, true_r);
    // The Sun keeps its minimum on screen: its 0.00465 AU beats 5 pixels here.
    auto* sun = qgraphicsitem_cast<QGraphicsEllipseItem*>(stacked().front());
    EXPECT_DOUBLE_EQ(sun->rect().width() / 2, 0.00465);
}

TEST_F(SimulationViewTest, LightThemeDarkensPaleBodiesAndTheirLabels) {
    struct Case {
        double r, g, b;
        QColor disc;
        QColor label;
    } cases[] = {
        {0.9, 0.9, 0.9, QColor(76, 76, 76), QColor(76, 76, 76)},
        // One component not above 0.8: the disc keeps its colour, yet with a lightness of 204
        // the label needs the dark grey.
        {1.0, 0.9, 0.6, QColor(255, 229, 153), QColor(50, 50, 50)},
        {0.5, 0.8, 1.0, QColor(127, 204, 255), QColor(127, 204, 255)},
    };
    const int venus = model->index_of("Venus");
    for (const auto& c : cases) {
        auto& b = model->bodies[std::size_t(venus)];
        b.color_r = c.r;
        b.color_g = c.g;
        b.color_b = c.b;
        view->set_theme(true);
        EXPECT_EQ(view->backgroundBrush().color(), QColor(240, 240, 245));
        EXPECT_EQ(disc_of("Venus")->brush().color(), c.disc);
        EXPECT_EQ(label_of("Venus")->brush().color(), c.label);
        view->set_theme(false);
        const QColor plain(int(c.r * 255), int(c.g * 255), int(c.b * 255));
        EXPECT_EQ(disc_of("Venus")->brush().color(), plain);
        EXPECT_EQ(label_of("Venus")->brush().color(), plain);
    }
}

TEST_F(SimulationViewTest, AnotherCentreDrawsItsOwnOrbitAndItsSatellitesOnly) {
    struct Case {
        const char* centre;
        std::vector<std::string> orbits;
    } cases[] = {
        {"Tierra", {"Tierra", "Luna"}},
        {"Jupiter", {"Jupiter", "Io", "Europa", "Ganymede", "Callisto"}},
        {"Marte", {"Marte", "Phobos", "Deimos"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.centre);
        model->central = c.centre;
        model->update_positions(JD);
        view->update_simulation();
        std::vector<std::string> drawn;
        for (auto* orbit : all<QGraphicsPathItem>()) {
            // Identify each orbit by the model's own outline.
            for (std::size_t i = 0; i < model->bodies.size(); ++i) {
                if (outline(orbit) == expected_outline(*model, int(i))) {
                    drawn.push_back(model->bodies[i].name);
                }
            }
        }
        EXPECT_EQ(drawn, c.orbits);
        // No Sun disc: the first item is the first body's disc.
        for (auto* e : all<QGraphicsEllipseItem>()) {
            EXPECT_NE(e->brush().color(), QColor(255, 255, 0));
        }
    }
}

TEST_F(SimulationViewTest, OrbitsMatchTheModelAsTimeAndElementsChange) {
    // Satellites' orbits move with their parent; an edited element changes the outline.
    const int luna = model->index_of("Luna");
    const int marte = model->index_of("Marte");
    for (int step = 0; step < 3; ++step) {
        model->update_positions(JD + 37.25 * step);
        if (step == 2) {
            model->elements[std::size_t(marte)].e = 0.3;
            model->elements[std::size_t(marte)].i_deg = 12.0;
        }
        view->update_simulation();
        int checked = 0;
        for (auto* orbit : all<QGraphicsPathItem>()) {
            for (int i : {luna, marte}) {
                checked += outline(orbit) == expected_outline(*model, i) ? 1 : 0;
            }
        }
        // Sun centre: Mars' orbit is drawn, the Moon's (a satellite) is not.
        EXPECT_EQ(checked, 1) << step;
        model->central = "Tierra";
        model->update_positions(JD + 37.25 * step);
        view->update_simulation();
        checked = 0;
        for (auto* orbit : all<QGraphicsPathItem>()) {
            checked += outline(orbit) == expected_outline(*model, luna) ? 1 : 0;
        }
        EXPECT_EQ(checked, 1) << step;
        model->central = "Sol";
    }
}

TEST_F(SimulationViewTest, OrbitOfFewerThanTwoPointsDrawsNothingButTheDisc) {
    const int marte = model->index_of("Marte");
    model->elements[std::size_t(marte)].e = 1.2; // an open orbit has no path
    model->update_positions(JD);
    ASSERT_TRUE(model->get_orbit_path(marte).empty());
    view->update_simulation();
    for (auto* orbit : all<QGraphicsPathItem>()) {
        EXPECT_NE(orbit->pen().color().rgb(), QColor(255, 127, 127).rgb());
    }
    EXPECT_NE(disc_of("Marte"), nullptr);
}

TEST_F(SimulationViewTest, LabelsAndOrbitsCanBeTurnedOffButNotTheDiscs) {
    view->show_labels = false;
    view->show_orbits = false;
    view->update_simulation();
    EXPECT_TRUE(all<QGraphicsSimpleTextItem>().isEmpty());
    EXPECT_TRUE(all<QGraphicsPathItem>().isEmpty());
    // The Sun and one disc per body, the Moon's among them.
    EXPECT_EQ(stacked().size(), static_cast<qsizetype>(model->bodies.size() + 1));
    // A scene cleared by someone else is rebuilt whole on the next redraw.
    view->show_labels = true;
    view->scene()->clear();
    view->update_simulation();
    EXPECT_EQ(all<QGraphicsSimpleTextItem>().size(), static_cast<qsizetype>(model->bodies.size()));
    EXPECT_EQ(stacked().size(), static_cast<qsizetype>(2 * model->bodies.size() + 1 +
                                                       all<QGraphicsPathItem>().size()));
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
        auto* sun = qgraphicsitem_cast<QGraphicsEllipseItem*>(stacked().front());
        EXPECT_NEAR(sun->rect().width() / 2, 5 / view->transform().m11(), 1e-15);
    }
}

} // namespace

// A large catalogue's orbits are computed a few hundred per redraw, so the first frame comes at
// once; redraws of their own, even with the clock paused, fill in the rest until every orbit is
// drawn exactly as the model gives it.
TEST(SimulationViewLargeCatalogue, OrbitsFillInOverRedrawsOfTheirOwn) {
    testing_support::SeededDb root;
    testing_support::fill_catalog(root.db_path(), 1000);
    sim::SolarSystem model;
    model.update_positions(2460000.5);
    SimulationView view(model);
    const auto orbits = [&view] {
        int n = 0;
        for (auto* item : view.scene()->items()) {
            n += item->type() == QGraphicsPathItem::Type ? 1 : 0;
        }
        return n;
    };
    const int all_orbits = 9 + 1000; // the planets and the catalogue; no satellite around the Sun
    view.update_simulation();
    const int first = orbits();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, all_orbits);
    for (int k = 0; k < 100 && orbits() < all_orbits; ++k) {
        QApplication::processEvents();
    }
    EXPECT_EQ(all_orbits, orbits());
    // A last redraw finds nothing left to do and changes nothing.
    view.update_simulation();
    EXPECT_EQ(all_orbits, orbits());
}
