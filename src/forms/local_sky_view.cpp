/*
 * Draws the sky over one site at one instant as a stereographic chart in altitude and azimuth, and
 * turns clicks, drags, the wheel and keys into selections and view changes. Each setter
 * (catalogue, bodies, site, instant, and options when the minor-body choice changes) stores its
 * value and calls recompute, which rebuilds the frame for the instant and site in turn_, turns the
 * stars, finds the bodies, the Sun and the Moon and refreshes the selection. Painting only reads
 * that state, drawing layers from the background up to the ground, the field and the selection
 * ring. Three caches are refilled lazily: the deep-sky directions, the Milky Way image and the
 * star sprites.
 */
#include "forms/local_sky_view.hpp"

#include "astro/angles.hpp"
#include "astro/constants.hpp"
#include "astro/constellation.hpp"
#include "catalogue/deep_sky.hpp"
#include "events/lunar_seasons.hpp"
#include "events/night_planner.hpp"
#include "forms/sky_map_view.hpp"
#include "planner/sky.hpp"
#include "simulation/body_names.hpp"
#include "simulation/solar_system.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <unordered_map>

using astro::Vec3;
using planner::StereoProjection;

namespace {

// Faintest magnitude read from the store for the chart's stars; fainter ones are never loaded, so
// they can be neither drawn nor picked.
constexpr double STAR_LIMIT_MAG = 6.5;
// Pixels around a click within which something drawn counts as clicked.
constexpr double PICK_RADIUS_PX = 8.0;
// Which of several things under a click is picked: the Moon and the planets first, then the Sun,
// the catalogue bodies, the deep-sky objects and the stars.
constexpr int RANK_STAR = 0;
constexpr int RANK_DSO = 1;
constexpr int RANK_MINOR = 2;
constexpr int RANK_SUN = 3;
constexpr int RANK_MAJOR = 4;
// Each wheel notch or zoom key divides or multiplies the field by this: zooming in from 60° gives
// 50°, zooming out gives 72°.
constexpr double WHEEL_FACTOR = 1.2;
// A line is cut where it passes more than about 150° from the centre of the view: there the
// projection stretches a few degrees over thousands of pixels.
constexpr double FAR_COS = -0.866;
// Far points of outlines are brought back to this many screen diagonals from the middle.
constexpr double CLAMP_DIAGONALS = 4.0;
// The Milky Way is computed on a grid this many pixels apart and smoothed up to the screen.
constexpr int MILKY_WAY_STEP_PX = 3;
// Mean obliquity of the ecliptic at J2000.0 (IAU 2006, 84381.406"): the drawn ecliptic.
constexpr double ECLIPTIC_OBLIQUITY_DEG = 84381.406 / 3600.0;
// Entry k is drawn at azimuth 45·k, so 0 is north and 90 east; even entries are the four main
// points and are drawn in the brighter colour.
constexpr std::array<const char*, 8> CARDINALS = {"N", "NE", "E", "SE", "S", "SO", "O", "NO"};

// Far points are pulled in to this distance: on an 800 × 600 view the diagonal is 1000 px, so the
// radius is 4000 px.
double clamp_radius(const StereoProjection& proj) {
    return CLAMP_DIAGONALS * std::hypot(proj.width_px(), proj.height_px());
}

// A pen of constant width on the screen: cosmetic pens take the painter's fast line drawing,
// without the joins a stroked outline computes.
QPen line_pen(const QColor& colour, double width = 1.0, Qt::PenStyle style = Qt::SolidLine) {
    QPen pen(colour, width, style);
    pen.setCosmetic(true);
    return pen;
}

QPointF qpoint(const planner::ScreenPoint& s) {
    return {s.x, s.y};
}

// Deep-sky objects shown at a field: to magnitude 6 over the whole sky, 8 at 30°, 12.5 at 1°;
// the Messier objects at any field.
double deep_sky_limit_mag(double field_deg) {
    // Trace: a field of 30° gives log10 30 ≈ 1.48, so 12.5 − 4.43 ≈ 8.1; 180° gives about 5.7,
    // lifted to 6 by the clamp; under 1° the log turns negative and the clamp holds 12.5.
    return std::clamp(12.5 - 3.0 * std::log10(field_deg), 6.0, 12.5);
}

// Whether a deep-sky object is drawn (and can be clicked) at a field: stars and star fields of
// the catalogue are left to the star chart itself.
bool deep_sky_shown(const store::DeepSkyObject& o, double field_deg) {
    // Objects of the Other family are never drawn, whatever their magnitude or Messier number.
    const catalogue::DeepSkyFamily family = catalogue::deep_sky_family(o.type);
    if (family == catalogue::DeepSkyFamily::Other) {
        return false;
    }
    if (o.messier) {
        return true;
    }
    // The catalogue's nebulae are many and their magnitudes flattering: two magnitudes less.
    const double limit =
        deep_sky_limit_mag(field_deg) - (family == catalogue::DeepSkyFamily::Nebula ? 2.0 : 0.0);
    // An object without a magnitude appears only in fields under 10°. Example: a non-Messier
    // nebula at a 30° field must be brighter than about 8.1 − 2 = 6.1.
    return o.magnitude ? *o.magnitude <= limit : field_deg < 10.0;
}

// Builds the record's full name list: the Messier number first, then the designation, the other
// name (dropped when it is itself an "M " name of a Messier object, which would repeat the first),
// and the Spanish name, joined by middle dots.
QString join_names(const store::DeepSkyObject& o) {
    QStringList names;
    if (o.messier) {
        names << QStringLiteral("M %1").arg(*o.messier);
    }
    names << QString::fromStdString(o.designation);
    if (!o.other.empty() && !(o.messier && o.other.rfind("M ", 0) == 0)) {
        names << QString::fromStdString(o.other);
    }
    if (!o.name_es.empty()) {
        names << QString::fromStdString(o.name_es);
    }
    return names.join(QStringLiteral(" · "));
}

Vec3 j2000_of(double ra_hours, double dec_deg) {
    return astro::unit_vector_of(ra_hours, dec_deg);
}

} // namespace

// Planets come first, from the ephemeris's planet targets with their display names, then every
// minor body of the model with one olive colour and the minor flag set. The view's direction list
// is indexed by this order.
std::vector<LocalSkyBody> local_sky_bodies(const sim::SolarSystem& model,
                                           const events::SkyEphemeris& eph) {
    std::vector<LocalSkyBody> bodies;
    // A name the model does not list (index below zero) falls back to a light grey.
    auto colour_of = [&](const std::string& name) {
        const int i = model.index_of(name);
        if (i < 0) {
            return QColor(220, 220, 220);
        }
        const sim::Body& b = model.bodies()[static_cast<std::size_t>(i)];
        return QColor::fromRgbF(static_cast<float>(b.color_r), static_cast<float>(b.color_g),
                                static_cast<float>(b.color_b));
    };
    for (const events::SkyTarget& t : events::planet_targets(eph)) {
        bodies.push_back(
            {t, QString::fromStdString(sim::display_name(t.name)), colour_of(t.name), false});
    }
    for (std::size_t i = 0; i < model.bodies().size(); ++i) {
        if (model.is_minor(i)) {
            const std::string& name = model.bodies()[i].name;
            bodies.push_back({events::body_target(name), QString::fromStdString(name),
                              QColor(170, 170, 140), true});
        }
    }
    return bodies;
}

// All five tables are read from the same database; the stars are cut at STAR_LIMIT_MAG.
LocalSkyCatalogue LocalSkyCatalogue::read(const std::string& db_path) {
    LocalSkyCatalogue c;
    c.stars = store::read_chart_stars(db_path, STAR_LIMIT_MAG);
    c.segments = store::read_figure_segments(db_path);
    c.figure_points = store::read_figure_points(db_path);
    c.deep_sky = store::read_deep_sky(db_path);
    c.milky_way = store::read_milky_way(db_path);
    return c;
}

// Rasterises the rings onto a 1024 × 512 equirectangular chart, then resamples that into six cube
// faces of FACE × FACE cells, so that at() answers with one index computation and no trigonometry.
// Rings of one level must be consecutive: each run of equal levels becomes one path and one fill,
// and a later run paints over an earlier one.
MilkyWayMap::MilkyWayMap(const std::vector<store::MilkyWayRing>& rings) {
    if (rings.empty()) {
        return;
    }
    // First a chart of right ascension across and declination down, each level's rings filled
    // even-odd (a ring inside another is a hole). A ring that runs once around the sky is closed
    // over the north pole: every such ring of a level the same way, so that the band between two
    // of them comes out filled.
    constexpr int W = 1024;
    // Both axes come to about 0.35° per pixel: 360° over 1024 columns, 180° over 512 rows.
    constexpr int H = 512;
    QImage chart(W, H, QImage::Format_Grayscale8);
    chart.fill(0);
    {
        QPainter p(&chart);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // i walks the rings once; the inner loop stops at the first ring of a different level, and
        // the outer loop starts the next path there.
        std::size_t i = 0;
        while (i < rings.size()) {
            const int level = rings[i].level;
            QPainterPath path;
            path.setFillRule(Qt::OddEvenFill);
            for (; i < rings.size() && rings[i].level == level; ++i) {
                const auto& points = rings[i].points;
                // Fewer than three points enclose nothing.
                if (points.size() < 3) {
                    continue;
                }
                QPolygonF ring;
                // Right ascension is unwrapped so that crossing 0h keeps x continuous: from 23.9h
                // to 0.1h, remainder gives +0.2 and not −23.8, so x runs past the chart's right
                // edge.
                double prev = points.front().ra_hours;
                double unwrapped = prev;
                for (const auto& pt : points) {
                    unwrapped += std::remainder(pt.ra_hours - prev, 24.0);
                    prev = pt.ra_hours;
                    ring << QPointF(unwrapped / 24.0 * W, (90.0 - pt.dec_deg) / 180.0 * H);
                }
                // A ring that went once round the sky has drifted 24 h; it is closed along y = −2,
                // just above the row of declination +90, so that all such rings close over the
                // north pole.
                if (std::fabs(unwrapped - points.front().ra_hours) > 12.0) {
                    ring << QPointF(ring.back().x(), -2.0) << QPointF(ring.front().x(), -2.0);
                }
                // Three copies, one chart width apart, so that parts unwrapped past either edge
                // still land on the chart.
                for (const double shift : {-W, 0, W}) {
                    path.addPolygon(ring.translated(shift, 0.0));
                    path.closeSubpath();
                }
            }
            // Levels 1 to 5 become greys 51 to 255; other levels are clamped into that range.
            const int grey = std::clamp(level, 1, 5) * 51;
            p.fillPath(path, QColor(grey, grey, grey));
        }
    }
    // Cell (face, j, i) lives at index (face·FACE + j)·FACE + i, the same layout at() reads.
    faces_.assign(6 * FACE * FACE, 0);
    for (int face = 0; face < 6; ++face) {
        for (int j = 0; j < FACE; ++j) {
            for (int i = 0; i < FACE; ++i) {
                // u and v are cell centres in (−1, 1); d need not be unit length since only its
                // direction is used.
                const double u = (i + 0.5) / FACE * 2.0 - 1.0;
                const double v = (j + 0.5) / FACE * 2.0 - 1.0;
                // face/2 picks the axis (x, y, z) and the parity its sign, even faces positive;
                // at() must use the same numbering and the same u, v axes.
                const double s = (face % 2 == 0) ? 1.0 : -1.0;
                Vec3 d;
                switch (face / 2) {
                case 0:
                    d = {s, u, v};
                    break;
                case 1:
                    d = {u, s, v};
                    break;
                default:
                    d = {u, v, s};
                    break;
                }
                const double ra_hours =
                    astro::wrap_deg_360(astro::rad2deg(std::atan2(d.y, d.x))) / 15.0;
                const double dec_deg = astro::rad2deg(std::atan2(d.z, std::hypot(d.x, d.y)));
                // Nearest chart pixel; the clamp covers 24 h exactly and declination −90, which
                // would index one past the end.
                const int x = std::clamp(static_cast<int>(ra_hours / 24.0 * W), 0, W - 1);
                const int y = std::clamp(static_cast<int>((90.0 - dec_deg) / 180.0 * H), 0, H - 1);
                // A Grayscale8 scan line holds one byte per pixel, so column x is the level.
                faces_[(face * FACE + j) * FACE + i] = chart.constScanLine(y)[x];
            }
        }
    }
}

// Chooses the face by the largest absolute component, as the constructor laid them out. Example: d
// = (0.2, −0.9, 0.3) has |y| largest and y negative, so face 3 with u ≈ 0.22 and v ≈ 0.33. An
// empty map and a zero or NaN vector give 0.
unsigned char MilkyWayMap::at(const Vec3& d) const {
    if (faces_.empty()) {
        return 0;
    }
    const double ax = std::fabs(d.x);
    const double ay = std::fabs(d.y);
    const double az = std::fabs(d.z);
    int face = 0;
    double u = 0.0;
    double v = 0.0;
    if (ax >= ay && ax >= az) {
        if (!(ax > 0)) {
            return 0;
        }
        face = d.x > 0 ? 0 : 1;
        u = d.y / ax;
        v = d.z / ax;
    } else if (ay >= az) {
        face = d.y > 0 ? 2 : 3;
        u = d.x / ay;
        v = d.z / ay;
    } else {
        face = d.z > 0 ? 4 : 5;
        u = d.x / az;
        v = d.y / az;
    }
    // (u + 1)/2·FACE is the cell index; the clamp keeps u = 1 on the last cell.
    const int i = std::clamp(static_cast<int>((u + 1.0) * 0.5 * FACE), 0, FACE - 1);
    const int j = std::clamp(static_cast<int>((v + 1.0) * 0.5 * FACE), 0, FACE - 1);
    return faces_[(face * FACE + j) * FACE + i];
}

// Every paint covers the whole widget, with either the sky fill or the Milky Way image, so Qt need
// not clear it first. Strong focus lets the arrow and zoom keys arrive. recompute here gives turn_
// a value before any paint or pick dereferences it.
LocalSkyView::LocalSkyView(std::shared_ptr<const planner::Sky> sky, QWidget* parent)
    : QWidget(parent), sky_(std::move(sky)) {
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(300, 200);
    setAttribute(Qt::WA_OpaquePaintEvent);
    recompute();
}

// Keeps the text before the first "(", trimmed. An empty result, a HIP designation, or one made
// only of digits and spaces gives no label: "123 (x)" yields nothing.
QString LocalSkyView::star_label(const std::string& stored) {
    const QString label = QString::fromStdString(stored).section('(', 0, 0).trimmed();
    if (label.isEmpty() || label.startsWith(QLatin1String("HIP"))) {
        return {};
    }
    for (const QChar c : label) {
        if (!c.isDigit() && c != ' ') {
            return label;
        }
    }
    return {};
}

// Takes the catalogue by value and derives from it every index-based structure the painter uses:
// the star directions, the figure segments as star indices, the constellation label directions,
// the sorted deep-sky list with its directions, and the Milky Way map.
void LocalSkyView::set_catalogue(LocalSkyCatalogue catalogue) {
    catalogue_ = std::move(catalogue);
    std::vector<double> ra;
    std::vector<double> dec;
    std::unordered_map<long long, int> index_of_hip;
    for (std::size_t i = 0; i < catalogue_.stars.size(); ++i) {
        ra.push_back(catalogue_.stars[i].ra_hours);
        dec.push_back(catalogue_.stars[i].dec_deg);
        // A hip_id of 0 means the star has none; for a repeated id emplace keeps the first star.
        if (catalogue_.stars[i].hip_id != 0) {
            index_of_hip.emplace(catalogue_.stars[i].hip_id, static_cast<int>(i));
        }
    }
    // Direction i belongs to catalogue_.stars[i]; figure_index_, star_at and pick all rely on that
    // order.
    star_dirs_ = planner::FixedDirections(ra, dec);
    figure_index_.clear();
    for (const auto& [a, b] : catalogue_.segments) {
        const auto ia = index_of_hip.find(a);
        const auto ib = index_of_hip.find(b);
        // A segment whose star was not loaded (fainter than the limit or without an id) is dropped
        // rather than drawn to a wrong point.
        if (ia != index_of_hip.end() && ib != index_of_hip.end()) {
            figure_index_.emplace_back(ia->second, ib->second);
        }
    }
    // A figure's name stands at the mean direction of its stars.
    std::map<std::string, Vec3> sums;
    for (const store::FigurePoint& p : catalogue_.figure_points) {
        sums[p.abbr] = sums[p.abbr] + j2000_of(p.ra_hours, p.dec_deg);
    }
    constellation_labels_.clear();
    for (const auto& [abbr, sum] : sums) {
        // Points that cancel out leave no direction, so that figure gets no label.
        if (astro::norm(sum) > 0) {
            // Falls back to the abbreviation when no Spanish name is known.
            const std::string es = astro::constellation_name_es(abbr);
            constellation_labels_.push_back(
                {QString::fromStdString(es.empty() ? abbr : es), astro::unit(sum)});
        }
    }
    ra.clear();
    dec.clear();
    // The Messier objects, then the rest by magnitude, those without one last: a field shows a
    // leading part of the list.
    std::stable_sort(catalogue_.deep_sky.begin(), catalogue_.deep_sky.end(),
                     [](const store::DeepSkyObject& a, const store::DeepSkyObject& b) {
                         // Messier objects come before all others and keep their stored order
                         // among themselves; the rest go by rising magnitude, and those without a
                         // magnitude go last in stored order. turn_deep_sky's prefix cut depends
                         // on this order.
                         if (a.messier.has_value() != b.messier.has_value()) {
                             return a.messier.has_value();
                         }
                         if (a.messier) {
                             return false;
                         }
                         if (a.magnitude.has_value() != b.magnitude.has_value()) {
                             return a.magnitude.has_value();
                         }
                         return a.magnitude && *a.magnitude < *b.magnitude;
                     });
    for (const store::DeepSkyObject& o : catalogue_.deep_sky) {
        ra.push_back(o.ra_hours);
        dec.push_back(o.dec_deg);
    }
    // Built after the sort so that direction i matches deep_sky[i].
    dso_dirs_ = planner::FixedDirections(ra, dec);
    milky_way_ = MilkyWayMap(catalogue_.milky_way);
    // An empty key never equals a real one, so the next paint rebuilds the Milky Way image from
    // the new map.
    milky_way_key_.clear();
    recompute();
}

// body_dirs_ is rebuilt by recompute to the new length, index for index.
void LocalSkyView::set_bodies(std::vector<LocalSkyBody> bodies) {
    bodies_ = std::move(bodies);
    recompute();
}

void LocalSkyView::set_site(const planner::ObserverSite& site) {
    site_ = site;
    recompute();
}

void LocalSkyView::set_instant(double utc_jd) {
    utc_jd_ = utc_jd;
    recompute();
}

// Only the minor-body choice changes what recompute computes (minor bodies are skipped when it is
// off); every other option matters only to painting. options_ is assigned first so that recompute
// sees the new value.
void LocalSkyView::set_options(const Options& options) {
    const bool minor_changed = options.minor_bodies != options_.minor_bodies;
    options_ = options;
    if (minor_changed) {
        recompute();
    } else {
        update();
    }
}

// The order matters: turn_ is rebuilt first because the star turn, the body directions and
// refreshed() all read it. dso_turned_ returns to 0 so that the deep-sky directions are turned
// again, lazily, for the new instant. Without a sky, the Sun and Moon stay empty and sun_alt_deg_
// keeps its previous value.
void LocalSkyView::recompute() {
    turn_.emplace(utc_jd_, site_);
    star_dirs_.update(*turn_);
    dso_turned_ = 0;
    body_dirs_.assign(bodies_.size(), std::nullopt);
    sun_dir_.reset();
    moon_dir_.reset();
    if (sky_) {
        const events::SkyEphemeris& eph = sky_->ephemeris();
        for (std::size_t i = 0; i < bodies_.size(); ++i) {
            if (bodies_[i].minor && !options_.minor_bodies) {
                continue;
            }
            if (!eph.knows(bodies_[i].target)) {
                continue;
            }
            // Bodies left as nullopt, minor ones when hidden or those the ephemeris does not know,
            // are skipped by painting and picking.
            body_dirs_[i] = planner::body_horizon(eph, bodies_[i].target, *turn_, site_);
        }
        sun_dir_ = planner::body_horizon(eph, events::sun_target(), *turn_, site_);
        moon_dir_ = planner::body_horizon(eph, events::moon_target(), *turn_, site_);
        // The Sun's altitude picks the background colour in sky_colour.
        sun_alt_deg_ = planner::horizontal_of_vector(*sun_dir_).alt_deg;
        moon_fraction_ = events::moon_illuminated_fraction(eph, utc_jd_);
    }
    // The selection's altitude and azimuth follow the new instant, so its ring stays on the
    // object.
    if (!selection_.isEmpty()) {
        selection_ = refreshed(selection_);
    }
    update();
}

// Rebuilds a target from a record's "kind": model bodies from "target", stars and deep-sky objects
// from "name", "ra" and "dec". The DeepSky case and any unlisted kind value both reach the
// deep-sky return after the switch.
events::SkyTarget LocalSkyView::target_of(const QVariantMap& info) {
    const auto kind = static_cast<events::TargetKind>(info.value("kind").toInt());
    switch (kind) {
    case events::TargetKind::Sun:
        return events::sun_target();
    case events::TargetKind::Moon:
        return events::moon_target();
    case events::TargetKind::ModelBody:
        return events::body_target(info.value("target").toString().toStdString());
    case events::TargetKind::Star:
        return events::star_target(info.value("name").toString().toStdString(),
                                   info.value("ra").toDouble(), info.value("dec").toDouble());
    case events::TargetKind::DeepSky:
        break;
    }
    return events::deep_sky_target(info.value("name").toString().toStdString(),
                                   info.value("ra").toDouble(), info.value("dec").toDouble());
}

// Returns the record with fresh altitude and azimuth for the current instant, and for bodies fresh
// J2000 right ascension and declination as well; other keys are kept. When there is no sky or the
// ephemeris does not know the body, the record comes back unchanged.
QVariantMap LocalSkyView::refreshed(const QVariantMap& info) const {
    QVariantMap out = info;
    const events::SkyTarget target = target_of(info);
    if (events::is_fixed(target)) {
        const Vec3 v = turn_->of_star(j2000_of(target.ra_hours, target.dec_deg));
        const astro::Horizontal h = planner::horizontal_of_vector(v);
        out.insert("alt", h.alt_deg);
        out.insert("az", h.az_deg);
        return out;
    }
    if (!sky_ || !sky_->ephemeris().knows(target)) {
        return out;
    }
    const astro::Horizontal h = planner::horizontal_of_vector(
        planner::body_horizon(sky_->ephemeris(), target, *turn_, site_));
    const Vec3 g = sky_->ephemeris().geocentric_j2000_au(target, turn_->frame().tt_jd);
    const astro::Equatorial eq = astro::cartesian_to_equatorial(g.x, g.y, g.z);
    out.insert("alt", h.alt_deg);
    out.insert("az", h.az_deg);
    out.insert("ra", eq.ra_hours);
    out.insert("dec", eq.dec_deg);
    return out;
}

// Turns only the leading part of the sorted deep-sky list that the current field can show. Under
// 10° that is every object; from 10° it ends at the first non-Messier object without a magnitude
// or fainter than the limit. Example: at 90° the limit is 12.5 − 3·1.95 ≈ 6.6. dso_turned_ only
// grows until recompute resets it, so zooming back out turns nothing again.
std::size_t LocalSkyView::turn_deep_sky() const {
    const auto& all = catalogue_.deep_sky;
    std::size_t needed = all.size();
    if (field_deg_ >= 10.0) {
        const double limit = deep_sky_limit_mag(field_deg_);
        needed = static_cast<std::size_t>(
            std::find_if(all.begin(), all.end(),
                         [limit](const store::DeepSkyObject& o) {
                             return !o.messier && !(o.magnitude && *o.magnitude <= limit);
                         }) -
            all.begin());
    }
    if (dso_turned_ < needed) {
        dso_dirs_.update(*turn_, needed);
        dso_turned_ = needed;
    }
    return needed;
}

std::optional<Vec3> LocalSkyView::body_horizon(std::size_t index) const {
    // An out-of-range index gives nullopt instead of reading past the vector.
    return index < body_dirs_.size() ? body_dirs_[index] : std::nullopt;
}

// Altitude is clamped to ±90, azimuth wrapped into [0, 360) and the field kept between
// MIN_FIELD_DEG and MAX_FIELD_DEG. view_changed is emitted on every call, even when nothing moved.
void LocalSkyView::look_at(double alt_deg, double az_deg, double field_deg) {
    centre_alt_deg_ = std::clamp(alt_deg, -90.0, 90.0);
    centre_az_deg_ = astro::wrap_deg_360(az_deg);
    field_deg_ = std::clamp(field_deg, MIN_FIELD_DEG, MAX_FIELD_DEG);
    update();
    emit view_changed();
}

void LocalSkyView::look_at_zenith() {
    look_at(90.0, 180.0, WHOLE_SKY_FIELD_DEG);
}

// Width and height are at least 1, so the projection never gets a zero size before the widget is
// laid out.
StereoProjection LocalSkyView::projection() const {
    return StereoProjection(centre_alt_deg_, centre_az_deg_, field_deg_, std::max(1, width()),
                            std::max(1, height()));
}

// Interpolates linearly between the two stops around the Sun's altitude. Example at −3°: t = (−3 +
// 6)/6 = 0.5 between (45, 70, 130) and (22, 34, 80), giving (34, 52, 105). From 6° up it is the
// day colour; below −18° the night colour.
QColor LocalSkyView::sky_colour(double sun_alt_deg) {
    // Day, sunset, the ends of the civil, nautical and astronomical twilights, night.
    struct Stop {
        double alt_deg;
        int r, g, b;
    };
    static constexpr Stop stops[] = {{6.0, 70, 120, 190},
                                     {0.0, 45, 70, 130},
                                     {-6.0, 22, 34, 80},
                                     {-12.0, 10, 16, 44},
                                     {-18.0, 3, 5, 16}};
    if (sun_alt_deg >= stops[0].alt_deg) {
        return QColor(stops[0].r, stops[0].g, stops[0].b);
    }
    for (std::size_t i = 1; i < std::size(stops); ++i) {
        if (sun_alt_deg >= stops[i].alt_deg) {
            const Stop& hi = stops[i - 1];
            const Stop& lo = stops[i];
            const double t = (sun_alt_deg - lo.alt_deg) / (hi.alt_deg - lo.alt_deg);
            // t = 1 gives the higher stop and t = 0 the lower.
            auto mix = [t](int a, int b) { return static_cast<int>(std::lround(b + t * (a - b))); };
            return QColor(mix(hi.r, lo.r), mix(hi.g, lo.g), mix(hi.b, lo.b));
        }
    }
    const Stop& night = stops[std::size(stops) - 1];
    return QColor(night.r, night.g, night.b);
}

void LocalSkyView::set_horizon_profile(planner::HorizonProfile profile) {
    profile_ = std::move(profile);
    update();
}

// Outline points are (right ascension in degrees, declination in degrees) in J2000; render_sky
// divides the first by 15.
void LocalSkyView::set_field(std::vector<std::pair<double, double>> outline, QString label) {
    field_outline_ = std::move(outline);
    field_label_ = std::move(label);
    update();
}

// The record is drawn with the altitude and azimuth it carries; they are brought up to date only
// at the next recompute.
void LocalSkyView::set_selection(const QVariantMap& info) {
    selection_ = info;
    update();
}

double LocalSkyView::ground_alt_deg(double az_deg) const {
    return profile_.altitude_at(az_deg);
}

// With dim_below nothing is hidden, since the ground is drawn translucent over it. Without a
// profile, the test is the mathematical horizon (z is the up component); with one, the profile's
// altitude at that azimuth.
bool LocalSkyView::hidden(const Vec3& v) const {
    if (options_.dim_below) {
        return false;
    }
    if (profile_.empty()) {
        return v.z < 0.0;
    }
    const astro::Horizontal h = planner::horizontal_of_vector(v);
    return h.alt_deg < ground_alt_deg(h.az_deg);
}

// Breaks the polyline wherever a point lies beyond FAR_COS from the centre, so that no segment is
// drawn across the far side. Each kept point is clamped to clamp_radius so that long segments stay
// within painter range. A closed curve revisits its first point; pieces shorter than two points
// are dropped.
void LocalSkyView::draw_curve(QPainter& p, const StereoProjection& proj,
                              const std::vector<Vec3>& points, bool closed) const {
    const double r = clamp_radius(proj);
    QPolygonF piece;
    auto flush = [&] {
        if (piece.size() >= 2) {
            p.drawPolyline(piece);
        }
        piece.clear();
    };
    const std::size_t n = points.size();
    for (std::size_t k = 0; k < n + (closed ? 1 : 0); ++k) {
        const Vec3& v = points[k % n];
        if (proj.cos_from_centre(v) < FAR_COS) {
            flush();
            continue;
        }
        piece << qpoint(proj.to_screen_clamped(v, r));
    }
    flush();
}

// The image is rebuilt only when its key changes: view centre, field, size, instant, site,
// dim_below and the sky colour. Each coarse cell is sampled at its centre, turned back to J2000
// and looked up in the map.
void LocalSkyView::draw_milky_way(QPainter& p, const StereoProjection& proj) {
    if (milky_way_.empty()) {
        return;
    }
    const QColor sky = sky_colour(sun_alt_deg_);
    const std::vector<double> key = {centre_alt_deg_,
                                     centre_az_deg_,
                                     field_deg_,
                                     proj.width_px(),
                                     proj.height_px(),
                                     utc_jd_,
                                     site_.lat_deg,
                                     site_.lon_deg,
                                     options_.dim_below ? 1.0 : 0.0,
                                     static_cast<double>(sky.rgb())};
    if (key != milky_way_key_) {
        milky_way_key_ = key;
        // Rounded-up division: a 1000 px width gives 334 cells, scaled to 1002 px, so the image
        // always covers the screen.
        const int w =
            (static_cast<int>(proj.width_px()) + MILKY_WAY_STEP_PX - 1) / MILKY_WAY_STEP_PX;
        const int h =
            (static_cast<int>(proj.height_px()) + MILKY_WAY_STEP_PX - 1) / MILKY_WAY_STEP_PX;
        QImage coarse(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<QRgb*>(coarse.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const Vec3 v =
                    proj.to_vector((x + 0.5) * MILKY_WAY_STEP_PX, (y + 0.5) * MILKY_WAY_STEP_PX);
                unsigned level = 0;
                // About 1.1° below the horizon (sine 0.02), cells are left plain sky unless
                // dim_below, so the band does not show through the ground's edge.
                if (options_.dim_below || v.z > -0.02) {
                    level = milky_way_.at(turn_->to_j2000(v));
                }
                // A faint silvery glow over the sky's colour: a fifth of the way to (200, 210,
                // 255) at the brightest level.
                const int a = static_cast<int>(level) * 55 / 255;
                line[x] = qRgb(sky.red() + (200 - sky.red()) * a / 255,
                               sky.green() + (210 - sky.green()) * a / 255,
                               sky.blue() + (255 - sky.blue()) * a / 255);
            }
        }
        // Smoothed up to the screen once, not in every paint.
        milky_way_image_ = coarse.scaled(w * MILKY_WAY_STEP_PX, h * MILKY_WAY_STEP_PX,
                                         Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    p.drawImage(QPointF(0, 0), milky_way_image_);
}

// Builds the ground's outline from the profile sampled every degree plus at each profile point,
// sorted so that the polygon runs round in azimuth. Whether the fill is the inside or the outside
// of that outline depends on whether the point opposite the centre lies under the ground.
void LocalSkyView::draw_ground(QPainter& p, const StereoProjection& proj) const {
    // The ground's edge, every degree of azimuth and at each point of the profile, taken half a
    // degree off the whole degrees so that no sample falls on the point opposite the centre.
    std::vector<double> azimuths;
    for (int k = 0; k < 360; ++k) {
        azimuths.push_back(k + 0.5);
    }
    for (const planner::HorizonPoint& pt : profile_.points()) {
        azimuths.push_back(astro::wrap_deg_360(pt.az_deg));
    }
    std::sort(azimuths.begin(), azimuths.end());
    const double r = clamp_radius(proj);
    QPolygonF edge;
    for (const double az : azimuths) {
        const Vec3 v = planner::horizon_vector({ground_alt_deg(az), az});
        // Points within about 0.03° of the point opposite the centre would project to infinity and
        // are left out.
        if (proj.cos_from_centre(v) < -0.9999999) {
            continue;
        }
        edge << qpoint(proj.to_screen_clamped(v, r));
    }
    // The image of the ground is the inside of its edge unless the ground holds the point
    // opposite the centre, whose image is at infinity: then it is everything outside.
    const double anti_alt = -centre_alt_deg_;
    const double anti_az = centre_az_deg_ + 180.0;
    // Example: looking at the zenith, the opposite point is at −90°, under the ground, so the
    // ground is everything outside the horizon circle; looking at the nadir, it is the inside.
    const bool unbounded = anti_alt < ground_alt_deg(anti_az);
    QPainterPath ground;
    ground.setFillRule(Qt::OddEvenFill);
    if (unbounded) {
        // A rectangle beyond the clamp radius on every side; with even-odd filling, the edge
        // polygon inside it is cut out.
        ground.addRect(QRectF(-2 * r, -2 * r, 4 * r + proj.width_px(), 4 * r + proj.height_px()));
    }
    ground.addPolygon(edge);
    ground.closeSubpath();
    // With dim_below the ground is translucent, so whatever lies beneath still shows through.
    const QColor earth = options_.dim_below ? QColor(20, 26, 14, 150) : QColor(18, 22, 12);
    p.fillPath(ground, earth);
    const QPen edge_pen =
        line_pen(profile_.empty() ? QColor(90, 110, 70) : QColor(120, 140, 80), 1.5);
    p.strokePath(ground, edge_pen);
    // The dashed curve at altitude 0 is drawn only when there is a profile; without one it would
    // coincide with the ground's edge.
    if (!profile_.empty()) {
        // The astronomical horizon, where rise and set tables put it, dashed over the profile.
        std::vector<Vec3> flat;
        for (int k = 0; k < 360; ++k) {
            flat.push_back(planner::horizon_vector({0.0, k + 0.5}));
        }
        p.setPen(line_pen(QColor(90, 110, 70), 1.0, Qt::DashLine));
        draw_curve(p, proj, flat, true);
    }
}

// Rotates the painter so that +x points to the Sun on the screen; without a Sun direction, or when
// the probe point does not project, the lit side faces +x. Nothing is drawn when the Moon's centre
// does not project.
void LocalSkyView::draw_moon(QPainter& p, const StereoProjection& proj, const Vec3& at,
                             double radius_px) const {
    const auto centre = proj.to_screen(at);
    if (!centre) {
        return;
    }
    // The bright limb faces the Sun along the great circle between them; its direction on the
    // screen is that of a point a little way toward the Sun.
    double angle = 0.0;
    if (sun_dir_) {
        const auto ahead = proj.to_screen(planner::toward(at, *sun_dir_, 1e-3));
        if (ahead) {
            angle = std::atan2(ahead->y - centre->y, ahead->x - centre->x);
        }
    }
    p.save();
    p.translate(centre->x, centre->y);
    p.rotate(astro::rad2deg(angle));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(55, 55, 60));
    p.drawEllipse(QPointF(0, 0), radius_px, radius_px);
    // Lit: the half toward the Sun, then back along the terminator, a half-ellipse whose
    // half-width is (2k − 1) of the radius for a lit fraction k.
    const double k = std::clamp(moon_fraction_, 0.0, 1.0);
    QPainterPath lit;
    constexpr int steps = 24;
    // The first pass traces the limb from t = −π/2 to π/2, the half with x ≥ 0, toward the Sun.
    for (int s = 0; s <= steps; ++s) {
        const double t = -astro::PI / 2 + astro::PI * s / steps;
        const QPointF pt(radius_px * std::cos(t), radius_px * std::sin(t));
        s == 0 ? lit.moveTo(pt) : lit.lineTo(pt);
    }
    for (int s = 0; s <= steps; ++s) {
        const double t = astro::PI / 2 - astro::PI * s / steps;
        lit.lineTo(-(2 * k - 1) * radius_px * std::cos(t), radius_px * std::sin(t));
    }
    lit.closeSubpath();
    p.setBrush(QColor(235, 235, 215));
    p.drawPath(lit);
    p.restore();
}

// All drawing is in render_sky, which takes any painter.
void LocalSkyView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    render_sky(p);
}

// Layers go back to front: background, grid, equator and ecliptic, figures and their names, deep
// sky, stars, bodies, Sun and Moon, then the ground, which covers whatever lies below it, and on
// top the cardinal points, the equipment's field and the selection ring.
void LocalSkyView::render_sky(QPainter& p) {
    const StereoProjection proj = projection();
    const double w = proj.width_px();
    const double h = proj.height_px();
    // The 20 px margin lets marks and lines that straddle the edge still be drawn.
    const QRectF screen(-20, -20, w + 40, h + 40);
    if (options_.milky_way && !milky_way_.empty()) {
        draw_milky_way(p, proj);
    } else {
        p.fillRect(QRectF(0, 0, w, h), sky_colour(sun_alt_deg_));
    }
    p.setRenderHint(QPainter::Antialiasing);

    // Altitude circles every 10° from −80 to 80, each as 180 points 2° apart; azimuth lines every
    // 15°, open, from −90 to +90 in 2° steps.
    if (options_.grid) {
        p.setPen(line_pen(QColor(70, 90, 120, 110)));
        std::vector<Vec3> line;
        for (int alt = -80; alt <= 80; alt += 10) {
            line.clear();
            for (int k = 0; k < 180; ++k) {
                line.push_back(planner::horizon_vector({double(alt), k * 2.0}));
            }
            draw_curve(p, proj, line, true);
        }
        for (int az = 0; az < 360; az += 15) {
            line.clear();
            for (int k = -45; k <= 45; ++k) {
                line.push_back(planner::horizon_vector({k * 2.0, double(az)}));
            }
            draw_curve(p, proj, line, false);
        }
    }
    if (options_.equator || options_.ecliptic) {
        std::vector<Vec3> line;
        if (options_.equator) {
            for (int k = 0; k < 360; ++k) {
                const double a = astro::deg2rad(k);
                // The equator of date, refracted, so it is drawn where refraction shows it near
                // the horizon.
                line.push_back(planner::refracted(turn_->of_date({std::cos(a), std::sin(a), 0})));
            }
            p.setPen(line_pen(QColor(90, 160, 160, 170)));
            draw_curve(p, proj, line, true);
        }
        if (options_.ecliptic) {
            line.clear();
            const double e = astro::deg2rad(ECLIPTIC_OBLIQUITY_DEG);
            for (int k = 0; k < 360; ++k) {
                const double l = astro::deg2rad(k);
                // The J2000 ecliptic circle tilted about the x axis by the obliquity into J2000
                // equatorial axes.
                const Vec3 v{std::cos(l), std::sin(l) * std::cos(e), std::sin(l) * std::sin(e)};
                line.push_back(planner::refracted(turn_->of_j2000(v)));
            }
            p.setPen(line_pen(QColor(190, 160, 70, 170), 1.0, Qt::DashLine));
            draw_curve(p, proj, line, true);
        }
    }

    // The stars' screen points, shared by the figures and the stars themselves.
    const std::size_t n_stars = star_dirs_.size();
    // Index i matches the stars; a star counts as shown when it is not too far from the centre and
    // projects, whatever its altitude. Figures use that alone; stars and their names also test the
    // horizon.
    std::vector<QPointF> star_at(n_stars);
    std::vector<unsigned char> star_shown(n_stars, 0);
    {
        const auto& no = star_dirs_.north();
        const auto& ea = star_dirs_.east();
        const auto& up = star_dirs_.up();
        for (std::size_t i = 0; i < n_stars; ++i) {
            const Vec3 v{no[i], ea[i], up[i]};
            if (proj.cos_from_centre(v) < FAR_COS) {
                continue;
            }
            const auto s = proj.to_screen(v);
            if (!s) {
                continue;
            }
            star_at[i] = qpoint(*s);
            star_shown[i] = 1;
        }
    }
    if (options_.figures) {
        p.setPen(line_pen(QColor(60, 100, 150, 170)));
        std::vector<QLineF> lines;
        lines.reserve(figure_index_.size());
        for (const auto& [a, b] : figure_index_) {
            // A line is drawn when both ends project and at least one lies within the margin, so
            // lines crossing the edge are kept.
            if (star_shown[a] && star_shown[b] &&
                (screen.contains(star_at[a]) || screen.contains(star_at[b]))) {
                lines.emplace_back(star_at[a], star_at[b]);
            }
        }
        p.drawLines(lines.data(), static_cast<int>(lines.size()));
    }
    if (options_.constellation_names) {
        QFont font = p.font();
        font.setPointSizeF(9.0);
        p.setFont(font);
        p.setPen(QColor(100, 140, 190, 200));
        for (const ConstellationLabel& c : constellation_labels_) {
            const Vec3 v = turn_->of_j2000(c.j2000);
            // Names only in the half of the sky ahead of the centre, and not under the ground.
            if (proj.cos_from_centre(v) < 0 || hidden(v)) {
                continue;
            }
            const auto s = proj.to_screen(v);
            if (s && screen.contains(qpoint(*s))) {
                p.drawText(QRectF(s->x - 80, s->y - 10, 160, 20), Qt::AlignCenter, c.name);
            }
        }
    }

    if (options_.deep_sky) {
        p.setBrush(Qt::NoBrush);
        // Only the turned prefix is looked at; deep_sky_shown then applies the nebula offset and
        // the unmeasured objects' rule.
        const std::size_t turned = turn_deep_sky();
        const double px_per_arcmin = proj.px_per_rad() * astro::deg2rad(1.0 / 60.0);
        for (std::size_t i = 0; i < turned; ++i) {
            const store::DeepSkyObject& o = catalogue_.deep_sky[i];
            if (!deep_sky_shown(o, field_deg_)) {
                continue;
            }
            const Vec3 v = dso_dirs_.horizon(i);
            if (proj.cos_from_centre(v) < 0 || hidden(v)) {
                continue;
            }
            const auto s = proj.to_screen(v);
            if (!s || !screen.contains(qpoint(*s))) {
                continue;
            }
            // Diameter from the major axis in arcminutes times pixels per arcminute, clamped to
            // 6–400 px, then halved to a radius. Example: 20′ at 2 px per arcminute gives radius
            // 20; no size gives radius 3.
            const double size =
                std::clamp(o.major_arcmin.value_or(0.0) * px_per_arcmin, 6.0, 400.0) / 2;
            const QPointF c = qpoint(*s);
            switch (catalogue::deep_sky_family(o.type)) {
            case catalogue::DeepSkyFamily::Galaxy:
            case catalogue::DeepSkyFamily::GalaxyGroup:
                p.setPen(line_pen(QColor(230, 120, 120, 200)));
                p.drawEllipse(c, size, size * 0.5);
                break;
            case catalogue::DeepSkyFamily::OpenCluster:
                p.setPen(line_pen(QColor(230, 220, 120, 200), 1.0, Qt::DotLine));
                p.drawEllipse(c, size, size);
                break;
            case catalogue::DeepSkyFamily::GlobularCluster:
                p.setPen(line_pen(QColor(230, 220, 120, 200)));
                p.drawEllipse(c, size, size);
                p.drawLine(QPointF(c.x() - size, c.y()), QPointF(c.x() + size, c.y()));
                p.drawLine(QPointF(c.x(), c.y() - size), QPointF(c.x(), c.y() + size));
                break;
            case catalogue::DeepSkyFamily::PlanetaryNebula:
                p.setPen(line_pen(QColor(120, 230, 160, 200)));
                p.drawEllipse(c, size * 0.6, size * 0.6);
                p.drawLine(QPointF(c.x() - size, c.y()), QPointF(c.x() - size * 0.6, c.y()));
                p.drawLine(QPointF(c.x() + size * 0.6, c.y()), QPointF(c.x() + size, c.y()));
                break;
            default:
                p.setPen(line_pen(QColor(120, 230, 160, 200)));
                p.drawRect(QRectF(c.x() - size, c.y() - size, 2 * size, 2 * size));
                break;
            }
            // Messier numbers are written only at fields of 90° or less.
            if (o.messier && field_deg_ <= 90.0) {
                p.drawText(QPointF(c.x() + size + 2, c.y() - 2),
                           QStringLiteral("M%1").arg(*o.messier));
            }
        }
    }

    // Stars: brighter ones larger; larger still when the view closes in. Each is a small image
    // made once per colour and size (magnitudes in quarters): copying it costs far less than
    // filling an antialiased ellipse.
    const double boost = std::clamp(std::sqrt(90.0 / field_deg_), 1.0, 2.5);
    // Limits on the up component: with dim_below, −2, so nothing is dropped; with no profile about
    // 0.6° below the horizon; with a profile about 5° below, the opaque ground drawn later
    // covering the rest.
    const double hide_below_up = options_.dim_below ? -2.0 : (profile_.empty() ? -0.01 : -0.09);
    const auto& up = star_dirs_.up();
    // A sprite's radius depends on boost, so every sprite is dropped when it changes. boost is 1
    // at 90° and wider, 2 at 22.5°, and stops at 2.5 from about 14.4°.
    if (sprite_boost_ != boost) {
        sprites_.clear();
        sprite_boost_ = boost;
    }
    for (std::size_t i = 0; i < n_stars; ++i) {
        if (!star_shown[i] || up[i] < hide_below_up || !screen.contains(star_at[i])) {
            continue;
        }
        const store::ChartStar& s = catalogue_.stars[i];
        // Magnitudes go by quarters: 1.37 → 1.25. The key puts the colour above 16 bits of
        // quarter-magnitude plus 100, which keeps negative magnitudes positive: −1.5 → 94, 1.25 →
        // 105.
        const double mag = std::round(s.magnitude * 4.0) / 4.0;
        const QColor colour = SkyMapView::star_color(mag, s.color_bv);
        const quint64 key = (quint64{colour.rgba()} << 16) |
                            static_cast<quint16>(static_cast<int>(mag * 4.0) + 100);
        auto sprite = sprites_.find(key);
        if (sprite == sprites_.end()) {
            // Example: magnitude 0 at boost 1 gives radius 3 and an 8 px image; 6.5 gives 0.4,
            // lifted to 0.7.
            const double r = std::max(0.7, (6.0 - 0.8 * mag) * boost / 2);
            const int side = static_cast<int>(std::ceil(2 * r)) + 2;
            QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter sp(&image);
            sp.setRenderHint(QPainter::Antialiasing);
            sp.setPen(Qt::NoPen);
            sp.setBrush(colour);
            sp.drawEllipse(QPointF(side / 2.0, side / 2.0), r, r);
            sp.end();
            sprite = sprites_.emplace(key, std::move(image)).first;
        }
        const QImage& image = sprite->second;
        p.drawImage(
            QPointF(star_at[i].x() - image.width() / 2.0, star_at[i].y() - image.height() / 2.0),
            image);
    }
    if (options_.star_names) {
        QFont font = p.font();
        font.setPointSizeF(8.0);
        p.setFont(font);
        p.setPen(QColor(170, 170, 150));
        // The wider the field, the brighter a star must be to be named.
        const double label_mag = field_deg_ >= 90 ? 1.6 : (field_deg_ >= 30 ? 2.5 : 4.0);
        for (std::size_t i = 0; i < n_stars; ++i) {
            const store::ChartStar& s = catalogue_.stars[i];
            if (!star_shown[i] || s.magnitude > label_mag || up[i] < hide_below_up ||
                !screen.contains(star_at[i])) {
                continue;
            }
            const QString label = star_label(s.name);
            if (!label.isEmpty()) {
                p.drawText(star_at[i] + QPointF(4, -3), label);
            }
        }
    }

    // The bodies: catalogue bodies as small dots, then the planets, the Sun and the Moon.
    QFont body_font = p.font();
    body_font.setPointSizeF(9.0);
    p.setFont(body_font);
    // Minor bodies go in the first pass so that planets are drawn over them; only model bodies are
    // drawn here, as the Sun and the Moon follow with their own discs.
    for (const bool minor_pass : {true, false}) {
        for (std::size_t i = 0; i < bodies_.size(); ++i) {
            const LocalSkyBody& b = bodies_[i];
            if (b.minor != minor_pass || !body_dirs_[i] ||
                b.target.kind != events::TargetKind::ModelBody || hidden(*body_dirs_[i])) {
                continue;
            }
            const auto s = proj.to_screen(*body_dirs_[i]);
            if (!s || !screen.contains(qpoint(*s))) {
                continue;
            }
            p.setPen(Qt::NoPen);
            p.setBrush(b.colour);
            const double r = b.minor ? 1.5 : 4.0;
            p.drawEllipse(qpoint(*s), r, r);
            // Minor bodies are named only under 30°; planets always.
            if (!b.minor || field_deg_ < 30.0) {
                p.setPen(b.colour.lighter(130));
                p.drawText(qpoint(*s) + QPointF(r + 3, -r - 1), b.label);
            }
        }
    }
    // The Sun and the Moon at their true size when the view is close enough to show it.
    const double disc_px = proj.px_per_rad() * astro::deg2rad(0.26);
    if (sun_dir_ && !hidden(*sun_dir_)) {
        if (const auto s = proj.to_screen(*sun_dir_); s && screen.contains(qpoint(*s))) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 230, 90));
            const double r = std::max(7.0, disc_px);
            p.drawEllipse(qpoint(*s), r, r);
            p.setPen(QColor(255, 230, 90));
            p.drawText(qpoint(*s) + QPointF(r + 3, -r), QStringLiteral("Sol"));
        }
    }
    if (moon_dir_ && !hidden(*moon_dir_)) {
        if (const auto s = proj.to_screen(*moon_dir_); s && screen.contains(qpoint(*s))) {
            const double r = std::max(7.0, disc_px);
            draw_moon(p, proj, *moon_dir_, r);
            p.setPen(QColor(220, 220, 200));
            p.drawText(qpoint(*s) + QPointF(r + 3, -r), QStringLiteral("Luna"));
        }
    }

    // The ground goes after the bodies so that it covers those below it; with dim_below it is
    // translucent.
    draw_ground(p, proj);

    // The cardinal and intermediate points, just under the horizon.
    QFont cardinal_font = p.font();
    cardinal_font.setPointSizeF(11.0);
    cardinal_font.setBold(true);
    p.setFont(cardinal_font);
    for (std::size_t k = 0; k < CARDINALS.size(); ++k) {
        const double az = 45.0 * k;
        // Each letter sits 2.5° under the lower of the horizon and the profile there.
        const Vec3 v = planner::horizon_vector({std::min(0.0, ground_alt_deg(az)) - 2.5, az});
        if (proj.cos_from_centre(v) < FAR_COS) {
            continue;
        }
        const auto s = proj.to_screen(v);
        if (s && screen.contains(qpoint(*s))) {
            p.setPen(k % 2 == 0 ? QColor(230, 200, 110) : QColor(180, 160, 100));
            p.drawText(QRectF(s->x - 20, s->y - 10, 40, 20), Qt::AlignCenter,
                       QString::fromLatin1(CARDINALS[k]));
        }
    }

    // The equipment's field.
    if (!field_outline_.empty()) {
        // The outline is turned from J2000 and refracted like the equator; its label is written at
        // its first point.
        std::vector<Vec3> ring;
        for (const auto& [ra_deg, dec_deg] : field_outline_) {
            ring.push_back(planner::refracted(turn_->of_j2000(j2000_of(ra_deg / 15.0, dec_deg))));
        }
        p.setPen(line_pen(QColor(255, 90, 90), 1.5));
        p.setBrush(Qt::NoBrush);
        draw_curve(p, proj, ring, true);
        if (const auto s = proj.to_screen(ring.front()); s) {
            p.drawText(qpoint(*s) + QPointF(6, -6), field_label_);
        }
    }
    // The selection.
    if (!selection_.isEmpty()) {
        // The ring uses the record's altitude and azimuth, which recompute keeps current.
        const Vec3 v = planner::horizon_vector(
            {selection_.value("alt").toDouble(), selection_.value("az").toDouble()});
        if (const auto s = proj.to_screen(v); s && proj.cos_from_centre(v) > FAR_COS) {
            p.setPen(line_pen(QColor(120, 220, 255), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(qpoint(*s), 11.0, 11.0);
        }
    }
}

// body_dirs_[i] must hold a direction; pick calls this only for bodies that have one.
QVariantMap LocalSkyView::body_record(std::size_t i) const {
    const LocalSkyBody& b = bodies_[i];
    const astro::Horizontal h = planner::horizontal_of_vector(*body_dirs_[i]);
    QVariantMap info{{"name", QString::fromStdString(b.target.name)},
                     {"type", QStringLiteral("Objeto Sistema Solar")},
                     {"mag", QStringLiteral("N/A")},
                     {"alt", h.alt_deg},
                     {"az", h.az_deg},
                     {"kind", static_cast<int>(b.target.kind)},
                     {"target", QString::fromStdString(b.target.name)}};
    if (sky_) {
        const Vec3 g = sky_->ephemeris().geocentric_j2000_au(b.target, turn_->frame().tt_jd);
        const astro::Equatorial eq = astro::cartesian_to_equatorial(g.x, g.y, g.z);
        info.insert("ra", eq.ra_hours);
        info.insert("dec", eq.dec_deg);
    }
    return info;
}

// Everything within PICK_RADIUS_PX of the click and not under the ground is a candidate. A higher
// rank wins over any lower one, and among equals the nearer wins; a record is built only when its
// candidate wins. Example: a star 2 px away and a planet 7 px away, the planet is picked. Stars
// are all considered, deep-sky objects only when shown. Nothing within reach returns an empty map.
QVariantMap LocalSkyView::pick(QPoint pos) const {
    const StereoProjection proj = projection();
    QVariantMap best;
    int best_rank = -1;
    double best_d2 = 0.0;
    auto consider = [&](const Vec3& v, int rank, auto&& make) {
        if (proj.cos_from_centre(v) < FAR_COS || hidden(v)) {
            return;
        }
        const auto s = proj.to_screen(v);
        if (!s) {
            return;
        }
        const double dx = s->x - pos.x();
        const double dy = s->y - pos.y();
        const double d2 = dx * dx + dy * dy;
        if (d2 > PICK_RADIUS_PX * PICK_RADIUS_PX) {
            return;
        }
        if (rank > best_rank || (rank == best_rank && d2 < best_d2)) {
            best = make();
            best_rank = rank;
            best_d2 = d2;
        }
    };
    for (std::size_t i = 0; i < catalogue_.stars.size(); ++i) {
        consider(star_dirs_.horizon(i), RANK_STAR, [&] {
            const store::ChartStar& s = catalogue_.stars[i];
            const astro::Horizontal h = planner::horizontal_of_vector(star_dirs_.horizon(i));
            QVariantMap info{{"name", QString::fromStdString(s.name)},
                             {"type", QStringLiteral("Estrella")},
                             {"ra", s.ra_hours},
                             {"dec", s.dec_deg},
                             {"mag", s.magnitude},
                             {"alt", h.alt_deg},
                             {"az", h.az_deg},
                             {"kind", static_cast<int>(events::TargetKind::Star)}};
            if (s.color_bv) {
                info.insert("bv", *s.color_bv);
            }
            return info;
        });
    }
    if (options_.deep_sky) {
        const std::size_t turned = turn_deep_sky();
        for (std::size_t i = 0; i < turned; ++i) {
            const store::DeepSkyObject& o = catalogue_.deep_sky[i];
            if (!deep_sky_shown(o, field_deg_)) {
                continue;
            }
            consider(dso_dirs_.horizon(i), RANK_DSO, [&] {
                const astro::Horizontal h = planner::horizontal_of_vector(dso_dirs_.horizon(i));
                const QString name = QString::fromStdString(store::deep_sky_name(o));
                QVariantMap info{
                    {"name", name},
                    {"names", join_names(o)},
                    {"type", QString::fromStdString(catalogue::deep_sky_type_es(o.type))},
                    {"category", QString::fromStdString(
                                     planner::observed_category(events::TargetKind::DeepSky))},
                    {"ra", o.ra_hours},
                    {"dec", o.dec_deg},
                    {"alt", h.alt_deg},
                    {"az", h.az_deg},
                    {"kind", static_cast<int>(events::TargetKind::DeepSky)}};
                info.insert("mag",
                            o.magnitude ? QVariant(*o.magnitude) : QVariant(QStringLiteral("N/A")));
                return info;
            });
        }
    }
    for (std::size_t i = 0; i < bodies_.size(); ++i) {
        if (!body_dirs_[i] || bodies_[i].target.kind != events::TargetKind::ModelBody) {
            continue;
        }
        consider(*body_dirs_[i], bodies_[i].minor ? RANK_MINOR : RANK_MAJOR,
                 [&] { return body_record(i); });
    }
    // The Sun and the Moon get the same record shape as body_record.
    auto luminary = [&](const Vec3& v, const events::SkyTarget& target) {
        const astro::Horizontal h = planner::horizontal_of_vector(v);
        QVariantMap info{{"name", QString::fromStdString(target.name)},
                         {"type", QStringLiteral("Objeto Sistema Solar")},
                         {"mag", QStringLiteral("N/A")},
                         {"alt", h.alt_deg},
                         {"az", h.az_deg},
                         {"kind", static_cast<int>(target.kind)},
                         {"target", QString::fromStdString(target.name)}};
        if (sky_) {
            const Vec3 g = sky_->ephemeris().geocentric_j2000_au(target, turn_->frame().tt_jd);
            const astro::Equatorial eq = astro::cartesian_to_equatorial(g.x, g.y, g.z);
            info.insert("ra", eq.ra_hours);
            info.insert("dec", eq.dec_deg);
        }
        return info;
    };
    if (sun_dir_) {
        // The Sun ranks below the planets, the Moon with them.
        consider(*sun_dir_, RANK_SUN, [&] { return luminary(*sun_dir_, events::sun_target()); });
    }
    if (moon_dir_) {
        consider(*moon_dir_, RANK_MAJOR,
                 [&] { return luminary(*moon_dir_, events::moon_target()); });
    }
    return best;
}

// dy pixels move the altitude by dy/px_per_rad radians; across, the step is divided by cos(alt),
// floored at 0.25 above about 75.5°. Example at 60°: 100 px at 500 px/rad is 11.5°, or 22.9° of
// azimuth.
void LocalSkyView::pan_by_pixels(double dx, double dy) {
    const double per_rad = projection().px_per_rad();
    // Across, an azimuth step shrinks toward the zenith: a step of the screen turns the view
    // about the zenith there, kept within reason.
    const double across = std::max(std::cos(astro::deg2rad(centre_alt_deg_)), 0.25);
    look_at(centre_alt_deg_ + astro::rad2deg(dy / per_rad),
            centre_az_deg_ - astro::rad2deg(dx / per_rad / across), field_deg_);
}

// Altitude and azimuth under both points come from the current projection, before look_at moves
// it.
void LocalSkyView::drag(QPointF from, QPointF to) {
    // The sky under the pointer follows it: the centre moves by the difference in altitude and
    // azimuth between the two points, so that near the zenith a drag around it turns the sky.
    const StereoProjection proj = projection();
    const astro::Horizontal a = proj.to_horizontal(from.x(), from.y());
    const astro::Horizontal b = proj.to_horizontal(to.x(), to.y());
    look_at(centre_alt_deg_ + (a.alt_deg - b.alt_deg),
            centre_az_deg_ + std::remainder(a.az_deg - b.az_deg, 360.0), field_deg_);
}

// Double-click recentres on the clicked point and keeps the field.
void LocalSkyView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const astro::Horizontal h =
            projection().to_horizontal(event->position().x(), event->position().y());
        look_at(h.alt_deg, h.az_deg, field_deg_);
    }
    QWidget::mouseDoubleClickEvent(event);
}

void LocalSkyView::zoom_by(double factor) {
    look_at(centre_alt_deg_, centre_az_deg_, field_deg_ / factor);
}

// Focus here lets keys reach keyPressEvent after a click. The press point is kept to tell a drag
// from a click.
void LocalSkyView::mousePressEvent(QMouseEvent* event) {
    setFocus();
    if (event->button() == Qt::LeftButton) {
        press_pos_ = event->position().toPoint();
        last_drag_pos_ = press_pos_;
        dragging_ = false;
    }
    QWidget::mousePressEvent(event);
}

void LocalSkyView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        // A drag starts only once the pointer moves more than 4 px (Manhattan) from the press;
        // after that each move drags from the previous point.
        if (dragging_ || (at - press_pos_).manhattanLength() > 4) {
            dragging_ = true;
            drag(last_drag_pos_, at);
            last_drag_pos_ = at;
        }
    }
    QWidget::mouseMoveEvent(event);
}

void LocalSkyView::mouseReleaseEvent(QMouseEvent* event) {
    // A release without a drag is a click: a hit sets and announces the selection; a miss leaves
    // the old one.
    if (event->button() == Qt::LeftButton && !dragging_) {
        if (const QVariantMap info = pick(event->position().toPoint()); !info.isEmpty()) {
            set_selection(info);
            emit object_selected(info);
        }
    }
    dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

void LocalSkyView::wheelEvent(QWheelEvent* event) {
    // A positive vertical delta zooms in, any other zooms out.
    zoom_by(event->angleDelta().y() > 0 ? WHEEL_FACTOR : 1.0 / WHEEL_FACTOR);
    event->accept();
}

void LocalSkyView::keyPressEvent(QKeyEvent* event) {
    // Arrow keys move a tenth of the smaller side; keys not listed go to QWidget and are not
    // accepted here.
    const double step_px = std::min(width(), height()) / 10.0;
    switch (event->key()) {
    case Qt::Key_Left:
        pan_by_pixels(step_px, 0);
        break;
    case Qt::Key_Right:
        pan_by_pixels(-step_px, 0);
        break;
    case Qt::Key_Up:
        pan_by_pixels(0, step_px);
        break;
    case Qt::Key_Down:
        pan_by_pixels(0, -step_px);
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_PageUp:
        zoom_by(WHEEL_FACTOR);
        break;
    case Qt::Key_Minus:
    case Qt::Key_PageDown:
        zoom_by(1.0 / WHEEL_FACTOR);
        break;
    case Qt::Key_Home:
        look_at_zenith();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}
