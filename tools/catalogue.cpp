#include "catalogue.hpp"

#include "astro/angles.hpp"
#include "database/database.hpp"
#include "io/csv.hpp"
#include "simulation/kepler.hpp"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace catalogue {
namespace {

namespace fs = std::filesystem;

/// MJD zero point: JD = MJD + 2400000.5.
constexpr double MJD_OFFSET = 2400000.5;

struct Source {
    std::string file;
    std::vector<std::vector<std::string>> rows; ///< without the header
};

Source read_source(const fs::path& dir, const std::string& name,
                   const std::vector<std::string>& header) {
    const fs::path path = dir / name;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::ostringstream text;
    text << in.rdbuf();
    Source src{path.string(), {}};
    try {
        src.rows = csv::parse(text.str());
    } catch (const csv::CsvError& e) {
        throw std::runtime_error(src.file + ": " + e.what());
    }
    if (src.rows.empty() || src.rows.front() != header) {
        throw std::runtime_error(src.file + ": unexpected header");
    }
    src.rows.erase(src.rows.begin());
    for (std::size_t i = 0; i < src.rows.size(); ++i) {
        if (src.rows[i].size() != header.size()) {
            throw std::runtime_error(src.file + " line " + std::to_string(i + 2) +
                                     ": wrong number of fields");
        }
    }
    return src;
}

std::runtime_error bad_field(const Source& src, std::size_t row, const std::string& field) {
    return std::runtime_error(src.file + " line " + std::to_string(row + 2) + ": bad value \"" +
                              field + "\"");
}

double real(const Source& src, std::size_t row, std::size_t col) {
    const std::string& f = src.rows[row][col];
    double v = 0.0;
    const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
    if (f.empty() || ec != std::errc{} || end != f.data() + f.size() || !std::isfinite(v)) {
        throw bad_field(src, row, f);
    }
    return v;
}

std::optional<double> optional_real(const Source& src, std::size_t row, std::size_t col) {
    if (src.rows[row][col].empty()) {
        return std::nullopt;
    }
    return real(src, row, col);
}

long long integer(const Source& src, std::size_t row, std::size_t col) {
    const std::string& f = src.rows[row][col];
    long long v = 0;
    const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
    if (f.empty() || ec != std::errc{} || end != f.data() + f.size() || v <= 0) {
        throw bad_field(src, row, f);
    }
    return v;
}

const std::string& text(const Source& src, std::size_t row, std::size_t col) {
    const std::string& f = src.rows[row][col];
    if (f.empty()) {
        throw bad_field(src, row, f);
    }
    return f;
}

int insert_stars(SQLite::Database& db, const Source& src) {
    // The catalogue holds every seed star with a precise position; keeping the seed rows as well
    // would draw each bright star twice, some of them in the wrong place.
    db.exec("DELETE FROM stars;");
    SQLite::Statement ins(db, "INSERT INTO stars(hip_id, name, ra_hours, dec_deg, magnitude, "
                              "color_bv) VALUES(?,?,?,?,?,?)");
    for (std::size_t r = 0; r < src.rows.size(); ++r) {
        const double lon_deg = real(src, r, 2);
        const double dec_deg = real(src, r, 3);
        if (lon_deg < -180.0 || lon_deg > 360.0 || dec_deg < -90.0 || dec_deg > 90.0) {
            throw bad_field(src, r, src.rows[r][2] + "," + src.rows[r][3]);
        }
        const double ra_hours = (lon_deg < 0.0 ? lon_deg + 360.0 : lon_deg) / 15.0;
        ins.bind(1, static_cast<int64_t>(integer(src, r, 0)));
        ins.bind(2, text(src, r, 1));
        ins.bind(3, ra_hours);
        ins.bind(4, dec_deg);
        ins.bind(5, real(src, r, 4));
        if (const auto bv = optional_real(src, r, 5)) {
            ins.bind(6, *bv);
        } else {
            ins.bind(6);
        }
        ins.exec();
        ins.reset();
    }
    return static_cast<int>(src.rows.size());
}

int insert_lines(SQLite::Database& db, const Source& src) {
    SQLite::Statement ins(db, "INSERT INTO constellation_lines(abbr, hip1, hip2) VALUES(?,?,?)");
    for (std::size_t r = 0; r < src.rows.size(); ++r) {
        ins.bind(1, text(src, r, 0));
        ins.bind(2, static_cast<int64_t>(integer(src, r, 1)));
        ins.bind(3, static_cast<int64_t>(integer(src, r, 2)));
        ins.exec();
        ins.reset();
    }
    // A line to a star missing from the table would silently vanish from the chart.
    SQLite::Statement orphans(db, "SELECT COUNT(*) FROM constellation_lines c WHERE NOT EXISTS "
                                  "(SELECT 1 FROM stars s WHERE s.hip_id = c.hip1) OR NOT EXISTS "
                                  "(SELECT 1 FROM stars s WHERE s.hip_id = c.hip2)");
    orphans.executeStep();
    if (const auto n = orphans.getColumn(0).getInt64(); n != 0) {
        throw std::runtime_error(src.file + ": " + std::to_string(n) +
                                 " lines name stars missing from the star list");
    }
    return static_cast<int>(src.rows.size());
}

struct Elements {
    double a_au, e, i_deg, Omega_deg, arg_peri_deg, M0_deg, epoch_jd;
};

void insert_body(SQLite::Statement& ins, const std::string& name, const char* cls,
                 const Elements& el, std::optional<double> h_mag = std::nullopt) {
    if (h_mag) {
        ins.bind(10, *h_mag);
    } else {
        ins.bind(10); // NULL: the source gives none
    }
    ins.bind(1, name);
    ins.bind(2, cls);
    ins.bind(3, el.a_au);
    ins.bind(4, el.e);
    ins.bind(5, el.i_deg);
    ins.bind(6, el.Omega_deg);
    ins.bind(7, el.arg_peri_deg);
    ins.bind(8, el.M0_deg);
    ins.bind(9, el.epoch_jd);
    ins.exec();
    ins.reset();
}

const char* const CATALOG_INSERT =
    "INSERT INTO catalog(name, class, a_au, e, i_deg, Omega_deg, arg_peri_deg, M0_deg, epoch_jd, "
    "h_mag) VALUES(?,?,?,?,?,?,?,?,?,?)";

int insert_asteroids(SQLite::Database& db, const Source& src) {
    SQLite::Statement ins(db, CATALOG_INSERT);
    for (std::size_t r = 0; r < src.rows.size(); ++r) {
        const Elements el{real(src, r, 4),
                          real(src, r, 5),
                          real(src, r, 6),
                          real(src, r, 7),
                          real(src, r, 8),
                          real(src, r, 9),
                          real(src, r, 3) + MJD_OFFSET};
        if (!(el.a_au > 0.0) || !(el.e >= 0.0 && el.e < 1.0)) {
            throw bad_field(src, r, src.rows[r][4] + "," + src.rows[r][5]);
        }
        insert_body(ins, text(src, r, 1), "asteroid", el, real(src, r, 2));
    }
    return static_cast<int>(src.rows.size());
}

int insert_comets(SQLite::Database& db, const Source& src) {
    SQLite::Statement ins(db, CATALOG_INSERT);
    for (std::size_t r = 0; r < src.rows.size(); ++r) {
        const double q = real(src, r, 3);
        const double e = real(src, r, 4);
        if (!(q > 0.0) || !(e >= 0.0 && e < 1.0)) {
            throw bad_field(src, r, src.rows[r][3] + "," + src.rows[r][4]);
        }
        const double a = q / (1.0 - e);
        const double epoch_jd = real(src, r, 2) + MJD_OFFSET;
        const Elements el{a,
                          e,
                          real(src, r, 5),
                          real(src, r, 6),
                          real(src, r, 7),
                          mean_anomaly_from_perihelion_deg(a, epoch_jd, real(src, r, 8)),
                          epoch_jd};
        insert_body(ins, text(src, r, 1), "comet", el);
    }
    return static_cast<int>(src.rows.size());
}

} // namespace

double mean_anomaly_from_perihelion_deg(double a_au, double epoch_jd, double tp_jd) {
    return sim::mean_anomaly_from_perihelion_deg(a_au, 0.0, tp_jd, epoch_jd);
}

BuildCounts build_prepared_database(const std::string& source_dir, const std::string& out_path) {
    const fs::path dir(source_dir);
    // Read every source before touching the output, so a bad source leaves nothing behind.
    const Source stars =
        read_source(dir, "stars.csv", {"hip", "name", "lon_deg", "lat_deg", "mag", "bv"});
    const Source lines = read_source(dir, "constellation_lines.csv", {"abbr", "hip1", "hip2"});
    const Source asteroids = read_source(
        dir, "asteroids.csv",
        {"number", "name", "H", "epoch_mjd", "a_au", "e", "i_deg", "om_deg", "w_deg", "ma_deg"});
    const Source comets = read_source(
        dir, "comets.csv",
        {"number", "name", "epoch_mjd", "q_au", "e", "i_deg", "om_deg", "w_deg", "tp_jd"});

    const fs::path out(out_path);
    if (out.has_parent_path()) {
        fs::create_directories(out.parent_path());
    }
    const fs::path staging = out.string() + ".part";
    std::error_code ec;
    fs::remove(staging, ec);

    BuildCounts counts;
    try {
        db::create_schema(staging.string());
        SQLite::Database db = db::open_database(staging.string(), SQLite::OPEN_READWRITE);
        SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
        counts.stars = insert_stars(db, stars);
        counts.lines = insert_lines(db, lines);
        counts.asteroids = insert_asteroids(db, asteroids);
        counts.comets = insert_comets(db, comets);
        tx.commit();
    } catch (...) {
        fs::remove(staging, ec);
        throw;
    }
    fs::rename(staging, out);
    return counts;
}

} // namespace catalogue
