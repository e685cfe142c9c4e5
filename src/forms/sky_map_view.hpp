#pragma once
// The geocentric sky chart: a plate carrée of right ascension (0 h at the right edge, 24 h at the
// left) against declination, one hour spanning as much as 15 degrees so that figures keep their
// shapes, with the catalogue stars, constellation stick figures, a coordinate grid, and the
// Solar-System bodies, the Moon and the Sun as seen from the Earth.

#include "common/database_wait.hpp"

#include <QGraphicsView>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <string>
#include <utility>
#include <vector>

class QGraphicsItem;
class QGraphicsScene;
class QTimer;

namespace sim {
class SolarSystem;
}

class SkyMapView : public QGraphicsView {
    Q_OBJECT
public:
    /// One row of the `stars` table. A missing B-V index is kept as missing.
    struct StarRow {
        long long hip_id = 0;
        QString name;
        double ra_hours = 0.0;
        double dec_deg = 0.0;
        double magnitude = 0.0;
        std::optional<double> color_bv;
    };

    /// Whether the stars are drawn, awaited or missing.
    enum class StarsState {
        Loaded,    ///< read (the table may hold none)
        Waiting,   ///< another program holds the database: tried again by a timer
        Unreadable ///< gave up; stars_wait()->message() says why
    };
    /// Tries while another program holds the database (see DatabaseWait).
    static constexpr int LOAD_TRIES = DatabaseWait::TRIES;

    /// Loads the stars and builds the background once. The model is shared, never changed.
    explicit SkyMapView(const sim::SolarSystem& sim, QWidget* parent = nullptr);

    /// Rebuilds the moving objects; builds the background first when it is not in the scene.
    void update_sky();
    /// One try at reading the stars with magnitude at most 6.5. A locked database leaves none
    /// and is tried again by a timer, up to LOAD_TRIES times; any other database error is printed
    /// and leaves none. Stars read after the chart was drawn rebuild it.
    void load_stars();
    StarsState stars_state() const;
    /// The tries at reading the stars, for the window's status line and its "Reintentar".
    DatabaseWait* stars_wait() const { return stars_wait_; }
    /// Grid, constellations and stars, with the grid density and labels of the current zoom.
    void draw_background();
    void draw_constellations();
    /// Destroys every item so that the next update_sky rebuilds the whole chart (after an
    /// option change).
    void clear_chart();

    /// Draws the equipment's field: its outline (right ascension and declination, degrees, as
    /// observations::field_outline gives it) kept whole across the 0 h line around the centre's
    /// right ascension, and its label beside it. Replaces the field drawn before.
    void set_field(const std::vector<std::pair<double, double>>& outline, double centre_ra_deg,
                   const QString& label);
    /// Removes the field.
    void clear_field();
    /// The field's items: its outline, then its label; empty without a field.
    const std::vector<QGraphicsItem*>& field_items() const { return field_items_; }
    /// Right ascension (hours) and declination (degrees) at the middle of the chart as shown.
    std::pair<double, double> centre_sky() const;
    /// Scrolls the chart so that the right ascension (hours) and declination (degrees) stand at
    /// its middle.
    void centre_on_sky(double ra_hours, double dec_deg);

    /// Star colour by B-V index, with the magnitude's alpha.
    static QColor star_color(double magnitude, std::optional<double> color_bv);
    /// Disc diameter in scene units.
    static double star_size(double magnitude);

    /// The info record a click at this viewport point selects, empty for none: of the selectable
    /// items within a few pixels, the Moon and the planets first, then the Sun, the small bodies
    /// and the stars, the nearest among equals.
    QVariantMap pick(QPoint viewport_pos) const;

    const sim::SolarSystem& sim;
    /// Scene units per hour; negative: right ascension grows leftwards.
    double scale_ra = -50.0;
    /// Scene units per degree; negative: north is up. An hour is 15 degrees of the equator.
    double scale_dec = -50.0 / 15.0;
    bool show_constellations = true;
    bool show_names = false;
    bool show_grid = true;
    /// Draw the small bodies of the catalogue (asteroids and comets).
    bool show_minor_bodies = true;
    double zoom_level = 1.0; ///< product of every wheel factor applied so far
    std::vector<StarRow> stars;
    /// Loaded at first use and kept for the life of the view.
    std::optional<std::vector<std::pair<long long, long long>>> constellation_lines;
    /// The items of the moving objects placed by the last update, each marker followed by its
    /// label when it has one: the small bodies of the catalogue, the Sun, the other bodies, then
    /// the Moon when no body stands for it. Satellites other than the Moon are not drawn: they
    /// stand within minutes of arc of their planet, which they would hide.
    std::vector<QGraphicsItem*> dynamic_items;
    bool background_drawn = false;

signals:
    /// A selectable star or body was clicked; carries its info record.
    void object_selected(const QVariantMap& info);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    std::string db_path() const;
    void remove_moving_objects();
    QGraphicsItem* add_label(const QString& text, const QColor& color, double x, double y);
    /// A label drawn `offset_px` pixels from its scene point at any zoom.
    QGraphicsItem* add_label_at(const QString& text, const QColor& color, QPointF at,
                                QPointF offset_px);

    QGraphicsScene* scene_ = nullptr;
    DatabaseWait* stars_wait_ = nullptr;
    std::vector<QGraphicsItem*> field_items_;

    /// The bodies whose items dynamic_items holds, in order, and whether they carry labels.
    std::vector<std::string> moving_names_;
    QStringList moving_qnames_;
    bool moving_with_names_ = false;
    bool moving_with_minor_ = true;
};
