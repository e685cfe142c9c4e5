#pragma once
// Shared set-up of the sky map tests: a database holding exactly the stars and stick-figure
// segments a test lists, a model whose bodies and positions the test places by hand, and finders
// for the chart's items.

#include "database/database.hpp"
#include "forms/sky_map_view.hpp"
#include "simulation/solar_system.hpp"
#include "support/temp_root.hpp"

#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QPen>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Readable colours in failure messages.
inline void PrintTo(const QColor& c, std::ostream* os) {
    *os << "(" << c.red() << ", " << c.green() << ", " << c.blue() << ", " << c.alpha() << ")";
}

namespace sky_test {

struct StarSpec {
    long long hip;
    std::string name;
    double ra_hours, dec_deg, magnitude;
    std::optional<double> color_bv;
};

struct LineSpec {
    std::string abbr;
    long long hip1, hip2;
};

/// A fresh application root whose database holds the seed rows, except that `stars` and
/// `constellation_lines` hold exactly the given rows.
class SkyDb : public testing_support::TempAppRoot {
public:
    SkyDb(const std::vector<StarSpec>& stars, const std::vector<LineSpec>& lines) {
        db::create_schema(db::get_db_path()); // creates the data folder too
        SQLite::Database db = db::open_database(db_path());
        SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
        db.exec("DELETE FROM stars;");
        SQLite::Statement ins(db, "INSERT INTO stars(hip_id, name, ra_hours, dec_deg, magnitude, "
                                  "color_bv) VALUES(?,?,?,?,?,?)");
        for (const StarSpec& s : stars) {
            ins.bind(1, static_cast<int64_t>(s.hip));
            ins.bind(2, s.name);
            ins.bind(3, s.ra_hours);
            ins.bind(4, s.dec_deg);
            ins.bind(5, s.magnitude);
            if (s.color_bv) {
                ins.bind(6, *s.color_bv);
            } else {
                ins.bind(6);
            }
            ins.exec();
            ins.reset();
        }
        SQLite::Statement line(db, "INSERT INTO constellation_lines(abbr, hip1, hip2) "
                                   "VALUES(?,?,?)");
        for (const LineSpec& l : lines) {
            line.bind(1, l.abbr);
            line.bind(2, static_cast<int64_t>(l.hip1));
            line.bind(3, static_cast<int64_t>(l.hip2));
            line.exec();
            line.reset();
        }
        tx.commit();
    }
};

struct BodySpec {
    std::string name;
    astro::Vec3 pos;
    double r = 1.0, g = 1.0, b = 1.0;
};

/// Replaces the model's bodies and positions with the given ones; Moon and Sun as given.
inline void place_bodies(sim::SolarSystem& model, const std::vector<BodySpec>& bodies,
                         astro::Vec3 moon, astro::Vec3 sun) {
    model.clear_bodies();
    for (const BodySpec& b : bodies) {
        sim::Body body;
        body.name = b.name;
        body.color_r = b.r;
        body.color_g = b.g;
        body.color_b = b.b;
        model.add_body(body, sim::OrbitalEl{}, -1, b.pos);
    }
    model.set_moon_pos(moon);
    model.set_sun_pos(sun);
}

template <class T> std::vector<T*> items_of(const QGraphicsScene& scene) {
    std::vector<T*> out;
    for (QGraphicsItem* item : scene.items(Qt::AscendingOrder)) {
        if (auto* t = qgraphicsitem_cast<T*>(item)) {
            out.push_back(t);
        }
    }
    return out;
}

inline int count_lines(const QGraphicsScene& scene, const QColor& pen_color) {
    const auto lines = items_of<QGraphicsLineItem>(scene);
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](auto* l) { return l->pen().color() == pen_color; }));
}

inline QStringList texts(const QGraphicsScene& scene) {
    QStringList out;
    for (auto* t : items_of<QGraphicsSimpleTextItem>(scene)) {
        out << t->text();
    }
    return out;
}

/// Scene units per hour of right ascension and per degree of declination: an hour spans as much
/// as 15 degrees.
inline constexpr double RA_SCALE = -50.0;
inline constexpr double DEC_SCALE = -50.0 / 15.0;

/// The scene point at the centre of a disc: a star's rectangle is in scene units, a moving
/// object's marker is centred on its position and drawn in pixels.
inline QPointF centre_of(const QGraphicsEllipseItem& e) {
    return e.mapToScene(e.rect().center());
}

/// The disc or circle whose centre is at the scene point (within a thousandth), or null.
inline QGraphicsEllipseItem* disc_at(const QGraphicsScene& scene, QPointF centre) {
    for (auto* e : items_of<QGraphicsEllipseItem>(scene)) {
        const QPointF c = centre_of(*e);
        if (std::abs(c.x() - centre.x()) < 1e-3 && std::abs(c.y() - centre.y()) < 1e-3) {
            return e;
        }
    }
    return nullptr;
}

inline const QColor GRID_PEN(40, 40, 60);
inline const QColor GRID_TEXT(80, 80, 100);
inline const QColor EQUATOR_PEN(50, 50, 70);
inline const QColor FIGURE_PEN(50, 80, 120, 150);

} // namespace sky_test
