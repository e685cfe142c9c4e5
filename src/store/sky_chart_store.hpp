#pragma once
// What the sky charts draw from the database: the catalogue stars and the constellation stick
// figures. Each read opens its own short read-only connection, waits at most busy_timeout_ms for
// a lock held elsewhere and throws on a database error.

#include "database/database.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace store {

/// One star of the `stars` table. A missing Hipparcos number is 0; a missing B-V index stays
/// missing.
struct ChartStar {
    long long hip_id = 0;
    std::string name;
    double ra_hours = 0.0;
    double dec_deg = 0.0;
    double magnitude = 0.0;
    std::optional<double> color_bv;
};

/// The stars with magnitude at most magnitude_limit that have a position.
std::vector<ChartStar> read_chart_stars(const std::string& db_path, double magnitude_limit,
                                        int busy_timeout_ms = db::BUSY_TIMEOUT_MS);

/// The stick figures' segments as pairs of Hipparcos numbers, in table order.
std::vector<std::pair<long long, long long>>
read_figure_segments(const std::string& db_path, int busy_timeout_ms = db::BUSY_TIMEOUT_MS);

/// A star at one end of a figure's segment: the figure's abbreviation and the star's position.
struct FigurePoint {
    std::string abbr;
    double ra_hours = 0.0;
    double dec_deg = 0.0;
};

/// For every segment, the star at each end (a star once per end it matches; a segment from a star
/// to itself counts it once): the points a figure's label is placed among.
std::vector<FigurePoint> read_figure_points(const std::string& db_path,
                                            int busy_timeout_ms = db::BUSY_TIMEOUT_MS);

} // namespace store
