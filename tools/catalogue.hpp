#pragma once
// Builds the prepared database delivered with the program from the text sources in
// data/catalogue: the schema and seed rows first, then the real star, stick-figure and small-body
// catalogues. Deterministic: the same sources give the same file, byte for byte.

#include <string>

namespace catalogue {

struct BuildCounts {
    int stars = 0;
    int lines = 0;
    int asteroids = 0;
    int comets = 0;
    int dsos = 0;
    int milky_way_points = 0;
};

/// Writes a complete prepared database to out_path from the CSV files in source_dir
/// (stars.csv, constellation_lines.csv, asteroids.csv, comets.csv, dsos.csv, milky_way.csv). The
/// file is assembled beside out_path and renamed into place only when complete, so a failure never
/// leaves a partial file. An existing file at out_path is replaced: callers that must keep a user's
/// file check first. Throws std::runtime_error naming the file and line of any malformed source
/// row.
BuildCounts build_prepared_database(const std::string& source_dir, const std::string& out_path);

/// Mean anomaly in degrees, in [0, 360), at epoch_jd of a body on an elliptic orbit of semi-major
/// axis a_au whose perihelion passage is at tp_jd, by the model's rule
/// (sim::mean_anomaly_from_perihelion_deg).
double mean_anomaly_from_perihelion_deg(double a_au, double epoch_jd, double tp_jd);

} // namespace catalogue
