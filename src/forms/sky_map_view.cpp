#include "forms/sky_map_view.hpp"

#include "astro/angles.hpp"
#include "database/database.hpp"
#include "io/console.hpp"
#include "simulation/body_names.hpp"
#include "simulation/solar_system.hpp"

#include <QBrush>
#include <QFont>
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QMouseEvent>
#include <QPen>
#include <QWheelEvent>

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <unordered_map>

namespace {

// Naked-eye limit: fainter stars are not loaded.
constexpr double MAG_LIMIT = 6.5;
constexpr double SELECTABLE_MAG = 5.0;
constexpr double LABEL_MAG = 2.5;
constexpr double WHEEL_FACTOR = 1.15;
// The two markers' labels, made once: the chart is refreshed on every tick of the clock.
const QString MOON_LABEL = QString::fromUtf8(sim::body::MOON);
const QString SUN_LABEL = QString::fromUtf8(sim::body::SUN);

QVariant nullable_double(const SQLite::Column& c) {
    return c.isNull() ? QVariant() : QVariant(c.getDouble());
}

} // namespace

SkyMapView::SkyMapView(sim::SolarSystem& model, QWidget* parent)
    : QGraphicsView(parent), sim(model), scene_(new QGraphicsScene(this)) {
    setScene(scene_);
    setRenderHint(QPainter::Antialiasing);
    setBackgroundBrush(QColor(10, 10, 20));
    setDragMode(QGraphicsView::ScrollHandDrag);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setOptimizationFlags(QGraphicsView::DontAdjustForAntialiasing |
                         QGraphicsView::DontSavePainterState);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    load_stars();
    draw_background();
    background_drawn = true;
}

std::string SkyMapView::db_path() const {
    return sim.db_path().empty() ? db::get_db_path() : sim.db_path();
}

void SkyMapView::load_stars() {
    stars.clear();
    try {
        SQLite::Database db = db::open_database(db_path(), SQLite::OPEN_READONLY);
        SQLite::Statement q(db, "SELECT hip_id, name, ra_hours, dec_deg, magnitude, color_bv "
                                "FROM stars WHERE magnitude <= ?");
        q.bind(1, MAG_LIMIT);
        std::vector<StarRow> rows;
        while (q.executeStep()) {
            // A star without a position cannot be placed on the chart.
            if (q.getColumn(2).isNull() || q.getColumn(3).isNull()) {
                continue;
            }
            StarRow s;
            s.hip_id = q.getColumn(0).isNull() ? 0 : q.getColumn(0).getInt64();
            s.name = QString::fromStdString(q.getColumn(1).getString());
            s.ra_hours = q.getColumn(2).getDouble();
            s.dec_deg = q.getColumn(3).getDouble();
            s.magnitude = q.getColumn(4).getDouble();
            if (const QVariant bv = nullable_double(q.getColumn(5)); bv.isValid()) {
                s.color_bv = bv.toDouble();
            }
            rows.push_back(std::move(s));
        }
        stars = std::move(rows);
    } catch (const std::exception& e) {
        console::report("Failed to load stars", e);
    }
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
                add_label(label, QColor(150, 150, 150), px + size, py + size);
            }
        }
    }
}

void SkyMapView::draw_constellations() {
    QPen pen(QColor(50, 80, 120, 150));
    pen.setWidthF(2.0);

    if (!constellation_lines) {
        constellation_lines.emplace();
        try {
            SQLite::Database db = db::open_database(db_path(), SQLite::OPEN_READONLY);
            SQLite::Statement q(db, "SELECT hip1, hip2 FROM constellation_lines");
            std::vector<std::pair<long long, long long>> rows;
            while (q.executeStep()) {
                rows.emplace_back(q.getColumn(0).getInt64(), q.getColumn(1).getInt64());
            }
            *constellation_lines = std::move(rows);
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
            SQLite::Database db = db::open_database(db_path(), SQLite::OPEN_READONLY);
            // The mean over every star matching either end of each line, a star counting once per
            // line end it matches. Written as two equality joins rather than one join on
            // "hip1 OR hip2": the same rows, but SQLite can index an equality join on the fly,
            // while the OR join scans the whole star table for every line (hundreds of
            // milliseconds with the full catalogue). IS NOT keeps a line from a star to itself
            // counted once, as the OR join does.
            SQLite::Statement q(db, "SELECT abbr, AVG(ra), AVG(dec) FROM (\n"
                                    "SELECT c.abbr AS abbr, s.ra_hours AS ra, s.dec_deg AS dec\n"
                                    "FROM constellation_lines c JOIN stars s ON s.hip_id = c.hip1\n"
                                    "UNION ALL\n"
                                    "SELECT c.abbr, s.ra_hours, s.dec_deg\n"
                                    "FROM constellation_lines c JOIN stars s ON s.hip_id = c.hip2\n"
                                    "WHERE c.hip1 IS NOT c.hip2)\n"
                                    "GROUP BY abbr");
            QFont font(QStringLiteral("Arial"), 10);
            font.setBold(true);
            while (q.executeStep()) {
                auto* label = static_cast<QGraphicsSimpleTextItem*>(add_label(
                    QString::fromStdString(q.getColumn(0).getString()), QColor(100, 150, 200, 200),
                    q.getColumn(1).getDouble() * scale_ra, q.getColumn(2).getDouble() * scale_dec));
                label->setFont(font);
            }
        } catch (const std::exception& e) {
            console::report("Error loading constellation labels", e);
        }
    }
}

void SkyMapView::clear_chart() {
    moving_names_.clear();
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

    // On a tick only the positions change: while the same bodies are drawn with the same
    // options, the items of the last update are moved to the new places instead of being
    // destroyed and made anew, which keeps the 30 Hz refresh cheap (making text labels is the
    // costly part). Any other change makes them anew.
    std::size_t drawn = 0;
    bool same_bodies = !dynamic_items.empty() && moving_with_names_ == show_names;
    for (std::size_t i = 0; i < sim.bodies.size() && i < sim.positions.size(); ++i) {
        if (sim.bodies[i].name != sim::body::EARTH) {
            same_bodies = same_bodies && drawn < moving_names_.size() &&
                          moving_names_[drawn] == sim.bodies[i].name;
            ++drawn;
        }
    }
    // A circle per body, the Moon's marker when it is drawn and the Sun's, each with its label
    // when names are shown.
    const std::size_t items_per_object = show_names ? 2 : 1;
    const std::size_t markers = sim.moon_index() < 0 ? 2 : 1;
    const bool reuse = same_bodies && drawn == moving_names_.size() &&
                       dynamic_items.size() == (drawn + markers) * items_per_object;
    if (!reuse) {
        remove_moving_objects();
        moving_with_names_ = show_names;
        moving_qnames_.clear();
        for (std::size_t i = 0; i < sim.bodies.size() && i < sim.positions.size(); ++i) {
            if (sim.bodies[i].name != sim::body::EARTH) {
                moving_names_.push_back(sim.bodies[i].name);
                moving_qnames_.push_back(QString::fromStdString(sim.bodies[i].name));
            }
        }
        dynamic_items.reserve(drawn * (show_names ? 2 : 1) + 4);
    }

    std::size_t slot = 0;
    auto circle = [&](const QRectF& rect, const QPen& pen, const QBrush& brush) {
        if (!reuse) {
            auto* item = scene_->addEllipse(rect, pen, brush);
            dynamic_items.push_back(item);
            return item;
        }
        auto* item = static_cast<QGraphicsEllipseItem*>(dynamic_items[slot++]);
        item->setRect(rect);
        if (item->pen() != pen) {
            item->setPen(pen);
        }
        if (item->brush() != brush) {
            item->setBrush(brush);
        }
        return item;
    };
    auto label = [&](const QString& text, const QColor& color, QPointF pos) {
        if (!reuse) {
            dynamic_items.push_back(add_label(text, color, pos.x(), pos.y()));
            return;
        }
        auto* item = static_cast<QGraphicsSimpleTextItem*>(dynamic_items[slot++]);
        item->setPos(pos);
        if (item->brush().color() != color) {
            item->setBrush(color);
        }
    };

    const astro::Vec3 earth = sim.earth();
    auto place = [&](const astro::Vec3& p) {
        const auto eq = astro::cartesian_to_equatorial(p.x - earth.x, p.y - earth.y, p.z - earth.z);
        return std::pair{eq, QPointF(eq.ra_hours * scale_ra, eq.dec_deg * scale_dec)};
    };

    std::size_t k = 0;
    for (std::size_t i = 0; i < sim.bodies.size() && i < sim.positions.size(); ++i) {
        const sim::Body& body = sim.bodies[i];
        if (body.name == sim::body::EARTH) {
            continue;
        }
        const QString& name = moving_qnames_[k++];
        const auto [eq, pt] = place(sim.positions[i]);
        const QColor color(static_cast<int>(body.color_r * 255),
                           static_cast<int>(body.color_g * 255),
                           static_cast<int>(body.color_b * 255));
        circle(QRectF(pt.x() - 4.0, pt.y() - 4.0, 8.0, 8.0), QPen(color), QBrush(color))
            ->setData(Qt::UserRole, QVariantMap{{"name", name},
                                                {"type", QStringLiteral("Objeto Sistema Solar")},
                                                {"ra", eq.ra_hours},
                                                {"dec", eq.dec_deg},
                                                {"mag", QStringLiteral("N/A")}});
        if (show_names) {
            label(name, color, pt + QPointF(4, 4));
        }
    }

    // The Sun, and the Moon when the model has no body "Luna" to stand for it, are markers
    // only: no info record.
    if (sim.moon_index() < 0) {
        const QColor moon_color(200, 200, 200);
        const QPointF moon = place(sim.moon_pos).second;
        circle(QRectF(moon.x() - 5, moon.y() - 5, 10, 10), QPen(moon_color), QBrush(moon_color));
        if (show_names) {
            label(MOON_LABEL, moon_color, moon + QPointF(5, 5));
        }
    }

    const QColor sun_color(255, 255, 0);
    const QPointF sun = place(sim.sun_pos).second;
    circle(QRectF(sun.x() - 8, sun.y() - 8, 16, 16), Qt::NoPen, QBrush(sun_color));
    if (show_names) {
        label(SUN_LABEL, sun_color, sun + QPointF(8, 8));
    }
}

void SkyMapView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPointF at = mapToScene(event->position().toPoint());
        if (QGraphicsItem* item = scene_->itemAt(at, transform())) {
            const QVariant info = item->data(Qt::UserRole);
            if (info.isValid()) {
                emit object_selected(info.toMap());
            }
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
