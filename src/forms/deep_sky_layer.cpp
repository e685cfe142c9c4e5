#include "forms/deep_sky_layer.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using catalogue::DeepSkyFamily;

// An object without a magnitude (most bright nebulae, the supernova remnants) is drawn when it
// spans at least this much: the large ones are what an observer looks for.
constexpr double UNMEASURED_SHOWN_ARCMIN = 60.0;
// ... and only on a chart deep enough to show this magnitude.
constexpr double UNMEASURED_SHOWN_LIMIT = 9.0;
// An outline wider than this many pixels is drawn with this alpha.
constexpr double LARGE_OUTLINE_PX = 4 * DeepSkyLayer::SYMBOL_PX;
constexpr int LARGE_OUTLINE_ALPHA = 110;
// Objects besides Messier's named once the names are asked for.
constexpr double LABEL_MAG = 9.0;
// The faintest magnitude drawn at the opening zoom (a pixel per scene unit, the whole sky in a
// window's width), one more for every doubling of the zoom: thousands of symbols at once would
// hide the sky they are drawn on.
constexpr double ZOOM_1_LIMIT = 8.0;

double zoom_limit(double px_per_unit) {
    return ZOOM_1_LIMIT + std::log2(std::max(px_per_unit, 1e-3));
}

QColor family_color(DeepSkyFamily f) {
    switch (f) {
    case DeepSkyFamily::Galaxy:
        return {255, 110, 110};
    case DeepSkyFamily::GalaxyGroup:
        return {255, 160, 160};
    case DeepSkyFamily::OpenCluster:
        return {255, 230, 100};
    case DeepSkyFamily::GlobularCluster:
        return {255, 190, 60};
    case DeepSkyFamily::Nebula:
        return {90, 220, 130};
    case DeepSkyFamily::DarkNebula:
        return {140, 140, 160};
    case DeepSkyFamily::PlanetaryNebula:
        return {100, 200, 255};
    case DeepSkyFamily::SupernovaRemnant:
        return {200, 140, 255};
    case DeepSkyFamily::Other:
        break;
    }
    return {200, 200, 200};
}

bool dashed(DeepSkyFamily f) {
    return f == DeepSkyFamily::GalaxyGroup || f == DeepSkyFamily::DarkNebula;
}

// The symbol of a family in a box of the given size centred on p: an ellipse for a galaxy, a
// circle for an open cluster, a circle with a cross for a globular, a square for a nebula, a
// circle round a dot for a planetary, a diamond for a remnant, an "x" for anything else.
void draw_symbol(QPainter& p, DeepSkyFamily f, QPointF at, QSizeF size) {
    const QRectF box(at.x() - size.width() / 2, at.y() - size.height() / 2, size.width(),
                     size.height());
    switch (f) {
    case DeepSkyFamily::Galaxy:
    case DeepSkyFamily::GalaxyGroup:
    case DeepSkyFamily::OpenCluster:
        p.drawEllipse(box);
        return;
    case DeepSkyFamily::GlobularCluster:
        p.drawEllipse(box);
        p.drawLine(QPointF(box.left(), at.y()), QPointF(box.right(), at.y()));
        p.drawLine(QPointF(at.x(), box.top()), QPointF(at.x(), box.bottom()));
        return;
    case DeepSkyFamily::Nebula:
    case DeepSkyFamily::DarkNebula:
        p.drawRect(box);
        return;
    case DeepSkyFamily::PlanetaryNebula: {
        p.drawEllipse(box);
        const QBrush old = p.brush();
        p.setBrush(p.pen().color());
        p.drawEllipse(at, 1.2, 1.2);
        p.setBrush(old);
        return;
    }
    case DeepSkyFamily::SupernovaRemnant: {
        const QPointF diamond[] = {{at.x(), box.top()},
                                   {box.right(), at.y()},
                                   {at.x(), box.bottom()},
                                   {box.left(), at.y()}};
        p.drawPolygon(diamond, 4);
        return;
    }
    case DeepSkyFamily::Other:
        break;
    }
    const double r = std::min(size.width(), size.height()) / 2 * 0.7;
    p.drawLine(at + QPointF(-r, -r), at + QPointF(r, r));
    p.drawLine(at + QPointF(-r, r), at + QPointF(r, -r));
}

} // namespace

DeepSkyLayer::DeepSkyLayer(std::shared_ptr<const std::vector<Symbol>> symbols)
    : symbols_(std::move(symbols)) {
    for (const Symbol& s : *symbols_) {
        bounds_ |= QRectF(s.at.x() - s.width_units, s.at.y() - s.height_units,
                          2 * s.width_units + 1e-9, 2 * s.height_units + 1e-9);
    }
    // Room for the fixed symbols and the names drawn in pixels beside them at any zoom.
    bounds_.adjust(-100, -100, 100, 100);
}

bool DeepSkyLayer::shown(const Symbol& s, double magnitude_limit) {
    if (s.magnitude) {
        return *s.magnitude <= magnitude_limit;
    }
    return s.messier ||
           (s.major_arcmin >= UNMEASURED_SHOWN_ARCMIN && magnitude_limit >= UNMEASURED_SHOWN_LIMIT);
}

QSizeF DeepSkyLayer::size_px(const Symbol& s, double px_per_unit) {
    const double w = s.width_units * px_per_unit;
    const double h = s.height_units * px_per_unit;
    if (w > SYMBOL_PX) {
        return {w, std::max(h, 3.0)};
    }
    if (s.family == DeepSkyFamily::Galaxy || s.family == DeepSkyFamily::GalaxyGroup) {
        return {SYMBOL_PX + 2, (SYMBOL_PX + 2) / 2};
    }
    return {SYMBOL_PX, SYMBOL_PX};
}

void DeepSkyLayer::set_magnitude_limit(double limit) {
    if (limit != magnitude_limit_) {
        magnitude_limit_ = limit;
        update();
    }
}

void DeepSkyLayer::set_labels(bool on) {
    if (on != labels_) {
        labels_ = on;
        update();
    }
}

double DeepSkyLayer::limit_at(double px_per_unit) const {
    return std::min(magnitude_limit_, zoom_limit(px_per_unit));
}

std::optional<std::size_t> DeepSkyLayer::nearest(QPointF scene_point, double px_per_unit,
                                                 double radius_px) const {
    const double reach_px = radius_px + SYMBOL_PX / 2;
    const double limit = limit_at(px_per_unit);
    std::optional<std::size_t> best;
    double best_d = std::numeric_limits<double>::infinity();
    for (const Symbol& s : *symbols_) {
        if (!shown(s, limit)) {
            continue;
        }
        const double d =
            std::hypot(s.at.x() - scene_point.x(), s.at.y() - scene_point.y()) * px_per_unit;
        if (d <= reach_px && d < best_d) {
            best_d = d;
            best = s.object;
        }
    }
    return best;
}

QRectF DeepSkyLayer::boundingRect() const {
    return bounds_;
}

void DeepSkyLayer::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    // Drawn in pixels: the symbols and names keep their size at any zoom, the objects their own
    // size once it is larger.
    const QTransform to_device = painter->worldTransform();
    const double px_per_unit = std::hypot(to_device.m11(), to_device.m12());
    const QRectF device = painter->device() != nullptr ? QRectF(0, 0, painter->device()->width(),
                                                                painter->device()->height())
                                                       : QRectF();
    painter->save();
    painter->setWorldTransform(QTransform());
    painter->setBrush(Qt::NoBrush);
    const QFontMetricsF metrics(painter->font());
    struct Name {
        QRectF box;
        const Symbol* symbol;
        QColor color;
    };
    std::vector<Name> names;
    const double limit = limit_at(px_per_unit);
    QPen pen;
    pen.setCosmetic(true);
    pen.setWidthF(1.0);
    for (const Symbol& s : *symbols_) {
        if (!shown(s, limit)) {
            continue;
        }
        const QPointF at = to_device.map(s.at);
        const QSizeF size = size_px(s, px_per_unit);
        if (!device.adjusted(-size.width(), -size.height(), size.width(), size.height())
                 .contains(at)) {
            continue;
        }
        const QColor color = family_color(s.family);
        // An outline several symbols wide is drawn fainter: the large nebulae would otherwise
        // cover the field in frames and hide the small objects inside them.
        QColor outline = color;
        if (std::max(size.width(), size.height()) > LARGE_OUTLINE_PX) {
            outline.setAlpha(LARGE_OUTLINE_ALPHA);
        }
        pen.setColor(outline);
        pen.setStyle(dashed(s.family) ? Qt::DashLine : Qt::SolidLine);
        painter->setPen(pen);
        draw_symbol(*painter, s.family, at, size);
        if (s.messier || (labels_ && s.magnitude && *s.magnitude <= LABEL_MAG)) {
            const QSizeF text = metrics.size(0, s.label);
            const QPointF corner(at.x() + std::min(size.width(), 2 * SYMBOL_PX) / 2 + 2,
                                 at.y() - text.height() / 2);
            names.push_back({QRectF(corner, text), &s, color});
        }
    }
    // Messier's objects named first, then the brighter; a name that would cover another is left
    // out until the zoom gives it room.
    std::stable_sort(names.begin(), names.end(), [](const Name& a, const Name& b) {
        if (a.symbol->messier != b.symbol->messier) {
            return a.symbol->messier;
        }
        return a.symbol->magnitude.value_or(99) < b.symbol->magnitude.value_or(99);
    });
    std::vector<QRectF> placed;
    for (const Name& n : names) {
        const QRectF room = n.box.adjusted(-2, -1, 2, 1);
        if (std::any_of(placed.begin(), placed.end(),
                        [&](const QRectF& r) { return r.intersects(room); })) {
            continue;
        }
        placed.push_back(n.box);
        painter->setPen(n.color.darker(115));
        painter->drawText(n.box, Qt::AlignLeft | Qt::AlignVCenter, n.symbol->label);
    }
    painter->restore();
}
