#include "store/sky_chart_store.hpp"

#include "database/database.hpp"

#include <SQLiteCpp/Statement.h>

namespace store {

std::vector<ChartStar> read_chart_stars(const std::string& db_path, double magnitude_limit,
                                        int busy_timeout_ms) {
    SQLite::Database db = db::open_database(db_path, SQLite::OPEN_READONLY, busy_timeout_ms);
    SQLite::Statement q(db, "SELECT hip_id, name, ra_hours, dec_deg, magnitude, color_bv "
                            "FROM stars WHERE magnitude <= ?");
    q.bind(1, magnitude_limit);
    std::vector<ChartStar> rows;
    while (q.executeStep()) {
        // A star without a position cannot be placed on a chart.
        if (q.getColumn(2).isNull() || q.getColumn(3).isNull()) {
            continue;
        }
        ChartStar s;
        s.hip_id = q.getColumn(0).isNull() ? 0 : q.getColumn(0).getInt64();
        s.name = q.getColumn(1).getString();
        s.ra_hours = q.getColumn(2).getDouble();
        s.dec_deg = q.getColumn(3).getDouble();
        s.magnitude = q.getColumn(4).getDouble();
        if (!q.getColumn(5).isNull()) {
            s.color_bv = q.getColumn(5).getDouble();
        }
        rows.push_back(std::move(s));
    }
    return rows;
}

std::vector<std::pair<long long, long long>> read_figure_segments(const std::string& db_path,
                                                                  int busy_timeout_ms) {
    SQLite::Database db = db::open_database(db_path, SQLite::OPEN_READONLY, busy_timeout_ms);
    SQLite::Statement q(db, "SELECT hip1, hip2 FROM constellation_lines");
    std::vector<std::pair<long long, long long>> rows;
    while (q.executeStep()) {
        rows.emplace_back(q.getColumn(0).getInt64(), q.getColumn(1).getInt64());
    }
    return rows;
}

std::vector<FigurePoint> read_figure_points(const std::string& db_path, int busy_timeout_ms) {
    SQLite::Database db = db::open_database(db_path, SQLite::OPEN_READONLY, busy_timeout_ms);
    // Two equality joins rather than one join on "hip1 OR hip2": the same rows, but SQLite can
    // index an equality join on the fly, while the OR join scans the whole star table for every
    // line. IS NOT keeps a line from a star to itself counted once.
    SQLite::Statement q(db, "SELECT c.abbr, s.ra_hours, s.dec_deg\n"
                            "FROM constellation_lines c JOIN stars s ON s.hip_id = c.hip1\n"
                            "UNION ALL\n"
                            "SELECT c.abbr, s.ra_hours, s.dec_deg\n"
                            "FROM constellation_lines c JOIN stars s ON s.hip_id = c.hip2\n"
                            "WHERE c.hip1 IS NOT c.hip2");
    std::vector<FigurePoint> rows;
    while (q.executeStep()) {
        rows.push_back(
            {q.getColumn(0).getString(), q.getColumn(1).getDouble(), q.getColumn(2).getDouble()});
    }
    return rows;
}

} // namespace store
