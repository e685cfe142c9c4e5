#pragma once
// The sky over a place at an instant, as the observer sees it: a stereographic projection of the
// horizon sphere centred on the zenith or on any direction (planner/local_sky.hpp), with the
// stars, the constellations' figures and names, the Milky Way, the deep-sky objects, the planets,
// the Sun and the Moon in its phase, the ground below the horizon (or the place's horizon
// profile), the cardinal points, the alt/az grid, the equator and the ecliptic. Drag or the
// arrow keys pan, a double click centres, the wheel or +/− zoom, Inicio returns to the whole
// sky; a click selects.

#include "events/sky_position.hpp"
#include "planner/horizon_profile.hpp"
#include "planner/local_sky.hpp"
#include "planner/observer_site.hpp"
#include "store/deep_sky_store.hpp"
#include "store/sky_chart_store.hpp"

#include <QColor>
#include <QImage>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QPainter;

namespace planner {
class Sky;
}
namespace sim {
class SolarSystem;
}

/// What the local sky draws from the database, read once.
struct LocalSkyCatalogue {
    std::vector<store::ChartStar> stars;
    std::vector<std::pair<long long, long long>> segments;
    std::vector<store::FigurePoint> figure_points;
    std::vector<store::DeepSkyObject> deep_sky;
    std::vector<store::MilkyWayRing> milky_way;

    /// The stars to magnitude 6.5, the figures, the deep-sky objects and the Milky Way of the
    /// database at db_path. Throws the database error.
    static LocalSkyCatalogue read(const std::string& db_path);
};

/// A body of the ephemeris the view places: the Sun, the Moon, a planet or a catalogue body.
struct LocalSkyBody {
    events::SkyTarget target;
    QString label; ///< as shown ("Júpiter")
    QColor colour;
    bool minor = false; ///< an asteroid or comet of the catalogue
};

/// The planets of the ephemeris (in the planner's order, coloured as the model draws them) and
/// the model's catalogue bodies.
std::vector<LocalSkyBody> local_sky_bodies(const sim::SolarSystem& model,
                                           const events::SkyEphemeris& eph);

/// The Milky Way's brightness on the whole sphere, sampled without trigonometry: its outline
/// filled once on a chart of right ascension and declination, then carried onto the six faces
/// of a cube, which a direction looks up by its largest component.
class MilkyWayMap {
public:
    MilkyWayMap() = default;
    explicit MilkyWayMap(const std::vector<store::MilkyWayRing>& rings);
    bool empty() const { return faces_.empty(); }
    /// Brightness 0 (outside) to 255 (the brightest level) of a J2000.0 direction (any length).
    unsigned char at(const astro::Vec3& j2000) const;

private:
    static constexpr int FACE = 256;
    std::vector<unsigned char> faces_; ///< six faces of FACE × FACE
};

class LocalSkyView : public QWidget {
    Q_OBJECT
public:
    /// What is drawn.
    struct Options {
        bool grid = true;      ///< altitude and azimuth lines
        bool equator = false;  ///< the celestial equator of date
        bool ecliptic = false; ///< the ecliptic
        bool figures = true;   ///< the constellations' stick figures
        bool constellation_names = true;
        bool star_names = true; ///< the brightest stars' names
        bool milky_way = true;
        bool deep_sky = true;
        bool minor_bodies = false; ///< the catalogue's asteroids and comets
        bool dim_below = false;    ///< under the horizon dimmed instead of hidden
    };

    /// The sky (ephemeris) is shared, never changed.
    explicit LocalSkyView(std::shared_ptr<const planner::Sky> sky, QWidget* parent = nullptr);

    void set_catalogue(LocalSkyCatalogue catalogue);
    const LocalSkyCatalogue& catalogue() const { return catalogue_; }
    void set_bodies(std::vector<LocalSkyBody> bodies);
    void set_site(const planner::ObserverSite& site);
    /// Moves the sky to the UTC instant jd: every position is computed anew.
    void set_instant(double utc_jd);
    double instant() const { return utc_jd_; }
    const planner::ObserverSite& site() const { return site_; }
    void set_options(const Options& options);
    const Options& options() const { return options_; }

    /// Looks toward a direction (altitude and azimuth, degrees) with a field across the shorter
    /// side of `field_deg` (between MIN_FIELD_DEG and MAX_FIELD_DEG).
    void look_at(double alt_deg, double az_deg, double field_deg);
    /// The whole sky at the zenith, the north at the top, with room around the horizon for the
    /// cardinal points.
    void look_at_zenith();
    static constexpr double WHOLE_SKY_FIELD_DEG = 190.0;
    double centre_alt_deg() const { return centre_alt_deg_; }
    double centre_az_deg() const { return centre_az_deg_; }
    double field_deg() const { return field_deg_; }
    static constexpr double MIN_FIELD_DEG = 1.0;
    static constexpr double MAX_FIELD_DEG = 220.0;

    /// The projection of the view as it is now.
    planner::StereoProjection projection() const;
    /// The turn of the instant and place shown.
    const planner::HorizonTurn& turn() const { return *turn_; }

    /// The place of a star of the catalogue (by its index) on the horizon sphere, as drawn.
    astro::Vec3 star_horizon(std::size_t index) const { return star_dirs_.horizon(index); }
    /// The place of a body (by its index in set_bodies) as drawn; none when it is not drawn.
    std::optional<astro::Vec3> body_horizon(std::size_t index) const;
    /// The Sun's observed altitude at the instant shown, degrees.
    double sun_alt_deg() const { return sun_alt_deg_; }
    /// The Moon's lit fraction at the instant shown, [0, 1].
    double moon_fraction() const { return moon_fraction_; }

    /// The record a click at this point selects, empty for none: of what is drawn within a few
    /// pixels, the Moon and the planets first, then the Sun, the catalogue bodies, the deep-sky
    /// objects and the stars, the nearest among equals. Besides the chart's keys ("name",
    /// "type", "ra" and "dec" of J2000.0 in hours and degrees, "mag" or "N/A", "bv") it holds
    /// "alt" and "az" (observed, degrees), "kind" (events::TargetKind as a number) and "target"
    /// (the name the ephemeris knows a body by).
    QVariantMap pick(QPoint pos) const;
    /// The selection drawn with a ring; an empty record clears it.
    void set_selection(const QVariantMap& info);
    /// The selection as it stands at the instant shown: its "alt" and "az" (and a body's "ra"
    /// and "dec") follow the instant.
    const QVariantMap& selection() const { return selection_; }
    /// The target a record of pick means (its "kind" and the fields that kind needs).
    static events::SkyTarget target_of(const QVariantMap& info);
    /// A record of pick moved to the instant shown.
    QVariantMap refreshed(const QVariantMap& info) const;

    /// The background's colour for a Sun at this observed altitude: day blue above the horizon,
    /// darkening through the civil, nautical and astronomical twilights to the night's.
    static QColor sky_colour(double sun_alt_deg);

    /// The place's local horizon to draw and shade below; empty for the flat horizon.
    void set_horizon_profile(planner::HorizonProfile profile);
    /// The equipment's field drawn around a J2000.0 outline (right ascension and declination in
    /// degrees, as observations::field_outline gives it) with its label; empty outline: none.
    void set_field(std::vector<std::pair<double, double>> outline_ra_dec_deg, QString label);

    /// Draws the whole view onto a painter of the view's size (the paint event calls it; the
    /// benchmark too).
    void render_sky(QPainter& painter);

    /// A name shown for a star: its proper name before " (", none for a catalogue number.
    static QString star_label(const std::string& stored);

signals:
    void object_selected(const QVariantMap& info);
    /// The centre or the field changed.
    void view_changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    /// Centres the view on the point clicked twice.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void recompute();
    /// Turns the deep-sky objects the present field can show, when not yet done; returns how
    /// many lead the catalogue's order.
    std::size_t turn_deep_sky() const;
    void pan_by_pixels(double dx, double dy);
    /// Moves the view so that the sky under `from` comes under `to`.
    void drag(QPointF from, QPointF to);
    void zoom_by(double factor);
    void draw_curve(QPainter& p, const planner::StereoProjection& proj,
                    const std::vector<astro::Vec3>& points, bool closed) const;
    void draw_milky_way(QPainter& p, const planner::StereoProjection& proj);
    void draw_ground(QPainter& p, const planner::StereoProjection& proj) const;
    void draw_moon(QPainter& p, const planner::StereoProjection& proj, const astro::Vec3& at,
                   double radius_px) const;
    /// The ground's upper edge at an azimuth, degrees: the profile there, else 0.
    double ground_alt_deg(double az_deg) const;
    /// Whether a direction is hidden by the ground (only when hiding, not dimming).
    bool hidden(const astro::Vec3& v) const;
    QVariantMap body_record(std::size_t i) const;

    std::shared_ptr<const planner::Sky> sky_;
    LocalSkyCatalogue catalogue_;
    std::vector<LocalSkyBody> bodies_;
    planner::ObserverSite site_;
    double utc_jd_ = 2451545.0;
    Options options_;

    double centre_alt_deg_ = 90.0;
    double centre_az_deg_ = 180.0;
    double field_deg_ = WHOLE_SKY_FIELD_DEG;

    std::optional<planner::HorizonTurn> turn_;
    planner::FixedDirections star_dirs_;
    /// The deep-sky objects' places, turned on demand: the catalogue is ordered Messier first,
    /// then by magnitude, and only the part a field can show is turned for the instant.
    mutable planner::FixedDirections dso_dirs_;
    mutable std::size_t dso_turned_ = 0;
    std::vector<std::pair<int, int>> figure_index_; ///< segments as pairs of star indices
    struct ConstellationLabel {
        QString name;
        astro::Vec3 j2000;
    };
    std::vector<ConstellationLabel> constellation_labels_;
    std::vector<std::optional<astro::Vec3>> body_dirs_;
    std::optional<astro::Vec3> sun_dir_;
    std::optional<astro::Vec3> moon_dir_;
    double sun_alt_deg_ = -90.0;
    double moon_fraction_ = 0.0;
    planner::HorizonProfile profile_;
    std::vector<std::pair<double, double>> field_outline_;
    QString field_label_;
    QVariantMap selection_;

    MilkyWayMap milky_way_;
    QImage milky_way_image_;
    std::vector<double> milky_way_key_; ///< what the image was made for

    /// The stars' images by colour and size, for the size factor they were made at.
    std::unordered_map<quint64, QImage> sprites_;
    double sprite_boost_ = 0.0;

    QPoint press_pos_;
    QPoint last_drag_pos_;
    bool dragging_ = false;
};
