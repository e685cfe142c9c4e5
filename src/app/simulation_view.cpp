#include "app/simulation_view.hpp"
#include "app/label_placement.hpp"
#include "astro/angles.hpp"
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
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <tuple>

namespace {

constexpr double ZOOM_STEP = 1.15;
// Bounds of the samples of one drawn orbit.
constexpr int MIN_OUTLINE_SAMPLES = 64;
constexpr int MAX_OUTLINE_SAMPLES = 8192;
// On-screen size of the names of satellites and of minor bodies, relative to the planets'.
constexpr double SATELLITE_LABEL_SCALE = 0.7;
constexpr double MINOR_LABEL_SCALE = 0.85;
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

// The Sun's disc, in AU: its true size, or 5 pixels when that is smaller.
double sun_radius_au(double px_per_au) {
    return std::max(0.00465, 5 / px_per_au);
}

// x * a / 255 on each byte of x, rounded as Qt's raster engine rounds it (BYTE_MUL in
// qtbase's qdrawhelper_p.h), so that a dot stamped here is the dot QPainter::drawImage stamps.
quint32 byte_mul(quint32 x, quint32 a) {
    quint32 t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

// Source-over of a premultiplied sprite onto an opaque RGB32 image at `at`, clipped to it, with
// the raster engine's arithmetic: an opaque pixel replaces, a clear one leaves, any other adds
// the sprite to the image scaled by the sprite's transparency.
void stamp(QImage& image, QPoint at, const QImage& sprite) {
    const int x0 = std::max(0, at.x());
    const int x1 = std::min(image.width(), at.x() + sprite.width());
    const int y0 = std::max(0, at.y());
    const int y1 = std::min(image.height(), at.y() + sprite.height());
    for (int y = y0; y < y1; ++y) {
        auto* d = reinterpret_cast<quint32*>(image.scanLine(y));
        const auto* s = reinterpret_cast<const quint32*>(sprite.constScanLine(y - at.y()));
        for (int x = x0; x < x1; ++x) {
            const quint32 src = s[x - at.x()];
            if (src >= 0xff000000) {
                d[x] = src;
            } else if (src != 0) {
                d[x] = src + byte_mul(d[x], qAlpha(~src));
            }
        }
    }
}

// Deletes the pooled items past the first `used`.
template <class Item> void trim(std::vector<Item*>& items, std::size_t used) {
    for (std::size_t k = used; k < items.size(); ++k) {
        delete items[k];
    }
    items.resize(used);
}

} // namespace

SimulationView::SimulationView(const sim::SolarSystem& model, QWidget* parent)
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
    // The view is moved by dragging and zoomed by the wheel; scroll bars over a scene far larger
    // than the window would only take room.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
    elements_at_.clear();
    layer_ = QImage();
    faint_layer_ = QImage();
    layer_key_ = LayerKey{};
    painted_.clear();
    faint_.clear();
    faint_next_ = 0;
    label_widths_.clear();
    sun_orbits_.clear();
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
    if (outlines_.size() != sim.bodies().size()) {
        outlines_.assign(sim.bodies().size(), Outline{});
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
    const QRectF seen = mapToScene(viewport()->rect()).boundingRect();
    const Frame frame{s, std::min(sim.bodies().size(), sim.sketched_positions().size()),
                      sim.central() == sim::body::SUN ? -1 : sim.index_of(sim.central()),
                      QRectF(seen.x() * s, seen.y() * s, seen.width() * s, seen.height() * s)};
    place_sun(frame);
    collect_sun_orbits(frame);
    // Every body drawn, for the room a minor body's name needs: a name crowded already is not
    // asked for (nor measured).
    std::unique_ptr<labels::Crowding> crowding;
    if (show_labels) {
        std::vector<labels::Disc> discs;
        for (std::size_t i = 0; i < frame.count; ++i) {
            if (shown(frame, i)) {
                const sim::Vec3& p = sim.sketched_positions()[i];
                discs.push_back({i, QPointF(p.x * frame.scale, p.y * frame.scale)});
            }
        }
        crowding = std::make_unique<labels::Crowding>(discs, frame.visible);
    }
    const std::vector<NameRequest> names = draw_bodies(frame, crowding.get());
    place_names(frame, names, crowding.get());
    place_moon_marker(frame);
    // The deletions above were ours.
    *lost_ = false;
    // The layer and the minor discs are not items: ask for the paint ourselves.
    viewport()->update();
}

bool SimulationView::shown(const Frame& f, std::size_t i) const {
    return !is_minor(i) || show_minor_bodies || static_cast<int>(i) == f.central;
}

bool SimulationView::faint(const Frame& f, std::size_t i) const {
    // A minor body is drawn faint unless it is the centre of the view.
    return is_minor(i) && static_cast<int>(i) != f.central;
}

void SimulationView::place_sun(const Frame& f) {
    // The Sun where it stands in this frame: the origin when it is the centre.
    if (sun_ == nullptr) {
        sun_ = new_ellipse();
    }
    const double sun_r = sun_radius_au(f.scale);
    set_circle(sun_, sim.sun_pos().x, sim.sun_pos().y, sun_r, Qt::NoPen,
               QBrush(QColor(255, 255, 0)), Z_SUN);
}

void SimulationView::collect_sun_orbits(const Frame& f) {
    // Orbits about the Sun, for the layer: minor bodies first, beneath the planets.
    std::vector<SunOrbit> sun_orbits;
    if (show_orbits) {
        for (int pass = 0; pass < 2; ++pass) {
            // Of the minor bodies only the chosen one's, by default: the catalogue's thousands
            // are not looked at.
            const bool only_central = pass == 0 && !show_minor_orbits;
            const std::size_t from = !only_central    ? 0
                                     : f.central >= 0 ? static_cast<std::size_t>(f.central)
                                                      : f.count;
            const std::size_t to = only_central ? std::min(f.count, from + 1) : f.count;
            for (std::size_t i = from; i < to; ++i) {
                if (sim.parent_of()[i] != -1 || !shown(f, i) || is_minor(i) != (pass == 0)) {
                    continue;
                }
                // Of the minor bodies, only the chosen one shows its path by default.
                if (is_minor(i) && !show_minor_orbits && static_cast<int>(i) != f.central) {
                    continue;
                }
                QColor color =
                    faint(f, i) ? minor_line_color(is_light_theme)
                                : ink(body_color(sim.bodies()[i], is_light_theme), is_light_theme);
                if (!faint(f, i)) {
                    color.setAlpha(150);
                }
                sun_orbits.push_back(
                    {static_cast<int>(i), sun_orbit_elements(i), color, faint(f, i)});
            }
        }
    }
    sun_orbits_ = std::move(sun_orbits);
    sun_at_ = {sim.sun_pos().x, sim.sun_pos().y};
}

sim::OrbitalEl SimulationView::sun_orbit_elements(std::size_t i) {
    // A catalogue body's elements are its own; a planet's line under the precise theories is
    // evaluated once per instant, however often the view is redrawn at it (panning, zooming).
    if (is_minor(i)) {
        return sim.orbit_elements(static_cast<int>(i));
    }
    if (elements_at_.size() != sim.bodies().size()) {
        elements_at_.assign(sim.bodies().size(), ElementsAt{});
    }
    ElementsAt& c = elements_at_[i];
    if (!c.set || c.jd != sim.positions_jd() || c.model != sim.position_model() ||
        c.name != sim.bodies()[i].name || !(c.own == sim.elements()[i])) {
        c = {true,
             sim.positions_jd(),
             sim.position_model(),
             sim.bodies()[i].name,
             sim.elements()[i],
             sim.orbit_elements(static_cast<int>(i))};
    }
    return c.el;
}

double SimulationView::label_width(std::size_t i, const QFontMetricsF& metrics) {
    auto& [name, width] = label_widths_[i];
    if (name != sim.bodies()[i].name || name.empty()) {
        name = sim.bodies()[i].name;
        width = metrics.horizontalAdvance(QString::fromStdString(sim::display_name(name)));
    }
    return width;
}

void SimulationView::draw_satellite_orbit(const Frame& f, std::size_t i, const QColor& color,
                                          std::size_t& n_orbits) {
    const sim::OrbitalEl el = sim.orbit_elements(static_cast<int>(i));
    const int samples = sim::outline_samples(std::fabs(el.a), f.scale, ORBIT_TOLERANCE_PX,
                                             MIN_OUTLINE_SAMPLES, MAX_OUTLINE_SAMPLES);
    const std::vector<sim::Point2> pts = sim::orbit_outline(el, samples, 0.0);
    if (pts.size() <= 1) {
        return;
    }
    const auto& p = sim.sketched_positions()[static_cast<std::size_t>(sim.parent_of()[i])];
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
    item->setZValue(Z_ORBIT + static_cast<double>(i) / (f.count + 1));
}

std::vector<SimulationView::NameRequest>
SimulationView::draw_bodies(const Frame& f, const labels::Crowding* crowding) {
    // Minor bodies' discs, painted with the layer; a minor body at the centre is drawn like a
    // planet.
    minor_discs_.clear();
    minor_disc_color_ = minor_disc_color(is_light_theme);
    std::vector<NameRequest> names;
    names.reserve(show_labels ? f.count : 0);
    const QFont font = scene_->font();
    if (!(font == measured_font_)) {
        label_widths_.clear();
        measured_font_ = font;
    }
    if (label_widths_.size() != f.count) {
        label_widths_.assign(f.count, {});
    }
    const QFontMetricsF metrics(font);
    std::size_t n_orbits = 0;
    std::size_t n_discs = 0;
    for (std::size_t i = 0; i < f.count; ++i) {
        if (!shown(f, i)) {
            continue;
        }
        const sim::Body& body = sim.bodies()[i];
        const double x = sim.sketched_positions()[i].x;
        const double y = sim.sketched_positions()[i].y;
        const int parent = sim.parent_of()[i];
        const bool minor = faint(f, i);
        // A minor body's own colour is never drawn (it is faint grey).
        const QColor color = minor ? QColor() : body_color(body, is_light_theme);
        // A satellite's orbit about its parent, when the parent or the satellite is the centre.
        if (show_orbits && parent >= 0 &&
            (parent == f.central || static_cast<int>(i) == f.central)) {
            draw_satellite_orbit(f, i, color, n_orbits);
        }
        const double radius = std::max(body.true_radius_au, body.radius_px / f.scale);
        if (minor) {
            minor_discs_.emplace_back(x, y);
        } else {
            if (n_discs == discs_.size()) {
                discs_.push_back(new_ellipse());
            }
            // On the light background a pale disc gets a darker rim.
            set_circle(discs_[n_discs++], x, y, radius, cosmetic_pen(ink(color, is_light_theme)),
                       QBrush(color), Z_DISC + static_cast<double>(i) / (f.count + 1));
        }
        if (show_labels) {
            const labels::Tier tier = minor ? labels::Tier::minor
                                      : parent == -1 || static_cast<int>(i) == f.central
                                          ? labels::Tier::planet
                                          : labels::Tier::satellite;
            const double k = tier == labels::Tier::minor       ? MINOR_LABEL_SCALE
                             : tier == labels::Tier::satellite ? SATELLITE_LABEL_SCALE
                                                               : 1.0;
            const QPointF pos(x + radius, y + radius);
            if (minor && crowding != nullptr &&
                crowding->crowded(
                    {i, tier, body.true_radius_au,
                     QRectF(pos.x() * f.scale, pos.y() * f.scale, 0.0, metrics.height() * k)})) {
                continue;
            }
            const QRectF screen(pos.x() * f.scale, pos.y() * f.scale, label_width(i, metrics) * k,
                                metrics.height() * k);
            // A minor body's name stands only wholly on screen (labels::place_labels): the
            // thousands off it are not asked for.
            if (minor && !f.visible.contains(screen)) {
                continue;
            }
            const QColor label_color =
                minor ? minor_label_color(is_light_theme) : ink(color, is_light_theme);
            names.push_back(
                {{i, tier, body.true_radius_au, screen}, k / f.scale, pos, label_color});
        }
    }
    trim(orbits_, n_orbits);
    trim(discs_, n_discs);
    return names;
}

void SimulationView::place_names(const Frame& f, const std::vector<NameRequest>& names,
                                 const labels::Crowding* crowding) {
    // Names where there is room (see labels::place_labels): the catalogue's names appear as the
    // view zooms in on them.
    std::vector<labels::LabelBox> boxes;
    boxes.reserve(names.size());
    for (const NameRequest& n : names) {
        boxes.push_back(n.box);
    }
    const QFont font = scene_->font();
    std::size_t n_labels = 0;
    const std::vector<std::size_t> placed =
        crowding != nullptr ? labels::place_labels(boxes, *crowding, f.visible)
                            : labels::place_labels(boxes, std::vector<labels::Disc>{}, f.visible);
    for (std::size_t k : placed) {
        const NameRequest& c = names[k];
        if (n_labels == labels_.size()) {
            auto* label = new Pooled<QGraphicsSimpleTextItem>(lost_);
            scene_->addItem(label);
            labels_.push_back(label);
        }
        QGraphicsSimpleTextItem* label = labels_[n_labels++];
        const QString name =
            QString::fromStdString(sim::display_name(sim.bodies()[c.box.body].name));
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
        label->setZValue(Z_LABEL + static_cast<double>(c.box.body) / (f.count + 1));
    }
    trim(labels_, n_labels);
}

void SimulationView::place_moon_marker(const Frame& f) {
    // The Moon is drawn as the body "Luna" when the model has one; without it, a marker.
    if (sim.moon_index() < 0) {
        if (moon_ == nullptr) {
            moon_ = new_ellipse();
        }
        const double mr = std::max(1.1e-05, 1.5 / f.scale);
        const QColor grey(200, 200, 200);
        set_circle(moon_, sim.moon_pos().x, sim.moon_pos().y, mr, cosmetic_pen(grey), QBrush(grey),
                   Z_MOON);
    } else if (moon_ != nullptr) {
        delete moon_;
        moon_ = nullptr;
    }
}

namespace {

// A point of a closed orbit about its focus at eccentric anomaly E, on ecliptic axes.
sim::Point2 orbit_point(const sim::OrbitalEl& el, double E) {
    const double b = el.a * std::sqrt(1.0 - el.e * el.e);
    const sim::Vec3 p = astro::rotate_orbit(el.a * (std::cos(E) - el.e), b * std::sin(E), el.i_deg,
                                            el.Omega_deg, el.omega_deg);
    return {p.x, p.y};
}

// A bound, in pixels at px_per_au, on how far the drawn line of one closed orbit lies from that
// of another about the same focus: the greatest distance between paired points, b's at E and a's
// at E + phase. Any pairing bounds the distance between the curves; besides the same anomaly, the
// anomaly shifted by the turn of the perihelion pairs the points of a nearly circular orbit whose
// perihelion has moved along the curve, so the least of the two is taken.
double line_shift_px(const sim::OrbitalEl& a, const sim::OrbitalEl& b, double px_per_au) {
    if (a == b) {
        return 0.0;
    }
    if (!(a.e < 1.0) || !(b.e < 1.0)) {
        return std::numeric_limits<double>::infinity();
    }
    // The distance of two such paired points is a first harmonic of the anomaly: 16 samples bound
    // it within 2 %.
    constexpr int SAMPLES = 16;
    const double turn = astro::deg2rad((b.Omega_deg + b.omega_deg) - (a.Omega_deg + a.omega_deg));
    double best = std::numeric_limits<double>::infinity();
    for (const double phase : {0.0, turn}) {
        double most = 0.0;
        for (int k = 0; k < SAMPLES; ++k) {
            const double E = 2.0 * std::numbers::pi * k / SAMPLES;
            const sim::Point2 pa = orbit_point(a, E + phase);
            const sim::Point2 pb = orbit_point(b, E);
            most = std::max(most, std::hypot(pa.x - pb.x, pa.y - pb.y));
        }
        best = std::min(best, most);
    }
    return best * px_per_au * 1.02;
}

} // namespace

bool SimulationView::lines_close(const std::vector<SunOrbit>& now, double scale) const {
    if (now.size() != painted_.size()) {
        return false;
    }
    for (std::size_t k = 0; k < now.size(); ++k) {
        const SunOrbit& a = now[k];
        const SunOrbit& b = painted_[k];
        if (a.index != b.index || a.color != b.color || a.minor != b.minor) {
            return false;
        }
        // Only a planet's line moves with time; the catalogue's elements are fixed.
        if (!(a.el == b.el) && (a.minor || line_shift_px(a.el, b.el, scale) > LINE_SHIFT_PX)) {
            return false;
        }
    }
    return true;
}

void SimulationView::drawBackground(QPainter* painter, const QRectF& rect) {
    const QTransform world = painter->worldTransform();
    const QPaintDevice* device = painter->device();
    const QSize size(device->width(), device->height());
    const qreal dpr = device->devicePixelRatioF();
    // Many dots are stamped by hand into a copy of the layer, drawn at once (see stamp_dots).
    const bool by_hand =
        minor_discs_.size() >= static_cast<std::size_t>(stamp_by_hand_from) && dpr == 1.0;
    if (sun_orbits_.empty()) {
        if (by_hand) {
            if (frame_.size() != size) {
                frame_ = QImage(size, QImage::Format_RGB32);
            }
            frame_.fill(backgroundBrush().color());
        } else {
            QGraphicsView::drawBackground(painter, rect);
        }
        painted_.clear();
        faint_.clear();
        faint_next_ = 0;
    } else {
        // The layer holds the background too: an opaque image is copied, not blended.
        const LayerKey key{world, size, dpr, sun_at_, backgroundBrush().color()};
        const double s = std::sqrt(std::fabs(world.determinant()));
        if (!(key == layer_key_) || layer_.isNull() || !lines_close(sun_orbits_, s)) {
            layer_key_ = key;
            painted_ = sun_orbits_;
            start_layer();
            compose_layer();
        } else if (!layer_complete()) {
            paint_faint_slice();
            compose_layer();
        }
        if (by_hand) {
            if (frame_.size() != layer_.size() || frame_.format() != layer_.format()) {
                frame_ = QImage(layer_.size(), layer_.format());
            }
            std::memcpy(frame_.bits(), layer_.constBits(),
                        static_cast<std::size_t>(layer_.sizeInBytes()));
        } else {
            painter->save();
            painter->resetTransform();
            painter->drawImage(QPointF(0, 0), layer_);
            painter->restore();
        }
        if (!layer_complete()) {
            // The next slice in the next frame, after the events waiting now.
            QTimer::singleShot(0, viewport(), [v = viewport()] { v->update(); });
        }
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
            sprite_pixels_.clear();
            for (int y = 0; y < minor_disc_sprite_.height(); ++y) {
                const auto* row =
                    reinterpret_cast<const quint32*>(minor_disc_sprite_.constScanLine(y));
                for (int x = 0; x < minor_disc_sprite_.width(); ++x) {
                    if (row[x] != 0) {
                        sprite_pixels_.push_back({x, y, row[x]});
                    }
                }
            }
        }
        painter->save();
        painter->resetTransform();
        // Dots whose sprite reaches into the device; the edges count, as QRectF::contains has it.
        const double x_max = size.width() + HALF;
        const double y_max = size.height() + HALF;
        // The view scales and shifts, never rotates: then each point is mapped here with the very
        // operations of QTransform::map, a call less per dot.
        const bool scaled = world.type() <= QTransform::TxScale;
        const double m11 = world.m11();
        const double m22 = world.m22();
        const double dx = world.dx();
        const double dy = world.dy();
        // The sprites' corners in the device, sorted into bands of rows from the top, each band in
        // the bodies' order: stamped so, the frame is written a few rows at a time rather than
        // all over for each dot (the order of two overlapping dots in neighbouring bands is all
        // that changes, a rounding of their blended edges).
        constexpr int BAND_ROWS = 8;
        const int bands = (size.height() + 2 * HALF) / BAND_ROWS + 1;
        dot_at_.clear();
        band_of_.clear();
        band_start_.assign(static_cast<std::size_t>(bands) + 1, 0);
        for (const QPointF& p : minor_discs_) {
            const QPointF d = scaled ? QPointF(m11 * p.x() + dx, m22 * p.y() + dy) : world.map(p);
            if (d.x() >= -HALF && d.x() <= x_max && d.y() >= -HALF && d.y() <= y_max) {
                const QPoint at(static_cast<int>(std::lround(d.x())) - HALF,
                                static_cast<int>(std::lround(d.y())) - HALF);
                const int band = std::clamp((at.y() + 2 * HALF) / BAND_ROWS, 0, bands - 1);
                dot_at_.push_back(at);
                band_of_.push_back(band);
                ++band_start_[static_cast<std::size_t>(band) + 1];
            }
        }
        for (std::size_t b = 1; b < band_start_.size(); ++b) {
            band_start_[b] += band_start_[b - 1];
        }
        dot_sorted_.resize(dot_at_.size());
        for (std::size_t k = 0; k < dot_at_.size(); ++k) {
            dot_sorted_[static_cast<std::size_t>(
                band_start_[static_cast<std::size_t>(band_of_[k])]++)] = dot_at_[k];
        }
        const int inside_w = frame_.width() - 2 * HALF;
        const int inside_h = frame_.height() - 2 * HALF;
        uchar* const bits = by_hand ? frame_.bits() : nullptr;
        const qsizetype stride = frame_.bytesPerLine();
        for (const QPoint& at : dot_sorted_) {
            if (by_hand && at.x() >= 0 && at.y() >= 0 && at.x() <= inside_w && at.y() <= inside_h) {
                // Wholly inside: only the sprite's pixels that are not clear, as stamp() blends
                // them.
                for (const SpritePixel& sp : sprite_pixels_) {
                    auto* d = reinterpret_cast<quint32*>(bits + (at.y() + sp.dy) * stride) +
                              at.x() + sp.dx;
                    *d = sp.argb >= 0xff000000 ? sp.argb : sp.argb + byte_mul(*d, qAlpha(~sp.argb));
                }
            } else if (by_hand) {
                stamp(frame_, at, minor_disc_sprite_);
            } else {
                painter->drawImage(at, minor_disc_sprite_);
            }
        }
        if (by_hand) {
            painter->drawImage(QPointF(0, 0), frame_);
        }
        painter->restore();
    }
}

SimulationView::LayerView SimulationView::layer_view() const {
    LayerView v;
    v.world = layer_key_.world;
    v.scale = std::sqrt(std::fabs(v.world.determinant()));
    // What is on screen, relative to the Sun.
    const QRectF visible = v.world.inverted()
                               .mapRect(QRectF(QPointF(0, 0), QSizeF(layer_key_.size)))
                               .translated(-sun_at_.x, -sun_at_.y);
    std::tie(v.nearest, v.farthest) = distance_range(visible);
    v.sun_px = sun_radius_au(v.scale) * v.scale;
    return v;
}

bool SimulationView::screen_line(const SunOrbit& o, const LayerView& v, bool cached) {
    const sim::ApsisDistances apsides = sim::apsis_distances(o.el);
    // Every point of an inclined orbit projects at least q cos i from the Sun.
    const double inner = apsides.q * std::fabs(std::cos(o.el.i_deg * std::numbers::pi / 180.0));
    const double margin = 2.0 / v.scale;
    if (v.farthest < inner - margin || v.nearest > apsides.Q + margin) {
        return false;
    }
    const sim::OrbitDetail d =
        sim::orbit_detail(o.el, v.scale, v.sun_px, ORBIT_TOLERANCE_PX, MIN_OUTLINE_SAMPLES,
                          MAX_OUTLINE_SAMPLES, OPEN_ORBIT_EXTENT_AU);
    if (d.samples == 0) {
        return false;
    }
    // The faint orbits are many and each painted once per layer: their shapes are not kept.
    std::vector<sim::Point2> fresh;
    if (!cached) {
        fresh = sim::orbit_outline(o.el, d.samples, d.r_max_au);
    }
    const auto& pts =
        cached ? outline_of(static_cast<std::size_t>(o.index), o.el, d.samples, d.r_max_au) : fresh;
    if (pts.size() < 2) {
        return false;
    }
    scratch_.clear();
    for (const sim::Point2& pt : pts) {
        scratch_.push_back(v.world.map(QPointF(sun_at_.x + pt.x, sun_at_.y + pt.y)));
    }
    if (o.el.e < 1.0) {
        scratch_.push_back(scratch_.front());
    }
    return true;
}

void SimulationView::start_layer() {
    faint_.clear();
    for (std::size_t k = 0; k < painted_.size(); ++k) {
        if (painted_[k].minor) {
            faint_.push_back(k);
        }
    }
    faint_next_ = 0;
    faint_layer_ = QImage();
    if (!faint_.empty()) {
        const qreal dpr = layer_key_.dpr;
        faint_layer_ = QImage(layer_key_.size * dpr, QImage::Format_RGB32);
        faint_layer_.setDevicePixelRatio(dpr);
        faint_layer_.fill(layer_key_.background);
        paint_faint_slice();
    }
}

void SimulationView::paint_faint_slice() {
    // Thin faint lines gain nothing from antialiasing and cost most of a frame with it; all of one
    // colour go into one path, stroked at once.
    QPainter p(&faint_layer_);
    p.setRenderHint(QPainter::Antialiasing, false);
    const LayerView v = layer_view();
    QPainterPath batch;
    QColor batch_color;
    auto flush = [&] {
        if (!batch.isEmpty()) {
            p.setPen(cosmetic_pen(batch_color));
            p.drawPath(batch);
            batch.clear();
        }
    };
    int segments = 0;
    while (faint_next_ < faint_.size() && segments < layer_slice_segments) {
        const SunOrbit& o = painted_[faint_[faint_next_++]];
        if (!screen_line(o, v, false)) {
            continue;
        }
        if (o.color != batch_color) {
            flush();
            batch_color = o.color;
        }
        batch.moveTo(scratch_.front());
        for (std::size_t k = 1; k < scratch_.size(); ++k) {
            batch.lineTo(scratch_[k]);
        }
        segments += static_cast<int>(scratch_.size()) - 1;
    }
    flush();
}

void SimulationView::compose_layer() {
    ++layer_paints_;
    if (faint_.empty()) {
        const qreal dpr = layer_key_.dpr;
        layer_ = QImage(layer_key_.size * dpr, QImage::Format_RGB32);
        layer_.setDevicePixelRatio(dpr);
        layer_.fill(layer_key_.background);
    } else {
        layer_ = faint_layer_.copy();
    }
    // The planets' (and the chosen body's) orbits over the faint ones.
    QPainter p(&layer_);
    p.setRenderHint(QPainter::Antialiasing, true);
    const LayerView v = layer_view();
    for (const SunOrbit& o : painted_) {
        if (o.minor || !screen_line(o, v, true)) {
            continue;
        }
        p.setPen(cosmetic_pen(o.color));
        p.drawPolyline(scratch_.data(), static_cast<int>(scratch_.size()));
    }
}
