#pragma once
// The deep-sky objects and the Milky Way's outline of the prepared catalogue, read for the charts,
// the names and the night's suggestions. A database made before these tables existed (or one
// built from the table script alone) has none: both reads then give nothing, not an error. Each
// read opens its own short read-only connection and throws on any other database error.

#include "database/database.hpp"

#include <optional>
#include <string>
#include <vector>

namespace store {

/// One row of the `dsos` table. Positions of J2000.0; sizes in minutes of arc (the minor axis
/// equal to the major for a round object, none when the source gives no size).
struct DeepSkyObject {
    long long id = 0;
    std::string designation; ///< "NGC 224"
    std::string other;       ///< a second designation ("M 31"), empty when none
    std::optional<int> messier;
    std::string type; ///< the source's type code ("s", "oc", "pn"…): see catalogue/deep_sky.hpp
    std::string morph;
    double ra_hours = 0.0;
    double dec_deg = 0.0;
    /// Visual magnitude; none when the source has none, and for dark nebulae, whose figure in the
    /// source is an opacity class, not a brightness.
    std::optional<double> magnitude;
    std::optional<double> major_arcmin;
    std::optional<double> minor_arcmin;
    std::string name_en;
    std::string name_es;
};

/// The name an object is listed and logged under: "M 31" for a Messier object, else its
/// designation ("NGC 7000").
std::string deep_sky_name(const DeepSkyObject& object);

/// Every deep-sky object of the database, in table order; none when it has no `dsos` table.
std::vector<DeepSkyObject> read_deep_sky(const std::string& db_path,
                                         int busy_timeout_ms = db::BUSY_TIMEOUT_MS);

/// One closed ring of the Milky Way's outline: its brightness level (1 faintest … 5 brightest,
/// as the source orders them) and its points in order.
struct MilkyWayRing {
    int level = 0;
    struct Point {
        double ra_hours = 0.0;
        double dec_deg = 0.0;
    };
    std::vector<Point> points;
};

/// The outline's rings ordered by level, polygon and ring; none when the database has no
/// `milky_way` table.
std::vector<MilkyWayRing> read_milky_way(const std::string& db_path,
                                         int busy_timeout_ms = db::BUSY_TIMEOUT_MS);

} // namespace store
