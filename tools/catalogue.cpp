#include "catalogue.hpp"

#include "astro/angles.hpp"
#include "database/database.hpp"
#include "database/schema_sql.hpp"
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

// Right ascension in hours [0, 24) from the source's longitude in degrees, -180 to 180.
double ra_hours_of(double lon_deg) {
    return (lon_deg < 0 ? lon_deg + 360.0 : lon_deg) / 15.0;
}

void bind_optional(SQLite::Statement& ins, int index, const std::optional<double>& v) {
    if (v) {
        ins.bind(index, *v);
    } else {
        ins.bind(index);
    }
}

void bind_text_or_null(SQLite::Statement& ins, int index, const std::string& text) {
    if (text.empty()) {
        ins.bind(index);
    } else {
        ins.bind(index, text);
    }
}

int insert_dsos(SQLite::Database& db, const Source& src) {
    SQLite::Statement ins(db, "INSERT INTO dsos(designation, other, messier, type, morph, "
                              "ra_hours, dec_deg, magnitude, major_arcmin, minor_arcmin, name_en, "
                              "name_es) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)");
    // Only the designation, type and position are required; the rest may be empty.
    for (std::size_t r = 0; r < src.rows.size(); ++r) {
        ins.bind(1, text(src, r, 0));
        bind_text_or_null(ins, 2, src.rows[r][1]);
        if (src.rows[r][2].empty()) {
            ins.bind(3);
        } else {
            ins.bind(3, static_cast<int>(real(src, r, 2)));
        }
        ins.bind(4, text(src, r, 3));
        bind_text_or_null(ins, 5, src.rows[r][4]);
        ins.bind(6, ra_hours_of(real(src, r, 5)));
        ins.bind(7, real(src, r, 6));
        bind_optional(ins, 8, optional_real(src, r, 7));
        // "189.1x61.7" or "24" (round), minutes of arc; empty when the source gives none.
        const std::string& dim = src.rows[r][8];
        std::optional<double> major, minor;
        if (!dim.empty()) {
            const auto x = dim.find('x');
            Source one{src.file, {{dim.substr(0, x)}}};
            major = real(one, 0, 0);
            minor = major;
            if (x != std::string::npos) {
                one.rows[0][0] = dim.substr(x + 1);
                minor = real(one, 0, 0);
            }
        }
        bind_optional(ins, 9, major);
        bind_optional(ins, 10, minor);
        bind_text_or_null(ins, 11, src.rows[r][9]);
        bind_text_or_null(ins, 12, src.rows[r][10]);
        ins.exec();
        ins.reset();
    }
    return static_cast<int>(src.rows.size());
}

int insert_milky_way(SQLite::Database& db, const Source& src) {
    SQLite::Statement ins(db, "INSERT INTO milky_way(level, polygon, ring, seq, ra_hours, dec_deg) "
                              "VALUES(?,?,?,?,?,?)");
    for (std::size_t r = 0; r < src.rows.size(); ++r) {
        for (int c = 0; c < 3; ++c) {
            ins.bind(c + 1, static_cast<int>(real(src, r, static_cast<std::size_t>(c))));
        }
        ins.bind(4, static_cast<int64_t>(r)); // the outline's order
        ins.bind(5, ra_hours_of(real(src, r, 3)));
        ins.bind(6, real(src, r, 4));
        ins.exec();
        ins.reset();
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

    const Source dsos = read_source(dir, "dsos.csv",
                                    {"designation", "other", "messier", "type", "morph", "lon_deg",
                                     "lat_deg", "mag", "dim_arcmin", "name_en", "name_es"});
    const Source milky_way =
        read_source(dir, "milky_way.csv", {"level", "polygon", "ring", "lon_deg", "lat_deg"});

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
        db.exec(db::sql::DEEP_SKY_SCRIPT);
        counts.dsos = insert_dsos(db, dsos);
        counts.milky_way_points = insert_milky_way(db, milky_way);
        tx.commit();
    } catch (...) {
        fs::remove(staging, ec);
        throw;
    }
    fs::rename(staging, out);
    return counts;
}

} // namespace catalogue
