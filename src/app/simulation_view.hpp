#pragma once
// The top-down orbit view of the main window: scene units are AU, the view's scale is pixels per
// AU. The whole scene is rebuilt from the model on every update_simulation.

#include "simulation/solar_system.hpp"

#include <QGraphicsView>
#include <QPainterPath>

#include <vector>

class QGraphicsScene;

class SimulationView : public QGraphicsView {
    Q_OBJECT
public:
    explicit SimulationView(sim::SolarSystem& model, QWidget* parent = nullptr);

    /// Rebuilds the scene from the model: Sun, then per body its orbit, disc and label, then the
    /// Moon marker on top.
    void update_simulation();
    /// Light or dark drawing colours and background; redraws.
    void set_theme(bool is_light);

    sim::SolarSystem& sim;
    QGraphicsScene* scene = nullptr;
    bool show_labels = true;
    bool show_orbits = true;
    bool is_light_theme = false;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    /// The closed orbit outline of body i as get_orbit_path(i) gives it: the unshifted shape is
    /// cached per body and keyed by the name and elements it is computed from; only the parent's
    /// offset, which moves with time, is added on each call.
    const QPainterPath* orbit_path(int i);

    struct CachedOrbit {
        std::string name;
        sim::OrbitalEl el;
        bool valid = false;
        QPainterPath shape; ///< empty when the orbit has fewer than two points
    };
    std::vector<CachedOrbit> orbit_cache_;
    QPainterPath shifted_;
};
