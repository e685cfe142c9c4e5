#include "app/simulation_view.hpp"
#include "simulation/body_names.hpp"
#include "simulation/orbit_outline.hpp"

#include <QBrush>
#include <QFontMetricsF>
#include <QGraphicsEllipseItem>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

namespace {

constexpr double ZOOM_STEP = 1.15;
// Bounds of the samples of one drawn orbit.
constexpr int MIN_OUTLINE_SAMPLES = 64;
constexpr int MAX_OUTLINE_SAMPLES = 8192;
// On-screen size of the names of satellites and of minor bodies, relative to the planets'.
constexpr double SATELLITE_LABEL_SCALE = 0.7;
constexpr double MINOR_LABEL_SCALE = 0.85;
// A minor body's name needs this much sky, in pixels, free of other bodies around it, and this much
// space from other names: in a crowded belt the names wait until the zoom spreads the bodies out.
constexpr double MINOR_LABEL_ROOM_PX = 14;
constexpr double MINOR_LABEL_SPACING_PX = 12;
// Stacking: satellites' orbits, the Sun, discs, names, the Moon marker; within a band, model order.
constexpr double Z_ORBIT = 1, Z_SUN = 2, Z_DISC = 3, Z_LABEL = 4, Z_MOON = 5;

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

// Lines and names on the light background: a pale colour is darkened to the same hue, so a
// yellow planet stays yellow yet reads on white.
QColor ink(const QColor& c, bool light) {
    constexpr int MAX_LIGHTNESS_ON_LIGHT = 100;
    if (!light || c.lightness() <= MAX_LIGHTNESS_ON_LIGHT) {
        return c;
    }
    return QColor::fromHsl(c.hslHue(), c.hslSaturation(), MAX_LIGHTNESS_ON_LIGHT);
}

// Minor bodies in a neutral grey that is faint on black and on the light background alike.
QColor minor_line_color(bool light) {
    return light ? QColor(90, 90, 110, 30) : QColor(150, 150, 165, 38);
}
QColor minor_disc_color(bool light) {
    return light ? QColor(95, 95, 110) : QColor(150, 150, 165);
}
QColor minor_label_color(bool light) {
    return light ? QColor(85, 85, 100) : QColor(165, 165, 180);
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

// Nearest and farthest distances from the origin to a rectangle.
std::pair<double, double> distance_range(const QRectF& r) {
    const double nx = std::clamp(0.0, r.left(), r.right());
    const double ny = std::clamp(0.0, r.top(), r.bottom());
    const double fx = std::max(std::fabs(r.left()), std::fabs(r.right()));
    const double fy = std::max(std::fabs(r.top()), std::fabs(r.bottom()));
    return {std::hypot(nx, ny), std::hypot(fx, fy)};
}

// Rectangles and points on screen, bucketed in square cells, for the label overlap tests.
class ScreenGrid {
public:
    static constexpr double CELL = 64.0;
    void add_point(QPointF p, int id) { cells_[key(cell(p.x()), cell(p.y()))].push_back(id); }
    void add_rect(const QRectF& r, int id) {
        for_cells(r, [&](std::int64_t k) { cells_[k].push_back(id); });
    }
    template <class F> bool any_in(const QRectF& r, F&& hit) const {
        bool found = false;
        for_cells(r, [&](std::int64_t k) {
            if (found) {
                return;
            }
            const auto it = cells_.find(k);
            if (it != cells_.end()) {
                for (int id : it->second) {
                    if (hit(id)) {
                        found = true;
                        return;
                    }
                }
            }
        });
        return found;
    }

private:
    static std::int64_t cell(double v) { return static_cast<std::int64_t>(std::floor(v / CELL)); }
    static std::int64_t key(std::int64_t cx, std::int64_t cy) {
        return (cx << 32) ^ (cy & 0xffffffff);
    }
    template <class F> void for_cells(const QRectF& r, F&& f) const {
        for (std::int64_t cx = cell(r.left()); cx <= cell(r.right()); ++cx) {
            for (std::int64_t cy = cell(r.top()); cy <= cell(r.bottom()); ++cy) {
                f(key(cx, cy));
            }
        }
    }
    std::unordered_map<std::int64_t, std::vector<int>> cells_;
};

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
    // the union of many small regions.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    set_theme(false);
    setDragMode(QGraphicsView::ScrollHandDrag);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    // A window growing to its maximised size keeps the centre in the middle.
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    scale(100, 100);
    centerOn(0, 0);
}

SimulationView::~SimulationView() {
    // The model may be gone already: detaching the scene scrolls, which must not redraw.
    tearing_down_ = true;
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

void SimulationView::scrollContentsBy(int dx, int dy) {
    QGraphicsView::scrollContentsBy(dx, dy);
    // Which minor bodies have room for a name depends on what is on screen.
    if (show_labels && show_minor_bodies && !tearing_down_) {
        update_simulation();
    }
}

bool SimulationView::is_minor(std::size_t i) const {
    return i < sim.bodies.size() && sim.parent_of[i] == -1 && sim.elements[i].is_jpl;
}

QStringList SimulationView::placed_labels() const {
    QStringList out;
    for (const auto* label : labels_) {
        out.append(label->text());
    }
    return out;
}

std::vector<int> SimulationView::sun_orbits() const {
    std::vector<int> out;
    out.reserve(sun_orbits_.size());
    for (const auto& o : sun_orbits_) {
        out.push_back(o.index);
    }
    return out;
}

void SimulationView::drop_caches() {
    outlines_.clear();
    layer_ = QImage();
    layer_key_ = LayerKey{};
    label_widths_.clear();
    sun_orbits_.clear();
    ++sun_orbits_generation_;
    drop_pool();
}

QGraphicsEllipseItem* SimulationView::new_ellipse() {
    auto* item = new Pooled<QGraphicsEllipseItem>(lost_);
    scene_->addItem(item);
    return item;
}

void SimulationView::drop_pool_if_lost() {
    if (*lost_) {
        drop_pool();
    }
}

void SimulationView::drop_pool() {
    // Start again from an empty scene, without touching pointers that may be gone.
    scene_->clear();
    sun_ = nullptr;
    moon_ = nullptr;
    orbits_.clear();
    discs_.clear();
    labels_.clear();
    *lost_ = false;
}

const std::vector<sim::Point2>& SimulationView::outline_of(std::size_t i, const sim::OrbitalEl& el,
                                                           int count, double r_max) {
    if (outlines_.size() != sim.bodies.size()) {
        outlines_.assign(sim.bodies.size(), Outline{});
    }
    Outline& o = outlines_[i];
    if (o.count != count || o.r_max != r_max || !(o.el == el)) {
        o.el = el;
        o.count = count;
        o.r_max = r_max;
        o.points = sim::orbit_outline(el, count, r_max);
    }
    return o.points;
}

void SimulationView::update_simulation() {
    drop_pool_if_lost();
    double s = transform().m11();
    if (s == 0.0) {
        s = 1.0;
    }
    const std::size_t count = std::min(sim.bodies.size(), sim.positions.size());
    const int central = sim.central == sim::body::SUN ? -1 : sim.index_of(sim.central);

    // The Sun where it stands in this frame: the origin when it is the centre.
    if (sun_ == nullptr) {
        sun_ = new_ellipse();
    }
    const double sun_r = std::max(0.00465, 5 / s);
    set_circle(sun_, sim.sun_pos.x, sim.sun_pos.y, sun_r, Qt::NoPen, QBrush(QColor(255, 255, 0)),
               Z_SUN);

    auto shown = [&](std::size_t i) {
        return !is_minor(i) || show_minor_bodies || static_cast<int>(i) == central;
    };
    // A minor body is drawn faint unless it is the centre of the view.
    auto faint = [&](std::size_t i) { return is_minor(i) && static_cast<int>(i) != central; };

    // Orbits about the Sun, for the layer: minor bodies first, beneath the planets.
    std::vector<SunOrbit> sun_orbits;
    if (show_orbits) {
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t i = 0; i < count; ++i) {
                if (sim.parent_of[i] != -1 || !shown(i) || is_minor(i) != (pass == 0)) {
                    continue;
                }
                QColor color = faint(i)
                                   ? minor_line_color(is_light_theme)
                                   : ink(body_color(sim.bodies[i], is_light_theme), is_light_theme);
                if (!faint(i)) {
                    color.setAlpha(150);
                }
                sun_orbits.push_back({static_cast<int>(i), sim.orbit_elements(static_cast<int>(i)),
                                      color, faint(i)});
            }
        }
    }
    if (sun_orbits != sun_orbits_) {
        sun_orbits_ = std::move(sun_orbits);
        ++sun_orbits_generation_;
    }
    sun_at_ = {sim.sun_pos.x, sim.sun_pos.y};

    // Minor bodies' discs, painted with the layer; a minor body at the centre is drawn like a
    // planet.
    minor_discs_.clear();
    minor_disc_color_ = minor_disc_color(is_light_theme);

    struct Candidate {
        std::size_t index;
        int tier; // 0 planets and the centre, 1 satellites, 2 minor bodies
        QRectF screen;
        double scale;
        QPointF pos;
        QColor color;
    };
    std::vector<Candidate> candidates;
    const QFont font = scene_->font();
    if (!(font == measured_font_)) {
        label_widths_.clear();
        measured_font_ = font;
    }
    if (label_widths_.size() != count) {
        label_widths_.assign(count, {});
    }
    const QFontMetricsF metrics(font);
    auto label_width = [&](std::size_t i) {
        auto& [name, width] = label_widths_[i];
        if (name != sim.bodies[i].name || name.empty()) {
            name = sim.bodies[i].name;
            width = metrics.horizontalAdvance(QString::fromStdString(name));
        }
        return width;
    };

    std::size_t n_orbits = 0;
    std::size_t n_discs = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!shown(i)) {
            continue;
        }
        const sim::Body& body = sim.bodies[i];
        const double x = sim.positions[i].x;
        const double y = sim.positions[i].y;
        const int parent = sim.parent_of[i];
        const bool minor = faint(i);
        const QColor color = body_color(body, is_light_theme);

        // A satellite's orbit about its parent, when the parent or the satellite is the centre.
        if (show_orbits && parent >= 0 && (parent == central || static_cast<int>(i) == central)) {
            const sim::OrbitalEl el = sim.orbit_elements(static_cast<int>(i));
            const int samples = sim::outline_samples(std::fabs(el.a), s, ORBIT_TOLERANCE_PX,
                                                     MIN_OUTLINE_SAMPLES, MAX_OUTLINE_SAMPLES);
            const std::vector<sim::Point2> pts = sim::orbit_outline(el, samples, 0.0);
            if (pts.size() > 1) {
                const auto& p = sim.positions[static_cast<std::size_t>(parent)];
                QPainterPath path(QPointF(p.x + pts[0].x, p.y + pts[0].y));
                for (std::size_t k = 1; k < pts.size(); ++k) {
                    path.lineTo(p.x + pts[k].x, p.y + pts[k].y);
                }
                path.closeSubpath();
                if (n_orbits == orbits_.size()) {
                    auto* item = new Pooled<QGraphicsPathItem>(lost_);
                    item->setBrush(Qt::NoBrush);
                    scene_->addItem(item);
                    orbits_.push_back(item);
                }
                QGraphicsPathItem* item = orbits_[n_orbits++];
                item->setPath(path);
                QColor orbit_color = ink(color, is_light_theme);
                orbit_color.setAlpha(150);
                const QPen pen = cosmetic_pen(orbit_color);
                if (item->pen() != pen) {
                    item->setPen(pen);
                }
                item->setZValue(Z_ORBIT + static_cast<double>(i) / (count + 1));
            }
        }

        double radius = std::max(body.true_radius_au, body.radius_px / s);
        if (minor) {
            minor_discs_.emplace_back(x, y);
        } else {
            if (n_discs == discs_.size()) {
                discs_.push_back(new_ellipse());
            }
            // On the light background a pale disc gets a darker rim.
            set_circle(discs_[n_discs++], x, y, radius, cosmetic_pen(ink(color, is_light_theme)),
                       QBrush(color), Z_DISC + static_cast<double>(i) / (count + 1));
        }

        if (show_labels) {
            const int tier = minor ? 2 : parent == -1 ? 0 : static_cast<int>(i) == central ? 0 : 1;
            const double k = tier == 2   ? MINOR_LABEL_SCALE
                             : tier == 1 ? SATELLITE_LABEL_SCALE
                                         : 1.0;
            const QPointF pos(x + radius, y + radius);
            const QRectF screen(pos.x() * s, pos.y() * s, label_width(i) * k, metrics.height() * k);
            const QColor label_color =
                minor ? minor_label_color(is_light_theme) : ink(color, is_light_theme);
            candidates.push_back({i, tier, screen, k / s, pos, label_color});
        }
    }
    for (std::size_t k = n_orbits; k < orbits_.size(); ++k) {
        delete orbits_[k];
    }
    orbits_.resize(n_orbits);
    for (std::size_t k = n_discs; k < discs_.size(); ++k) {
        delete discs_[k];
    }
    discs_.resize(n_discs);

    // Names where there is room: a name is placed only if it overlaps no name placed before it,
    // planets first, then satellites, then minor bodies largest first; a minor body's name also
    // needs a patch of sky free of other bodies, so the catalogue's names appear as the view zooms
    // in on them.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [this](const Candidate& a, const Candidate& b) {
                         if (a.tier != b.tier) {
                             return a.tier < b.tier;
                         }
                         return a.tier == 2 && sim.bodies[a.index].true_radius_au >
                                                   sim.bodies[b.index].true_radius_au;
                     });
    ScreenGrid discs_on_screen;
    if (!candidates.empty()) {
        for (std::size_t i = 0; i < count; ++i) {
            if (shown(i)) {
                discs_on_screen.add_point(QPointF(sim.positions[i].x * s, sim.positions[i].y * s),
                                          static_cast<int>(i));
            }
        }
    }
    // The viewport in the same scaled coordinates as the names.
    const QRectF viewport_scene = mapToScene(viewport()->rect()).boundingRect();
    const QRectF visible(viewport_scene.x() * s, viewport_scene.y() * s, viewport_scene.width() * s,
                         viewport_scene.height() * s);
    ScreenGrid placed_grid;
    std::vector<QRectF> placed_rects;
    std::size_t n_labels = 0;
    for (const Candidate& c : candidates) {
        const QRectF r = c.screen.adjusted(-1, -1, 1, 1);
        if (placed_grid.any_in(
                r, [&](int id) { return placed_rects[std::size_t(id)].intersects(r); })) {
            continue;
        }
        if (c.tier == 2) {
            // Only on screen, with a margin of free sky around the name and from other names.
            if (!visible.contains(c.screen)) {
                continue;
            }
            const QRectF spaced =
                c.screen.adjusted(-MINOR_LABEL_SPACING_PX, -MINOR_LABEL_SPACING_PX,
                                  MINOR_LABEL_SPACING_PX, MINOR_LABEL_SPACING_PX);
            if (placed_grid.any_in(spaced, [&](int id) {
                    return placed_rects[std::size_t(id)].intersects(spaced);
                })) {
                continue;
            }
            const QRectF room = c.screen.adjusted(-MINOR_LABEL_ROOM_PX, -MINOR_LABEL_ROOM_PX,
                                                  MINOR_LABEL_ROOM_PX, MINOR_LABEL_ROOM_PX);
            const bool crowded = discs_on_screen.any_in(room, [&](int id) {
                if (static_cast<std::size_t>(id) == c.index) {
                    return false;
                }
                const auto& p = sim.positions[static_cast<std::size_t>(id)];
                return room.contains(QPointF(p.x * s, p.y * s));
            });
            if (crowded) {
                continue;
            }
        }
        placed_grid.add_rect(r, static_cast<int>(placed_rects.size()));
        placed_rects.push_back(r);

        if (n_labels == labels_.size()) {
            auto* label = new Pooled<QGraphicsSimpleTextItem>(lost_);
            scene_->addItem(label);
            labels_.push_back(label);
        }
        QGraphicsSimpleTextItem* label = labels_[n_labels++];
        const QString name = QString::fromStdString(sim.bodies[c.index].name);
        if (label->text() != name) {
            label->setText(name);
        }
        if (label->font() != font) {
            label->setFont(font);
        }
        const QBrush brush(c.color);
        if (label->brush() != brush) {
            label->setBrush(brush);
        }
        label->setPos(c.pos);
        // Constant size on screen.
        label->setScale(c.scale);
        label->setZValue(Z_LABEL + static_cast<double>(c.index) / (count + 1));
    }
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
                   Z_MOON);
    } else if (moon_ != nullptr) {
        delete moon_;
        moon_ = nullptr;
    }
    // The deletions above were ours.
    *lost_ = false;
    // The layer and the minor discs are not items: ask for the paint ourselves.
    viewport()->update();
}

void SimulationView::drawBackground(QPainter* painter, const QRectF& rect) {
    const QTransform world = painter->worldTransform();
    const QPaintDevice* device = painter->device();
    const QSize size(device->width(), device->height());
    const qreal dpr = device->devicePixelRatioF();
    if (sun_orbits_.empty()) {
        QGraphicsView::drawBackground(painter, rect);
    } else {
        // The layer holds the background too: an opaque image is copied, not blended.
        const LayerKey key{
            world, size, dpr, sun_at_, sun_orbits_generation_, backgroundBrush().color()};
        if (!(key == layer_key_) || layer_.isNull()) {
            paint_layer(world, size, dpr);
            layer_key_ = key;
        }
        painter->save();
        painter->resetTransform();
        painter->drawImage(QPointF(0, 0), layer_);
        painter->restore();
    }
    if (!minor_discs_.empty()) {
        // One small antialiased disc, stamped at whole pixels: thousands of them per frame.
        constexpr int HALF = 3;
        constexpr double R = 1.3; // pixels
        if (minor_disc_sprite_.isNull() || minor_disc_sprite_color_ != minor_disc_color_) {
            minor_disc_sprite_ = QImage(2 * HALF, 2 * HALF, QImage::Format_ARGB32_Premultiplied);
            minor_disc_sprite_.fill(Qt::transparent);
            QPainter sp(&minor_disc_sprite_);
            sp.setRenderHint(QPainter::Antialiasing, true);
            sp.setPen(Qt::NoPen);
            sp.setBrush(minor_disc_color_);
            sp.drawEllipse(QPointF(HALF, HALF), R, R);
            minor_disc_sprite_color_ = minor_disc_color_;
        }
        painter->save();
        painter->resetTransform();
        const QRectF bounds =
            QRectF(QPointF(0, 0), QSizeF(size)).adjusted(-HALF, -HALF, HALF, HALF);
        for (const QPointF& p : minor_discs_) {
            const QPointF d = world.map(p);
            if (bounds.contains(d)) {
                painter->drawImage(QPoint(static_cast<int>(std::lround(d.x())) - HALF,
                                          static_cast<int>(std::lround(d.y())) - HALF),
                                   minor_disc_sprite_);
            }
        }
        painter->restore();
    }
}

void SimulationView::paint_layer(const QTransform& world, const QSize& size, qreal dpr) {
    ++layer_paints_;
    layer_ = QImage(size * dpr, QImage::Format_RGB32);
    layer_.setDevicePixelRatio(dpr);
    layer_.fill(backgroundBrush().color());
    QPainter p(&layer_);
    const double s = std::sqrt(std::fabs(world.determinant()));
    // What is on screen, relative to the Sun, for culling whole orbits.
    const QRectF visible = world.inverted()
                               .mapRect(QRectF(QPointF(0, 0), QSizeF(size)))
                               .translated(-sun_at_.x, -sun_at_.y);
    const auto [nearest, farthest] = distance_range(visible);
    const double margin = 2.0 / s;
    for (const SunOrbit& o : sun_orbits_) {
        const sim::ApsisDistances apsides = sim::apsis_distances(o.el);
        // Every point of an inclined orbit projects at least q cos i from the Sun.
        const double inner = apsides.q * std::fabs(std::cos(o.el.i_deg * std::numbers::pi / 180.0));
        if (farthest < inner - margin || nearest > apsides.Q + margin) {
            continue;
        }
        const bool open = o.el.e >= 1.0;
        const double r_max = open ? std::max(OPEN_ORBIT_EXTENT_AU, 3 * apsides.q) : 0.0;
        const int samples = sim::outline_samples(open ? r_max : o.el.a, s, ORBIT_TOLERANCE_PX,
                                                 MIN_OUTLINE_SAMPLES, MAX_OUTLINE_SAMPLES);
        const auto& pts = outline_of(static_cast<std::size_t>(o.index), o.el, samples, r_max);
        if (pts.size() < 2) {
            continue;
        }
        scratch_.clear();
        for (const sim::Point2& pt : pts) {
            scratch_.push_back(world.map(QPointF(sun_at_.x + pt.x, sun_at_.y + pt.y)));
        }
        if (!open) {
            scratch_.push_back(scratch_.front());
        }
        // Thin faint lines gain nothing from antialiasing and cost most of a frame with it.
        p.setRenderHint(QPainter::Antialiasing, !o.minor);
        p.setPen(cosmetic_pen(o.color));
        p.drawPolyline(scratch_.data(), static_cast<int>(scratch_.size()));
    }
}
