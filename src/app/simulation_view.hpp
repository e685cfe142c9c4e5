#pragma once
// The top-down orbit view of the main window: scene units are AU, the view's scale is pixels per
// AU. The scene's items are pooled: update_simulation moves and restyles them from the model, and
// an orbit's path is computed again only when its elements or its shift change.

#include "simulation/solar_system.hpp"

#include <QGraphicsView>
#include <QPainterPath>

#include <cstdint>
#include <memory>
#include <vector>

class QGraphicsEllipseItem;
class QGraphicsPathItem;
class QGraphicsScene;
class QGraphicsSimpleTextItem;

class SimulationView : public QGraphicsView {
    Q_OBJECT
public:
    explicit SimulationView(sim::SolarSystem& model, QWidget* parent = nullptr);
    ~SimulationView() override;

    /// Rebuilds the scene from the model: Sun, then per body its orbit, disc and label (the Moon
    /// is the body "Luna"), then, only for a model without that body, a Moon marker on top.
    void update_simulation();
    /// Light or dark drawing colours and background; redraws.
    void set_theme(bool is_light);

    sim::SolarSystem& sim;
    bool show_labels = true;
    bool show_orbits = true;
    bool is_light_theme = false;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    QGraphicsScene* scene_ = nullptr;

    /// The orbit outline of body i, closed back to its first point, exactly as
    /// get_orbit_path(i) gives it: the unshifted shape is cached per body and keyed by the name
    /// and elements it is computed from; only the parent's offset, which moves with time, is added.
    /// `generation` identifies the cached shape (0: not cached); `shift` is the offset to add.
    struct OrbitRef {
        const QPainterPath* shape = nullptr;
        sim::Point2 shift;
        std::uint64_t generation = 0;
    };
    OrbitRef orbit_path(int i);

    struct CachedOrbit {
        std::string name;
        sim::OrbitalEl el;
        std::uint64_t generation = 0; ///< 0 until computed, and for a shape that is not cached
        QPainterPath shape;           ///< empty when the orbit has fewer than two points
        bool computed = false;        ///< computed at least once since the body list changed
    };
    std::vector<CachedOrbit> orbit_cache_;
    // A large catalogue's orbits are first computed over several frames, a few hundred at a
    // time, so the window paints at once and stays responsive while they fill in.
    static constexpr int NEW_ORBITS_PER_FRAME = 250;
    int new_orbit_budget_ = 0;
    bool orbits_pending_ = false;
    bool follow_up_scheduled_ = false;
    std::uint64_t next_generation_ = 1;
    QPainterPath uncached_;

    // The drawn items are kept from one redraw to the next and only changed where the model
    // changed: creating and destroying thousands of items 30 times a second would not fit in a
    // frame. Their stacking order is set explicitly, so the picture is the same as a fresh scene
    // built in drawing order. Anyone clearing the scene invalidates the pool (lost_ turns true).
    struct OrbitItem {
        QGraphicsPathItem* item;
        std::uint64_t generation;
        sim::Point2 shift;
    };
    QGraphicsEllipseItem* sun_ = nullptr;
    QGraphicsEllipseItem* moon_ = nullptr;
    std::vector<OrbitItem> orbits_;
    std::vector<QGraphicsEllipseItem*> discs_;
    std::vector<QGraphicsSimpleTextItem*> labels_;
    std::shared_ptr<bool> lost_;

    QGraphicsEllipseItem* new_ellipse();
    void drop_pool_if_lost();
};
