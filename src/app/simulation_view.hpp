#pragma once
// The top-down orbit view of the main window: scene units are AU, the view's scale is pixels per
// AU. Planets, satellites, the Sun and the names are scene items, pooled from one redraw to the
// next. The orbits about the Sun and the many minor bodies (asteroids, comets) are painted
// beneath them: the orbits into a layer that is re-used while their elements, the Sun's place and
// the view's transform stay the same, since their shapes depend on nothing else.

#include "app/label_placement.hpp"
#include "simulation/solar_system.hpp"

#include <QColor>
#include <QGraphicsView>
#include <QImage>
#include <QPointF>
#include <QStringList>
#include <QTransform>

#include <memory>
#include <string>
#include <vector>

class QFontMetricsF;
class QGraphicsEllipseItem;
class QGraphicsPathItem;
class QGraphicsScene;
class QGraphicsSimpleTextItem;

class SimulationView : public QGraphicsView {
    Q_OBJECT
public:
    explicit SimulationView(const sim::SolarSystem& model, QWidget* parent = nullptr);
    ~SimulationView() override;

    /// Redraws from the model: the Sun where it stands in the frame, the orbits about the Sun
    /// around it (of the minor bodies only the centre's, unless show_minor_orbits), satellites'
    /// orbits about their parents when the parent (or the satellite) is the centre, a disc per
    /// body, and the names that have room (planets first).
    void update_simulation();
    /// Light or dark drawing colours and background; redraws.
    void set_theme(bool is_light);

    const sim::SolarSystem& sim;
    bool show_labels = true;
    bool show_orbits = true;
    /// Asteroids and comets of the catalogue: discs, names and the chosen one's orbit.
    bool show_minor_bodies = true;
    /// The orbit of every shown minor body, not only of the one chosen as the centre: hundreds of
    /// faint ellipses across the planets' orbits, so off by default.
    bool show_minor_orbits = false;
    bool is_light_theme = false;

    /// Whether body i is a minor body: an asteroid or comet of the catalogue, drawn faint.
    bool is_minor(std::size_t i) const { return sim.is_minor(i); }
    /// The names placed by the last redraw, in the order they were placed.
    QStringList placed_labels() const;
    /// Indices of the bodies whose orbit about the Sun the last redraw draws.
    std::vector<int> sun_orbits() const;
    /// Forgets every cached orbit shape, the painted layer and the pooled items, so that the next
    /// redraw and paint start from nothing.
    void drop_caches();
    /// How many times the orbit layer has been painted since construction (each step of a layer
    /// built over several frames counts once).
    int layer_paints() const { return layer_paints_; }
    /// Whether the last paint showed every orbit: a layer with many minor orbits is built a slice
    /// at a time over successive frames, so that no frame waits for all of it.
    bool layer_complete() const { return faint_next_ >= faint_.size(); }

    /// Greatest distance from the chord of a drawn orbit to the true curve, in pixels.
    static constexpr double ORBIT_TOLERANCE_PX = 0.25;
    /// How far from the Sun an open orbit (a comet on its one pass) is drawn, at least, in AU:
    /// past Neptune's orbit.
    static constexpr double OPEN_ORBIT_EXTENT_AU = 40.0;
    /// A planet's line under the precise theories (its osculating ellipse) changes with every
    /// instant; the layer is painted anew only once some line has moved by more than this.
    static constexpr double LINE_SHIFT_PX = 0.5;
    /// Segments of faint minor orbits painted into the layer in one frame, at most (whole orbits).
    static constexpr int LAYER_SLICE_SEGMENTS = 200000;
    int layer_slice_segments = LAYER_SLICE_SEGMENTS;
    /// From this many minor bodies on, their dots are stamped by hand into a copy of the layer
    /// (the same pixels as one drawImage per dot, at a fraction of the cost).
    static constexpr int STAMP_BY_HAND_FROM = 1000;
    int stamp_by_hand_from = STAMP_BY_HAND_FROM;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // What one redraw works with: pixels per AU, the bodies drawn, the body at the centre (-1: the
    // Sun).
    struct Frame {
        double scale = 1.0;
        std::size_t count = 0;
        int central = -1;
        QRectF visible; // the viewport in the names' coordinates: scene times scale
    };
    // A name that asks for a place, and how it is drawn once it has one.
    struct NameRequest {
        labels::LabelBox box;
        double scale = 1.0; // of the text item: a constant size on screen
        QPointF pos;        // in the scene
        QColor color;
    };
    // The steps of a redraw, in order.
    void place_sun(const Frame& f);
    void collect_sun_orbits(const Frame& f);
    std::vector<NameRequest> draw_bodies(const Frame& f, const labels::Crowding* crowding);
    void draw_satellite_orbit(const Frame& f, std::size_t i, const QColor& color,
                              std::size_t& n_orbits);
    void place_names(const Frame& f, const std::vector<NameRequest>& names,
                     const labels::Crowding* crowding);
    void place_moon_marker(const Frame& f);
    bool shown(const Frame& f, std::size_t i) const;
    bool faint(const Frame& f, std::size_t i) const;
    double label_width(std::size_t i, const QFontMetricsF& metrics);

    // One orbit about the Sun as the layer draws it.
    struct SunOrbit {
        int index = 0;
        sim::OrbitalEl el;
        QColor color;
        bool minor = false;
        bool operator==(const SunOrbit&) const = default;
    };
    // The sampled shape of one orbit about its focus, kept while its elements and the number of
    // samples stay the same.
    struct Outline {
        sim::OrbitalEl el;
        int count = 0;
        double r_max = 0.0;
        std::vector<sim::Point2> points;
    };
    const std::vector<sim::Point2>& outline_of(std::size_t i, const sim::OrbitalEl& el, int count,
                                               double r_max);
    sim::OrbitalEl sun_orbit_elements(std::size_t i);
    // What part of the sky the layer shows, for culling whole orbits.
    struct LayerView {
        QTransform world;
        double scale = 1.0;
        double nearest = 0.0;  // AU from the Sun
        double farthest = 0.0; // AU from the Sun
        double sun_px = 0.0;   // radius of the Sun's disc
    };
    LayerView layer_view() const;
    // The orbit's line in device pixels into scratch_, or false when it is not drawn.
    bool screen_line(const SunOrbit& o, const LayerView& v, bool cached);
    bool lines_close(const std::vector<SunOrbit>& now, double scale) const;
    void start_layer();
    void paint_faint_slice();
    void compose_layer();

    QGraphicsScene* scene_ = nullptr;
    bool tearing_down_ = false;

    std::vector<SunOrbit> sun_orbits_;
    sim::Point2 sun_at_;
    std::vector<Outline> outlines_;
    // Osculating elements by body, for the instant and model they were evaluated at.
    struct ElementsAt {
        bool set = false;
        double jd = 0.0;
        sim::PositionModel model = sim::PositionModel::Precise;
        std::string name;
        sim::OrbitalEl own;
        sim::OrbitalEl el;
    };
    std::vector<ElementsAt> elements_at_;
    std::vector<QPointF> minor_discs_; // scene positions of the minor bodies shown
    QColor minor_disc_color_;
    QImage minor_disc_sprite_;
    // The sprite's pixels that are not clear: offset in the sprite and premultiplied colour.
    struct SpritePixel {
        int dx = 0;
        int dy = 0;
        quint32 argb = 0;
    };
    std::vector<SpritePixel> sprite_pixels_;
    QColor minor_disc_sprite_color_;

    // What the layer was painted for; it is painted again when any of it differs, or when its
    // orbits differ from painted_ (beyond LINE_SHIFT_PX for a planet's moving line).
    struct LayerKey {
        QTransform world;
        QSize size;
        qreal dpr = 0;
        sim::Point2 sun;
        QColor background;
        bool operator==(const LayerKey&) const = default;
    };
    LayerKey layer_key_;
    std::vector<SunOrbit> painted_;
    // The faint minor orbits (indices into painted_) over the background, painted in slices from
    // faint_next_ on; the layer is that image with the other orbits over it.
    std::vector<std::size_t> faint_;
    std::size_t faint_next_ = 0;
    QImage faint_layer_;
    QImage layer_;
    QImage frame_; // the layer with the dots stamped in, when stamped by hand
    // The dots of one paint, in the device: as met, their bands of rows, and sorted by band.
    std::vector<QPoint> dot_at_;
    std::vector<int> band_of_;
    std::vector<int> band_start_;
    std::vector<QPoint> dot_sorted_;
    int layer_paints_ = 0;
    std::vector<QPointF> scratch_;

    // Label widths by body, re-measured when the name or the font changes.
    std::vector<std::pair<std::string, double>> label_widths_;
    QFont measured_font_;

    // Pooled items; anyone clearing the scene invalidates the pool (lost_ turns true).
    QGraphicsEllipseItem* sun_ = nullptr;
    QGraphicsEllipseItem* moon_ = nullptr;
    std::vector<QGraphicsPathItem*> orbits_;
    std::vector<QGraphicsEllipseItem*> discs_;
    std::vector<QGraphicsSimpleTextItem*> labels_;
    std::shared_ptr<bool> lost_;

    QGraphicsEllipseItem* new_ellipse();
    void drop_pool_if_lost();
    void drop_pool();
};
