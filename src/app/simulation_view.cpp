#include "app/simulation_view.hpp"

#include <QBrush>
#include <QColor>
#include <QGraphicsEllipseItem>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QPen>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr double ZOOM_STEP = 1.15;

// The offset get_orbit_path adds to a body's own orbit: its parent's current position, or for a
// body of the Sun seen from another centre the position of a body named "Sol" when the model has
// one.
sim::Point2 orbit_shift(const sim::SolarSystem& model, std::size_t i) {
    const int parent = model.parent_of[i];
    if (parent >= 0 && static_cast<std::size_t>(parent) < model.positions.size()) {
        const auto& p = model.positions[static_cast<std::size_t>(parent)];
        return {p.x, p.y};
    }
    if (!model.central.empty() && model.central != "Sol") {
        const int sun = model.index_of("Sol");
        if (sun >= 0) {
            const auto& p = model.positions[static_cast<std::size_t>(sun)];
            return {p.x, p.y};
        }
    }
    return {};
}

// Every field an orbit path is computed from.
bool same_elements(const sim::OrbitalEl& a, const sim::OrbitalEl& b) {
    return a.a == b.a && a.e == b.e && a.i_deg == b.i_deg && a.Omega_deg == b.Omega_deg &&
           a.omega_deg == b.omega_deg && a.M0_deg == b.M0_deg && a.epoch_jd == b.epoch_jd &&
           a.prec_deg_cent == b.prec_deg_cent && a.period_days_custom == b.period_days_custom &&
           a.has == b.has && a.is_jpl == b.is_jpl;
}

QColor body_color(const sim::Body& b, bool light) {
    double r = b.color_r;
    double g = b.color_g;
    double bl = b.color_b;
    // Near-white bodies would vanish on the light background.
    if (light && r > 0.8 && g > 0.8 && bl > 0.8) {
        r = std::max(0.0, r - 0.6);
        g = std::max(0.0, g - 0.6);
        bl = std::max(0.0, bl - 0.6);
    }
    return QColor(static_cast<int>(r * 255), static_cast<int>(g * 255), static_cast<int>(bl * 255));
}

} // namespace

SimulationView::SimulationView(sim::SolarSystem& model, QWidget* parent)
    : QGraphicsView(parent), sim(model) {
    scene = new QGraphicsScene(this);
    // Every item is replaced on each redraw: a spatial index would only be rebuilt for nothing.
    scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    scene->setSceneRect(-200, -200, 400, 400);
    setScene(scene);
    setRenderHint(QPainter::Antialiasing);
    set_theme(false);
    setDragMode(QGraphicsView::ScrollHandDrag);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    scale(100, 100);
    centerOn(0, 0);
}

void SimulationView::set_theme(bool is_light) {
    is_light_theme = is_light;
    setBackgroundBrush(is_light ? QColor(240, 240, 245) : QColor(0, 0, 0));
    update_simulation();
}

void SimulationView::wheelEvent(QWheelEvent* event) {
    // A zero delta (some touchpads) zooms out, like any non-positive one.
    const double factor = event->angleDelta().y() > 0 ? ZOOM_STEP : 1.0 / ZOOM_STEP;
    scale(factor, factor);
    update_simulation();
    event->accept();
}

const QPainterPath* SimulationView::orbit_path(int i) {
    const auto idx = static_cast<std::size_t>(i);
    if (orbit_cache_.size() != sim.bodies.size()) {
        orbit_cache_.assign(sim.bodies.size(), CachedOrbit{});
    }
    CachedOrbit& c = orbit_cache_[idx];
    const sim::Body& body = sim.bodies[idx];
    const sim::OrbitalEl& el = sim.elements[idx];
    if (!c.valid || c.name != body.name || !same_elements(c.el, el)) {
        c.name = body.name;
        c.el = el;
        c.valid = true;
        c.shape = QPainterPath();
        // The path as the model samples it, less the offset the model added.
        const sim::Point2 shift = orbit_shift(sim, idx);
        const std::vector<sim::Point2> pts = sim.get_orbit_path(i);
        if (pts.size() > 1) {
            const double period = el.period_days_custom > 0 ? el.period_days_custom
                                  : el.a > 0                ? 365.25 * std::pow(el.a, 1.5)
                                                            : 0.0;
            const int n = static_cast<int>(pts.size());
            bool exact = true;
            std::vector<sim::Point2> own(pts.size());
            for (int k = 0; k < n; ++k) {
                const double t = el.epoch_jd + (static_cast<double>(k) / n) * period;
                const sim::Vec3 p = sim::position_at(body.name, el, t);
                own[static_cast<std::size_t>(k)] = {p.x, p.y};
                exact = exact && p.x + shift.x == pts[static_cast<std::size_t>(k)].x &&
                        p.y + shift.y == pts[static_cast<std::size_t>(k)].y;
            }
            if (!exact) {
                // The shape cannot be separated from the offset exactly: never cache it.
                c.valid = false;
                shifted_ = QPainterPath(QPointF(pts[0].x, pts[0].y));
                for (std::size_t k = 1; k < pts.size(); ++k) {
                    shifted_.lineTo(pts[k].x, pts[k].y);
                }
                shifted_.lineTo(pts[0].x, pts[0].y);
                return &shifted_;
            }
            c.shape.moveTo(own[0].x, own[0].y);
            for (std::size_t k = 1; k < own.size(); ++k) {
                c.shape.lineTo(own[k].x, own[k].y);
            }
            c.shape.lineTo(own[0].x, own[0].y);
        }
    }
    if (c.shape.isEmpty()) {
        return nullptr;
    }
    const sim::Point2 shift = orbit_shift(sim, idx);
    if (shift.x == 0.0 && shift.y == 0.0) {
        return &c.shape;
    }
    shifted_ = c.shape.translated(shift.x, shift.y);
    return &shifted_;
}

void SimulationView::update_simulation() {
    scene->clear();
    double s = transform().m11();
    if (s == 0.0) {
        s = 1.0;
    }
    const bool sun_central = sim.central == "Sol";
    if (sun_central) {
        const double r = std::max(0.00465, 5 / s);
        auto* sun = scene->addEllipse(-r, -r, 2 * r, 2 * r, Qt::NoPen, QBrush(QColor(255, 255, 0)));
        sun->setData(0, QStringLiteral("Sol"));
    }
    const QFont font = scene->font();
    const std::size_t count = std::min(sim.bodies.size(), sim.positions.size());
    for (std::size_t i = 0; i < count; ++i) {
        const sim::Body& body = sim.bodies[i];
        const double x = sim.positions[i].x;
        const double y = sim.positions[i].y;
        const QColor color = body_color(body, is_light_theme);
        const int parent = sim.parent_of[i];

        bool draw_orbit = false;
        if (sun_central) {
            draw_orbit = parent == -1;
        } else if (parent >= 0) {
            draw_orbit = sim.bodies[static_cast<std::size_t>(parent)].name == sim.central;
        } else {
            draw_orbit = body.name == sim.central;
        }
        if (draw_orbit && show_orbits) {
            if (const QPainterPath* path = orbit_path(static_cast<int>(i))) {
                QColor orbit_color = color;
                orbit_color.setAlpha(150);
                QPen pen(orbit_color);
                pen.setWidth(0);
                scene->addPath(*path, pen, Qt::NoBrush);
            }
        }

        const double radius = std::max(body.true_radius_au, body.radius_px / s);
        QPen outline(color);
        outline.setWidth(0);
        scene->addEllipse(x - radius, y - radius, 2 * radius, 2 * radius, outline, QBrush(color));

        if (show_labels) {
            auto* label = new QGraphicsSimpleTextItem(QString::fromStdString(body.name));
            label->setFont(font);
            const bool dark_label = is_light_theme && color.lightness() > 200;
            label->setBrush(dark_label ? QColor(50, 50, 50) : color);
            label->setPos(x + radius, y + radius);
            // Constant size on screen; satellites' names smaller.
            label->setScale((parent == -1 ? 1.0 : 0.7) / s);
            scene->addItem(label);
        }
    }

    const double mr = std::max(1.1e-05, 1.5 / s);
    const QColor grey(200, 200, 200);
    QPen moon_pen(grey);
    moon_pen.setWidth(0);
    auto* moon = scene->addEllipse(sim.moon_pos.x - mr, sim.moon_pos.y - mr, 2 * mr, 2 * mr,
                                   moon_pen, QBrush(grey));
    moon->setData(0, QStringLiteral("Luna (marcador)"));
}
