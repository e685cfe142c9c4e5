#include "app/simulation_view.hpp"
#include "simulation/body_names.hpp"

#include <QBrush>
#include <QColor>
#include <QGraphicsEllipseItem>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QPen>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr double ZOOM_STEP = 1.15;

// An item of the view's pool that reports its deletion by anyone else (a cleared scene).
template <class Base> class Pooled : public Base {
public:
    explicit Pooled(std::shared_ptr<bool> lost) : lost_(std::move(lost)) {}
    ~Pooled() override { *lost_ = true; }
    Pooled(const Pooled&) = delete;
    Pooled& operator=(const Pooled&) = delete;

private:
    std::shared_ptr<bool> lost_;
};

// The offset get_orbit_path adds to a body's own orbit: its parent's current position, or for a
// body of the Sun seen from another centre the position of a body named "Sol" when the model has
// one.
sim::Point2 orbit_shift(const sim::SolarSystem& model, std::size_t i) {
    const int parent = model.parent_of[i];
    if (parent >= 0 && static_cast<std::size_t>(parent) < model.positions.size()) {
        const auto& p = model.positions[static_cast<std::size_t>(parent)];
        return {p.x, p.y};
    }
    if (!model.central.empty() && model.central != sim::body::SUN) {
        const int sun = model.index_of(sim::body::SUN);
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

// A one-pixel line at any zoom.
QPen cosmetic_pen(const QColor& color) {
    QPen pen(color);
    pen.setWidth(0);
    return pen;
}

// Setters that leave an unchanged item alone, so it is neither re-measured nor repainted.
void set_circle(QGraphicsEllipseItem* item, double x, double y, double r, const QPen& pen,
                const QBrush& brush, double z) {
    const QRectF rect(x - r, y - r, 2 * r, 2 * r);
    if (item->rect() != rect) {
        item->setRect(rect);
    }
    if (item->pen() != pen) {
        item->setPen(pen);
    }
    if (item->brush() != brush) {
        item->setBrush(brush);
    }
    item->setZValue(z);
}

} // namespace

SimulationView::SimulationView(sim::SolarSystem& model, QWidget* parent)
    : QGraphicsView(parent), sim(model), lost_(std::make_shared<bool>(false)) {
    scene_ = new QGraphicsScene(this);
    // Items move on every redraw: a spatial index would only be rebuilt for nothing.
    scene_->setItemIndexMethod(QGraphicsScene::NoIndex);
    scene_->setSceneRect(-200, -200, 400, 400);
    setScene(scene_);
    setRenderHint(QPainter::Antialiasing);
    // Nearly everything changes on every frame: repaint the whole viewport rather than work out
    // the union of thousands of small regions.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    set_theme(false);
    setDragMode(QGraphicsView::ScrollHandDrag);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    scale(100, 100);
    centerOn(0, 0);
}

SimulationView::~SimulationView() {
    setScene(nullptr);
    delete scene_;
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

SimulationView::OrbitRef SimulationView::orbit_path(int i) {
    const auto idx = static_cast<std::size_t>(i);
    if (orbit_cache_.size() != sim.bodies.size()) {
        orbit_cache_.assign(sim.bodies.size(), CachedOrbit{});
    }
    CachedOrbit& c = orbit_cache_[idx];
    const sim::Body& body = sim.bodies[idx];
    // The Moon's line follows the Moon: its elements change with every position.
    const sim::OrbitalEl el = sim.orbit_elements(i);
    const sim::Point2 shift = orbit_shift(sim, idx);
    if (c.generation != 0 && c.name == body.name && same_elements(c.el, el)) {
        return {c.shape.isEmpty() ? nullptr : &c.shape, shift, c.generation};
    }

    if (!c.computed) {
        if (new_orbit_budget_ <= 0) {
            orbits_pending_ = true;
            return {nullptr, shift, 0};
        }
        --new_orbit_budget_;
        c.computed = true;
    }
    const std::vector<sim::Point2> pts = sim.get_orbit_path(i);
    c.name = body.name;
    c.el = el;
    c.shape = QPainterPath();
    c.generation = next_generation_++;
    if (pts.size() < 2) {
        return {nullptr, shift, c.generation};
    }
    // The same samples as the model takes, without the offset the model added; kept only when
    // adding the offset back gives the model's points to the last bit.
    const double period = sim::orbit_period_days(el);
    const int n = static_cast<int>(pts.size());
    std::vector<sim::Point2> own(pts.size());
    bool exact = true;
    for (int k = 0; k < n && exact; ++k) {
        const double t = el.epoch_jd + (static_cast<double>(k) / n) * period;
        const sim::Vec3 p = sim::position_at(body.name, el, t);
        own[static_cast<std::size_t>(k)] = {p.x, p.y};
        exact = p.x + shift.x == pts[static_cast<std::size_t>(k)].x &&
                p.y + shift.y == pts[static_cast<std::size_t>(k)].y;
    }
    if (!exact) {
        c.generation = 0;
        uncached_ = QPainterPath(QPointF(pts[0].x, pts[0].y));
        for (std::size_t k = 1; k < pts.size(); ++k) {
            uncached_.lineTo(pts[k].x, pts[k].y);
        }
        uncached_.lineTo(pts[0].x, pts[0].y);
        return {&uncached_, {}, 0};
    }
    c.shape.moveTo(own[0].x, own[0].y);
    for (std::size_t k = 1; k < own.size(); ++k) {
        c.shape.lineTo(own[k].x, own[k].y);
    }
    c.shape.lineTo(own[0].x, own[0].y);
    return {&c.shape, shift, c.generation};
}

QGraphicsEllipseItem* SimulationView::new_ellipse() {
    auto* item = new Pooled<QGraphicsEllipseItem>(lost_);
    scene_->addItem(item);
    return item;
}

void SimulationView::drop_pool_if_lost() {
    if (!*lost_) {
        return;
    }
    // Someone removed items: start again from an empty scene, without touching the old pointers.
    scene_->clear();
    sun_ = nullptr;
    moon_ = nullptr;
    orbits_.clear();
    discs_.clear();
    labels_.clear();
    *lost_ = false;
}

void SimulationView::update_simulation() {
    drop_pool_if_lost();
    new_orbit_budget_ = NEW_ORBITS_PER_FRAME;
    orbits_pending_ = false;
    double s = transform().m11();
    if (s == 0.0) {
        s = 1.0;
    }
    double z = 0; // stacking order: the order a fresh scene would add the items in
    const bool sun_central = sim.central == sim::body::SUN;
    if (sun_central) {
        if (sun_ == nullptr) {
            sun_ = new_ellipse();
        }
        const double r = std::max(0.00465, 5 / s);
        set_circle(sun_, 0, 0, r, Qt::NoPen, QBrush(QColor(255, 255, 0)), z++);
    } else if (sun_ != nullptr) {
        delete sun_;
        sun_ = nullptr;
    }

    const QFont font = scene_->font();
    std::size_t n_orbits = 0;
    std::size_t n_discs = 0;
    std::size_t n_labels = 0;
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
            const OrbitRef orbit = orbit_path(static_cast<int>(i));
            if (orbit.shape != nullptr) {
                if (n_orbits == orbits_.size()) {
                    auto* item = new Pooled<QGraphicsPathItem>(lost_);
                    item->setBrush(Qt::NoBrush);
                    scene_->addItem(item);
                    orbits_.push_back({item, 0, {}});
                }
                OrbitItem& slot = orbits_[n_orbits++];
                if (orbit.generation == 0 || slot.generation != orbit.generation ||
                    !(slot.shift == orbit.shift)) {
                    const bool moved = orbit.shift.x != 0.0 || orbit.shift.y != 0.0;
                    slot.item->setPath(moved ? orbit.shape->translated(orbit.shift.x, orbit.shift.y)
                                             : *orbit.shape);
                    slot.generation = orbit.generation;
                    slot.shift = orbit.shift;
                }
                QColor orbit_color = color;
                orbit_color.setAlpha(150);
                const QPen pen = cosmetic_pen(orbit_color);
                if (slot.item->pen() != pen) {
                    slot.item->setPen(pen);
                }
                slot.item->setZValue(z++);
            }
        }

        const double radius = std::max(body.true_radius_au, body.radius_px / s);
        if (n_discs == discs_.size()) {
            discs_.push_back(new_ellipse());
        }
        set_circle(discs_[n_discs++], x, y, radius, cosmetic_pen(color), QBrush(color), z++);

        if (show_labels) {
            if (n_labels == labels_.size()) {
                auto* label = new Pooled<QGraphicsSimpleTextItem>(lost_);
                scene_->addItem(label);
                labels_.push_back(label);
            }
            QGraphicsSimpleTextItem* label = labels_[n_labels++];
            const QString name = QString::fromStdString(body.name);
            if (label->text() != name) {
                label->setText(name);
            }
            if (label->font() != font) {
                label->setFont(font);
            }
            const bool dark_label = is_light_theme && color.lightness() > 200;
            const QBrush brush(dark_label ? QColor(50, 50, 50) : color);
            if (label->brush() != brush) {
                label->setBrush(brush);
            }
            label->setPos(x + radius, y + radius);
            // Constant size on screen; satellites' names smaller.
            label->setScale((parent == -1 ? 1.0 : 0.7) / s);
            label->setZValue(z++);
        }
    }
    // Items no longer drawn go.
    for (std::size_t k = n_orbits; k < orbits_.size(); ++k) {
        delete orbits_[k].item;
    }
    orbits_.resize(n_orbits);
    for (std::size_t k = n_discs; k < discs_.size(); ++k) {
        delete discs_[k];
    }
    discs_.resize(n_discs);
    for (std::size_t k = n_labels; k < labels_.size(); ++k) {
        delete labels_[k];
    }
    labels_.resize(n_labels);

    // The Moon is drawn as the body "Luna" when the model has one; without it, a marker.
    if (sim.moon_index() < 0) {
        if (moon_ == nullptr) {
            moon_ = new_ellipse();
        }
        const double mr = std::max(1.1e-05, 1.5 / s);
        const QColor grey(200, 200, 200);
        set_circle(moon_, sim.moon_pos.x, sim.moon_pos.y, mr, cosmetic_pen(grey), QBrush(grey),
                   z++);
    } else if (moon_ != nullptr) {
        delete moon_;
        moon_ = nullptr;
    }
    // The deletions above were ours.
    *lost_ = false;

    // Orbits left for later are drawn by a redraw of their own, even while the clock is paused.
    if (orbits_pending_ && !follow_up_scheduled_) {
        follow_up_scheduled_ = true;
        QTimer::singleShot(0, this, [this] {
            follow_up_scheduled_ = false;
            update_simulation();
        });
    }
}
