#include "forms/sky_map_view.hpp"

#include "astro/angles.hpp"
#include "database/database.hpp"
#include "io/console.hpp"
#include "simulation/body_names.hpp"
#include "simulation/solar_system.hpp"
#include "store/sky_chart_store.hpp"

#include <QBrush>
#include <QFont>
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QMouseEvent>
#include <QPen>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <unordered_map>

namespace {

// Naked-eye limit: fainter stars are not loaded.
constexpr double MAG_LIMIT = 6.5;
constexpr double SELECTABLE_MAG = 5.0;
constexpr double LABEL_MAG = 2.5;
constexpr double WHEEL_FACTOR = 1.15;
// Pixels around a click within which a marker or a star counts as clicked: the markers are a few
// pixels wide at any zoom.
constexpr int PICK_RADIUS_PX = 5;
// Which of several items under a click is picked: the Moon and the planets before the Sun, all
// before the small bodies of the catalogue, all before the stars (rank 0). Kept as item data
// rather than as stacking values: a stacking value on a few hundred items makes the scene sort
// and search its whole item list whenever items come and go.
constexpr int PICK_RANK = Qt::UserRole + 1;
constexpr int RANK_MINOR = 1;
constexpr int RANK_SUN = 2;
constexpr int RANK_MAJOR = 3;
// The two markers' labels, made once: the chart is refreshed on every tick of the clock.
const QString MOON_LABEL = QString::fromUtf8(sim::body::MOON);
const QString SUN_LABEL = QString::fromUtf8(sim::body::SUN);

} // namespace

SkyMapView::SkyMapView(const sim::SolarSystem& model, QWidget* parent)
    : QGraphicsView(parent), sim(model), scene_(new QGraphicsScene(this)) {
    setScene(scene_);
    setRenderHint(QPainter::Antialiasing);
    setBackgroundBrush(QColor(10, 10, 20));
    setDragMode(QGraphicsView::ScrollHandDrag);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setOptimizationFlags(QGraphicsView::DontAdjustForAntialiasing |
                         QGraphicsView::DontSavePainterState);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    stars_wait_ = new DatabaseWait(
        this,
        [this](int timeout_ms) {
            stars.clear();
            std::vector<StarRow> rows;
            for (store::ChartStar& star :
                 store::read_chart_stars(db_path(), MAG_LIMIT, timeout_ms)) {
                rows.push_back({star.hip_id, QString::fromStdString(star.name), star.ra_hours,
                                star.dec_deg, star.magnitude, star.color_bv});
            }
            stars = std::move(rows);
        },
        QStringLiteral("las estrellas"), "Failed to load stars");
    connect(stars_wait_, &DatabaseWait::done, this, [this] {
        if (background_drawn) {
            // The chart was drawn without its stars (and figures): draw it again with them.
            constellation_lines.reset();
            clear_chart();
            update_sky();
        }
    });
    load_stars();
    draw_background();
    background_drawn = true;
}

std::string SkyMapView::db_path() const {
    return db::get_db_path();
}

void SkyMapView::load_stars() {
    stars_wait_->try_read();
}

SkyMapView::StarsState SkyMapView::stars_state() const {
    switch (stars_wait_->state()) {
    case DatabaseWait::State::Done:
        return StarsState::Loaded;
    case DatabaseWait::State::Waiting:
        return StarsState::Waiting;
    case DatabaseWait::State::Failed:
        break;
    }
    return StarsState::Unreadable;
}

QColor SkyMapView::star_color(double magnitude, std::optional<double> color_bv) {
    const int alpha = std::clamp(static_cast<int>(255 - 30 * magnitude), 50, 255);
    // A star without a B-V index is drawn white.
    const double bv = color_bv.value_or(0.0);
    if (bv < 0) {
        return QColor(200, 220, 255, alpha);
    }
    if (bv < 0.5) {
        return QColor(255, 255, 255, alpha);
    }
    if (bv < 1.0) {
        return QColor(255, 255, 200, alpha);
    }
    if (bv < 1.5) {
        return QColor(255, 200, 150, alpha);
    }
    return QColor(255, 150, 150, alpha);
}

double SkyMapView::star_size(double magnitude) {
    return std::max(0.5, 3.0 - 0.4 * magnitude);
}

QGraphicsItem* SkyMapView::add_label(const QString& text, const QColor& color, double x, double y) {
    auto* item = scene_->addSimpleText(text);
    item->setBrush(color);
    item->setPos(x, y);
    // Labels keep their size in pixels at any zoom.
    item->setFlag(QGraphicsItem::ItemIgnoresTransformations);
    return item;
}

QGraphicsItem* SkyMapView::add_label_at(const QString& text, const QColor& color, QPointF at,
                                        QPointF offset_px) {
    QGraphicsItem* item = add_label(text, color, at.x(), at.y());
    // The item's own transform applies in pixels: the label keeps its place beside the point.
    item->setTransform(QTransform::fromTranslate(offset_px.x(), offset_px.y()));
    return item;
}

void SkyMapView::draw_background() {
    int ra_step_min = 60;
    int dec_step_deg = 10;
    if (zoom_level > 15.0) {
        ra_step_min = 10;
        dec_step_deg = 1;
    } else if (zoom_level > 5.0) {
        ra_step_min = 30;
        dec_step_deg = 5;
    }

    const double left = 24 * scale_ra;
    if (show_grid) {
        QPen pen(QColor(40, 40, 60));
        pen.setWidth(0); // cosmetic: one pixel at any zoom
        const QColor text(80, 80, 100);
        for (int dec = -90; dec <= 90; dec += dec_step_deg) {
            const double y = dec * scale_dec;
            scene_->addLine(0, y, left, y, pen);
            if (dec != 0) {
                add_label(QString::number(dec) + QStringLiteral("°"), text, -20, y);
            }
        }
        // Whole minutes, so that 24 h is reached exactly and both edges get a line.
        for (int minutes = 0; minutes <= 24 * 60; minutes += ra_step_min) {
            const double x = minutes / 60.0 * scale_ra;
            scene_->addLine(x, -90 * scale_dec, x, 90 * scale_dec, pen);
            const int h = minutes / 60;
            const int m = minutes % 60;
            add_label(m == 0 ? QStringLiteral("%1h").arg(h)
                             : QStringLiteral("%1h%2m").arg(h).arg(m),
                      text, x, 0);
        }
    } else {
        QPen pen(QColor(50, 50, 70));
        pen.setWidth(0);
        scene_->addLine(0, 0, left, 0, pen);
    }

    if (show_constellations) {
        draw_constellations();
    }

    const bool labels_allowed = zoom_level > 0.8;
    for (const StarRow& s : stars) {
        const double size = star_size(s.magnitude);
        const double px = s.ra_hours * scale_ra;
        const double py = s.dec_deg * scale_dec;
        auto* disc = scene_->addEllipse(px - size / 2, py - size / 2, size, size, Qt::NoPen,
                                        star_color(s.magnitude, s.color_bv));
        if (s.magnitude < SELECTABLE_MAG) {
            QVariantMap info{{"name", s.name},
                             {"type", QStringLiteral("Estrella")},
                             {"ra", s.ra_hours},
                             {"dec", s.dec_deg},
                             {"mag", s.magnitude}};
            if (s.color_bv) {
                info.insert("bv", *s.color_bv);
            }
            disc->setData(Qt::UserRole, info);
        }
        if (labels_allowed && show_names && s.magnitude < LABEL_MAG) {
            const QString label = s.name.section('(', 0, 0).trimmed();
            bool digits_only = !label.isEmpty();
            for (const QChar c : label) {
                digits_only = digits_only && c.isDigit();
            }
            if (!label.isEmpty() && !digits_only && !label.startsWith(QLatin1String("HIP"))) {
                // Just past the disc as drawn at the zoom of this build: the disc scales with
                // the view, its label does not.
                const double offset = size / 2 * zoom_level + 1;
                add_label_at(label, QColor(150, 150, 150), QPointF(px, py),
                             QPointF(offset, offset));
            }
        }
    }
}

void SkyMapView::draw_constellations() {
    QPen pen(QColor(50, 80, 120, 150));
    pen.setWidth(0); // cosmetic: one pixel at any zoom

    if (stars_state() == StarsState::Waiting) {
        // Read with the stars, once the database is free.
        return;
    }
    if (!constellation_lines) {
        constellation_lines.emplace();
        try {
            *constellation_lines =
                store::read_figure_segments(db_path(), DatabaseWait::TRY_TIMEOUT_MS);
        } catch (const std::exception& e) {
            console::report("Error loading constellation lines", e);
        }
    }

    std::unordered_map<long long, std::pair<double, double>> where;
    where.reserve(stars.size());
    for (const StarRow& s : stars) {
        if (s.hip_id != 0) {
            where[s.hip_id] = {s.ra_hours, s.dec_deg};
        }
    }
    for (const auto& [hip1, hip2] : *constellation_lines) {
        const auto a = where.find(hip1);
        const auto b = where.find(hip2);
        if (a == where.end() || b == where.end()) {
            continue;
        }
        const auto [ra1, dec1] = a->second;
        const auto [ra2, dec2] = b->second;
        // A segment across the 0 h / 24 h edge would run the whole width of the chart.
        if (std::fabs(ra1 - ra2) < 12.0) {
            scene_->addLine(ra1 * scale_ra, dec1 * scale_dec, ra2 * scale_ra, dec2 * scale_dec,
                            pen);
        }
    }

    if (show_names && zoom_level > 0.6) {
        try {
            const std::vector<store::FigurePoint> points =
                store::read_figure_points(db_path(), DatabaseWait::TRY_TIMEOUT_MS);
            // The right ascensions are averaged as directions on the circle, so that a figure
            // across 0 h (Pisces, Andromeda) is labelled among its stars and not 12 h away.
            struct Mean {
                double cos_sum = 0.0;
                double sin_sum = 0.0;
                double dec_sum = 0.0;
                int count = 0;
            };
            std::map<std::string, Mean> means;
            for (const store::FigurePoint& p : points) {
                Mean& m = means[p.abbr];
                const double a = p.ra_hours * (astro::PI / 12.0);
                m.cos_sum += std::cos(a);
                m.sin_sum += std::sin(a);
                m.dec_sum += p.dec_deg;
                ++m.count;
            }
            QFont font(QStringLiteral("Arial"), 10);
            font.setBold(true);
            for (const auto& [abbr, m] : means) {
                double ra = std::atan2(m.sin_sum, m.cos_sum) * (12.0 / astro::PI);
                if (ra < 0) {
                    ra += 24.0;
                }
                auto* label = static_cast<QGraphicsSimpleTextItem*>(
                    add_label(QString::fromStdString(abbr), QColor(100, 150, 200, 200),
                              ra * scale_ra, m.dec_sum / m.count * scale_dec));
                label->setFont(font);
            }
        } catch (const std::exception& e) {
            console::report("Error loading constellation labels", e);
        }
    }
}

void SkyMapView::clear_chart() {
    moving_names_.clear();
    field_items_.clear(); // deleted with every other item below
    // Newest first: the scene drops its last top-level item in constant time, while removing
    // the first of ten thousand (as QGraphicsScene::clear does) shifts all the others each time.
    const QList<QGraphicsItem*> items = scene_->items(Qt::AscendingOrder);
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        if ((*it)->parentItem() == nullptr) {
            delete *it;
        }
    }
    scene_->clear();
    background_drawn = false;
    dynamic_items.clear();
}

void SkyMapView::clear_field() {
    for (QGraphicsItem* item : field_items_) {
        delete item;
    }
    field_items_.clear();
}

void SkyMapView::set_field(const std::vector<std::pair<double, double>>& outline,
                           double centre_ra_deg, const QString& label) {
    clear_field();
    if (outline.empty()) {
        return;
    }
    QPolygonF shape;
    double top = 1e9;
    double left_x = -1e9;
    for (const auto& [ra, dec] : outline) {
        // Kept beside the centre: a field across 0 h is one shape, not two halves far apart.
        const double unwrapped = centre_ra_deg + std::remainder(ra - centre_ra_deg, 360.0);
        const QPointF p(unwrapped / 15.0 * scale_ra, dec * scale_dec);
        shape << p;
        top = std::min(top, p.y());
        left_x = std::max(left_x, p.x());
    }
    QPen pen(QColor(255, 80, 80));
    pen.setWidthF(1.5);
    pen.setCosmetic(true); // the same width at any zoom
    auto* outline_item = scene_->addPolygon(shape, pen);
    outline_item->setZValue(20);
    field_items_.push_back(outline_item);
    QGraphicsItem* text =
        add_label_at(label, QColor(255, 120, 120), QPointF(left_x, top), QPointF(4, -18));
    text->setZValue(20);
    field_items_.push_back(text);
}

std::pair<double, double> SkyMapView::centre_sky() const {
    const QPointF c = mapToScene(viewport()->rect().center());
    double ra = c.x() / scale_ra;
    ra = std::fmod(ra, 24.0);
    return {ra < 0 ? ra + 24.0 : ra, std::clamp(c.y() / scale_dec, -90.0, 90.0)};
}

void SkyMapView::centre_on_sky(double ra_hours, double dec_deg) {
    const QPointF at(ra_hours * scale_ra, std::clamp(dec_deg, -90.0, 90.0) * scale_dec);
    // Room to scroll past the chart's edges, so that a point near 0 h or a pole can stand in the
    // middle too.
    const QRectF shown = mapToScene(viewport()->rect()).boundingRect();
    QRectF room(at - QPointF(shown.width(), shown.height()) / 2.0, shown.size());
    setSceneRect(scene()->itemsBoundingRect().united(sceneRect()).united(room));
    centerOn(at);
}

void SkyMapView::remove_moving_objects() {
    // The moving objects are the newest top-level items: removed newest first, each leaves the
    // end of the scene's item list in constant time instead of a search through every star.
    for (auto it = dynamic_items.crbegin(); it != dynamic_items.crend(); ++it) {
        delete *it;
    }
    dynamic_items.clear();
    moving_names_.clear();
}

void SkyMapView::update_sky() {
    if (!background_drawn) {
        remove_moving_objects();
        draw_background();
        background_drawn = true;
    }

    // Which bodies are drawn: every one but the Earth and the satellites (the Moon excepted), the
    // small bodies of the catalogue only when asked for.
    const int moon = sim.moon_index();
    auto is_minor = [&](std::size_t i) {
        return i < sim.elements().size() && sim.elements()[i].is_jpl;
    };
    auto drawn_body = [&](std::size_t i) {
        if (sim.bodies()[i].name == sim::body::EARTH) {
            return false;
        }
        if (i < sim.parent_of().size() && sim.parent_of()[i] >= 0 && static_cast<int>(i) != moon) {
            return false;
        }
        return show_minor_bodies || !is_minor(i);
    };
    const std::size_t count = std::min(sim.bodies().size(), sim.positions().size());

    // On a tick only the positions change: while the same bodies are drawn with the same
    // options, the items of the last update are moved to the new places instead of being
    // destroyed and made anew, which keeps the 30 Hz refresh cheap (making text labels is the
    // costly part). Any other change makes them anew.
    std::size_t drawn = 0;
    bool same_bodies = !dynamic_items.empty() && moving_with_names_ == show_names &&
                       moving_with_minor_ == show_minor_bodies;
    for (std::size_t i = 0; i < count; ++i) {
        if (drawn_body(i)) {
            same_bodies = same_bodies && drawn < moving_names_.size() &&
                          moving_names_[drawn] == sim.bodies()[i].name;
            ++drawn;
        }
    }
    const bool reuse = same_bodies && drawn == moving_names_.size();
    if (!reuse) {
        remove_moving_objects();
        moving_with_names_ = show_names;
        moving_with_minor_ = show_minor_bodies;
        moving_qnames_.clear();
        for (std::size_t i = 0; i < count; ++i) {
            if (drawn_body(i)) {
                moving_names_.push_back(sim.bodies()[i].name);
                moving_qnames_.push_back(QString::fromStdString(sim.bodies()[i].name));
            }
        }
        dynamic_items.reserve(2 * drawn + 4);
    }

    // Markers are a fixed number of pixels wide at any zoom, centred on their point; a label
    // stands beside its marker in pixels too.
    std::size_t slot = 0;
    auto marker = [&](QPointF at, double diameter_px, const QPen& pen, const QBrush& brush,
                      int rank) {
        if (!reuse) {
            const double r = diameter_px / 2;
            auto* item = scene_->addEllipse(QRectF(-r, -r, diameter_px, diameter_px), pen, brush);
            item->setFlag(QGraphicsItem::ItemIgnoresTransformations);
            item->setData(PICK_RANK, rank);
            item->setPos(at);
            dynamic_items.push_back(item);
            return item;
        }
        auto* item = static_cast<QGraphicsEllipseItem*>(dynamic_items[slot++]);
        item->setPos(at);
        if (item->pen() != pen) {
            item->setPen(pen);
        }
        if (item->brush() != brush) {
            item->setBrush(brush);
        }
        return item;
    };
    auto label = [&](const QString& text, const QColor& color, QPointF at, double offset_px) {
        if (!reuse) {
            dynamic_items.push_back(add_label_at(text, color, at, QPointF(offset_px, offset_px)));
            return;
        }
        auto* item = static_cast<QGraphicsSimpleTextItem*>(dynamic_items[slot++]);
        item->setPos(at);
        if (item->brush().color() != color) {
            item->setBrush(color);
        }
    };

    const astro::Vec3 earth = sim.earth();
    auto place = [&](const astro::Vec3& p) {
        const astro::Vec3 d = p - earth;
        const auto eq = astro::cartesian_to_equatorial(d.x, d.y, d.z);
        return std::pair{eq, QPointF(eq.ra_hours * scale_ra, eq.dec_deg * scale_dec)};
    };
    auto record = [](const QString& name, const astro::Equatorial& eq) {
        return QVariantMap{{"name", name},
                           {"type", QStringLiteral("Objeto Sistema Solar")},
                           {"ra", eq.ra_hours},
                           {"dec", eq.dec_deg},
                           {"mag", QStringLiteral("N/A")}};
    };

    // Drawn in stacking order, later items on top: the small bodies, the Sun, then the planets
    // and the Moon. The order is the same on every refresh, so that the items can be reused.
    auto body = [&](std::size_t i, const QString& name) {
        const sim::Body& b = sim.bodies()[i];
        const auto [eq, pt] = place(sim.positions()[i]);
        QColor color(static_cast<int>(b.color_r * 255), static_cast<int>(b.color_g * 255),
                     static_cast<int>(b.color_b * 255));
        if (is_minor(i)) {
            // A small dim dot: hundreds of them must not hide the stars.
            color.setAlpha(140);
            marker(pt, 3.0, Qt::NoPen, QBrush(color), RANK_MINOR)
                ->setData(Qt::UserRole, record(name, eq));
            if (show_names) {
                label(name, color, pt, 2.0);
            }
        } else {
            marker(pt, 8.0, QPen(color), QBrush(color), RANK_MAJOR)
                ->setData(Qt::UserRole, record(name, eq));
            label(name, color, pt, 4.0);
        }
    };
    for (const bool minor_pass : {true, false}) {
        std::size_t k = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (drawn_body(i)) {
                const QString& name = moving_qnames_[k++];
                if (is_minor(i) == minor_pass) {
                    body(i, name);
                }
            }
        }
        if (minor_pass) {
            const QColor sun_color(255, 255, 0);
            const auto [eq, pt] = place(sim.sun_pos());
            marker(pt, 16.0, Qt::NoPen, QBrush(sun_color), RANK_SUN)
                ->setData(Qt::UserRole, record(SUN_LABEL, eq));
            label(SUN_LABEL, sun_color, pt, 8.0);
        }
    }

    // The Moon when the model has no body "Luna" to stand for it.
    if (moon < 0) {
        const QColor moon_color(200, 200, 200);
        const auto [eq, pt] = place(sim.moon_pos());
        marker(pt, 10.0, QPen(moon_color), QBrush(moon_color), RANK_MAJOR)
            ->setData(Qt::UserRole, record(MOON_LABEL, eq));
        label(MOON_LABEL, moon_color, pt, 5.0);
    }
}

QVariantMap SkyMapView::pick(QPoint viewport_pos) const {
    // Everything within a few pixels of the click, then the first by rank (the Moon and planets,
    // the Sun, the small bodies, the stars), the nearest among equals.
    const QRect around(viewport_pos - QPoint(PICK_RADIUS_PX, PICK_RADIUS_PX),
                       QSize(2 * PICK_RADIUS_PX + 1, 2 * PICK_RADIUS_PX + 1));
    const QPointF at = mapToScene(viewport_pos);
    QVariantMap best;
    int best_rank = 0;
    double best_d = 0.0;
    for (QGraphicsItem* item : items(around, Qt::IntersectsItemShape)) {
        const QVariant info = item->data(Qt::UserRole);
        if (!info.isValid()) {
            continue;
        }
        const QPointF centre = item->mapToScene(item->boundingRect().center());
        const QPointF off = mapFromScene(centre) - mapFromScene(at);
        const double d = off.x() * off.x() + off.y() * off.y();
        const int rank = item->data(PICK_RANK).toInt(); // none for a star: 0
        if (best.isEmpty() || rank > best_rank || (rank == best_rank && d < best_d)) {
            best = info.toMap();
            best_rank = rank;
            best_d = d;
        }
    }
    return best;
}

void SkyMapView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (const QVariantMap info = pick(event->position().toPoint()); !info.isEmpty()) {
            emit object_selected(info);
        }
    }
    QGraphicsView::mousePressEvent(event);
}

void SkyMapView::wheelEvent(QWheelEvent* event) {
    const double factor = event->angleDelta().y() > 0 ? WHEEL_FACTOR : 1.0 / WHEEL_FACTOR;
    zoom_level *= factor;
    scale(factor, factor);
    event->accept();
}
