#include "database/bind.hpp"
#include "database/data_folder.hpp"
#include "database/database.hpp"
#include "database/file_check.hpp"
#include "database/schema_sql.hpp"
#include "simulation/belt.hpp"

#include <QDate>
#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <system_error>
#include <vector>

#ifdef __unix__
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

// The installed program's own folder (share/astralda), as the build's install layout places it
// relative to the executable's.
#ifndef ASTRALDA_SHARE_FROM_BIN
#define ASTRALDA_SHARE_FROM_BIN "../share/astralda"
#endif

namespace db {

std::filesystem::path executable_dir() {
#ifdef __linux__
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        return exe.parent_path();
    }
#endif
    return std::filesystem::current_path();
}

namespace {

// The installed program's folder when the executable stands in an installed layout, else empty.
std::filesystem::path installed_dir() {
    const std::filesystem::path dir =
        (executable_dir() / ASTRALDA_SHARE_FROM_BIN).lexically_normal();
    std::error_code ec;
    return std::filesystem::is_regular_file(dir / "objects.db", ec) ? dir : std::filesystem::path();
}

std::filesystem::path& root_override() {
    static std::filesystem::path root;
    return root;
}

bool table_is_empty(SQLite::Database& db, const std::string& table) {
    // The table names are this file's own constants, never outside input.
    SQLite::Statement count(db, "SELECT COUNT(*) FROM " + table + ";");
    count.executeStep();
    return count.getColumn(0).getInt64() == 0;
}

struct Ocean {
    const char* name;
    double min_lat, max_lat, min_lon, max_lon;
};
constexpr Ocean OCEANS[] = {
    {"Oceano Atlantico", -70, 70, -100, 20}, {"Oceano Indico", -60, 30, 20, 120},
    {"Oceano Pacifico", -70, 70, 120, 180},  {"Oceano Pacifico", -70, 70, -180, -100},
    {"Oceano Artico", 66, 90, -180, 180},    {"Oceano Antartico", -90, -60, -180, 180},
};

struct Location {
    const char* name;
    const char* country;
    double lat, lon, tz;
};
constexpr Location LOCATIONS[] = {
    {"Madrid", "ES", 40.4168, -3.7038, 1.0},   {"Barcelona", "ES", 41.3874, 2.1686, 1.0},
    {"Valencia", "ES", 39.4699, -0.3763, 1.0}, {"Sevilla", "ES", 37.3886, -5.9823, 1.0},
    {"Zaragoza", "ES", 41.6488, -0.8891, 1.0}, {"Malaga", "ES", 36.7213, -4.4213, 1.0},
    {"Murcia", "ES", 37.9838, -1.13, 1.0},     {"Palma", "ES", 39.5696, 2.6502, 1.0},
    {"Bilbao", "ES", 43.263, -2.935, 1.0},     {"Valladolid", "ES", 41.6523, -4.7245, 1.0},
};

struct Feature {
    const char* name;
    const char* cls;
    double mass_kg, radius_km, gravity, rot_hours, orb_days;
    const char* atmosphere;
    double axial_tilt_deg, density_gcc, albedo, escape_kms;
    const char* composition;
};
constexpr Feature FEATURES[] = {
    {"Mercurio", "planet", 3.3011e+23, 2439.7, 3.7, 1407.5, 88.0, "", 0.03, 5.43, 0.12, 4.25,
     "roca"},
    {"Venus", "planet", 4.8675e+24, 6051.8, 8.87, -5832.5, 224.7, "CO2,N2", 177.36, 5.24, 0.77,
     10.36, "roca"},
    {"Tierra", "planet", 5.97237e+24, 6371.0, 9.81, 23.93, 365.256, "N2,O2", 23.44, 5.51, 0.3,
     11.19, "roca"},
    {"Marte", "planet", 6.4171e+23, 3389.5, 3.71, 24.62, 686.98, "CO2", 25.19, 3.93, 0.25, 5.03,
     "roca"},
    {"Jupiter", "planet", 1.8982e+27, 69911.0, 24.79, 9.93, 4332.59, "H,He", 3.13, 1.33, 0.52, 59.5,
     "gas"},
    {"Saturno", "planet", 5.6834e+26, 58232.0, 10.44, 10.66, 10759.22, "H,He", 26.73, 0.69, 0.47,
     35.5, "gas"},
    {"Urano", "planet", 8.681e+25, 25362.0, 8.69, -17.24, 30688.5, "H,He,CH4", 97.77, 1.27, 0.51,
     21.3, "hielo"},
    {"Neptuno", "planet", 1.02413e+26, 24622.0, 11.15, 16.11, 60182.0, "H,He,CH4", 28.32, 1.64,
     0.41, 23.5, "hielo"},
    {"Pluton", "dwarf", 1.309e+22, 1188.3, 0.62, -153.3, 90560.0, "N2,CH4", 119.59, 1.86, 0.52,
     1.21, "hielo"},
    {"Ceres", "dwarf", 9.393e+20, 473.0, 0.27, 9.07, 1680.0, "", 3.0, 2.16, 0.09, 0.51, "roca"},
};

struct PlanetOrbit {
    const char* name;
    double a, e, i_deg, Omega_deg, arg_peri_deg, M0_deg, epoch_jd, precession;
};
// JPL approximate Keplerian elements of the major planets at J2000 (E. M. Standish), with Mercury's
// relativistic perihelion advance of 0.043 degrees per century.
// M0_deg is the mean anomaly at the epoch and arg_peri_deg the argument of perihelion, as the
// column names say. The Earth's row is written in that convention too (the same orbit). Venus's,
// Neptune's and Pluto's M0_deg make Omega + omega + M0 the published mean longitude at J2000
// (181.97909949, 304.88003 and 238.92903881 degrees).
constexpr PlanetOrbit PLANETS[] = {
    {"Mercurio", 0.38709893, 0.20563, 7.00487, 48.33167, 29.12478, 174.7948, 2451545.0, 0.043},
    {"Venus", 0.72333199, 0.006772, 3.39471, 76.68069, 54.85229, 50.44612, 2451545.0, 0.0},
    {"Tierra", 1.00000011, 0.01671, 5e-05, -11.26064, 114.20783, 357.51716, 2451545.0, 0.0},
    {"Marte", 1.52366231, 0.093412, 1.85061, 49.57854, 286.537, 19.373, 2451545.0, 0.0},
    {"Jupiter", 5.20336301, 0.048392, 1.3053, 100.464, 273.867, 20.02, 2451545.0, 0.0},
    {"Saturno", 9.53707032, 0.05415, 2.48446, 113.665, 339.392, 317.02, 2451545.0, 0.0},
    {"Urano", 19.19126393, 0.047168, 0.76986, 74.006, 96.998, 142.238, 2451545.0, 0.0},
    {"Neptuno", 30.06896348, 0.008586, 1.76917, 131.784, 273.188, 259.90803, 2451545.0, 0.0},
    {"Pluton", 39.48168677, 0.248816, 17.14175, 110.303, 113.763, 14.86304, 2451545.0, 0.0},
};

struct Satellite {
    const char* name;
    const char* parent;
    double a_rel, e, i_deg, Omega_deg, arg_peri_deg, M0_deg, epoch_jd, period_days;
    double r, g, b;
};
constexpr Satellite SATELLITES[] = {
    // The Moon's M0_deg is its published mean anomaly at J2000.0.
    {"Luna", "Tierra", 0.00257, 0.0549, 5.14, 125.08, 318.15, 135.27, 2451545.0, 27.321, 0.8, 0.8,
     0.8},
    {"Io", "Jupiter", 0.002819, 0.0041, 0.036, 43.977, 84.129, 342.021, 2451545.0, 1.769, 1.0, 1.0,
     0.8},
    {"Europa", "Jupiter", 0.004486, 0.0094, 0.466, 219.106, 88.97, 171.016, 2451545.0, 3.551, 0.9,
     0.9, 0.9},
    {"Ganymede", "Jupiter", 0.007155, 0.0013, 0.177, 63.552, 192.417, 317.54, 2451545.0, 7.154, 0.8,
     0.8, 0.8},
    {"Callisto", "Jupiter", 0.012585, 0.0074, 0.192, 298.022, 52.143, 316.518, 2451545.0, 16.689,
     0.7, 0.7, 0.7},
    {"Phobos", "Marte", 6.2e-05, 0.0151, 1.093, 0.0, 0.0, 0.0, 2451545.0, 0.3189, 0.6, 0.6, 0.6},
    {"Deimos", "Marte", 0.000156, 0.0002, 0.93, 0.0, 0.0, 0.0, 2451545.0, 1.2624, 0.7, 0.7, 0.7},
    {"Mimas", "Saturno", 0.00124, 0.0202, 1.574, 0.0, 0.0, 0.0, 2451545.0, 0.942, 0.9, 0.9, 0.9},
    {"Enceladus", "Saturno", 0.00159, 0.0047, 0.009, 0.0, 0.0, 0.0, 2451545.0, 1.37, 1.0, 1.0, 1.0},
    {"Tethys", "Saturno", 0.00197, 0.0001, 1.12, 0.0, 0.0, 0.0, 2451545.0, 1.887, 0.9, 0.9, 0.9},
    {"Dione", "Saturno", 0.00252, 0.0022, 0.019, 0.0, 0.0, 0.0, 2451545.0, 2.736, 0.8, 0.8, 0.8},
    {"Rhea", "Saturno", 0.00352, 0.0012, 0.345, 0.0, 0.0, 0.0, 2451545.0, 4.518, 0.8, 0.8, 0.8},
    {"Titan", "Saturno", 0.008168, 0.0288, 0.348, 24.502, 185.687, 15.016, 2451545.0, 15.945, 1.0,
     0.8, 0.4},
    {"Hyperion", "Saturno", 0.00988, 0.123, 0.568, 0.0, 0.0, 0.0, 2451545.0, 21.276, 0.7, 0.6, 0.5},
    {"Iapetus", "Saturno", 0.02381, 0.0286, 15.47, 0.0, 0.0, 0.0, 2451545.0, 79.321, 0.5, 0.5, 0.5},
    {"Miranda", "Urano", 0.00086, 0.0013, 4.232, 0.0, 0.0, 0.0, 2451545.0, 1.413, 0.8, 0.8, 0.8},
    {"Ariel", "Urano", 0.00127, 0.0012, 0.041, 0.0, 0.0, 0.0, 2451545.0, 2.52, 0.8, 0.8, 0.8},
    {"Umbriel", "Urano", 0.00178, 0.0039, 0.128, 0.0, 0.0, 0.0, 2451545.0, 4.144, 0.6, 0.6, 0.6},
    {"Titania", "Urano", 0.00291, 0.0011, 0.079, 0.0, 0.0, 0.0, 2451545.0, 8.705, 0.7, 0.7, 0.7},
    {"Oberon", "Urano", 0.0039, 0.0014, 0.068, 0.0, 0.0, 0.0, 2451545.0, 13.463, 0.6, 0.6, 0.6},
    {"Triton", "Neptuno", 0.00237, 0.0, 156.885, 0.0, 0.0, 0.0, 2451545.0, -5.876, 0.8, 0.9, 0.9},
    {"Nereid", "Neptuno", 0.03685, 0.7507, 7.09, 0.0, 0.0, 0.0, 2451545.0, 360.136, 0.7, 0.7, 0.7},
};

struct Star {
    int id, hip_id;
    const char* name;
    double ra_hours, dec_deg, magnitude, color_bv;
};
// Bright stars, names with their Bright Star Catalogue number (HR), positions rounded to the
// hundredth. Duplicates are kept as the table has always held them: HIP 27989 on two rows, and
// HR 5267 on two rows.
constexpr Star STARS[] = {
    {1, 32349, "Sirius (HR 2491)", 6.75, -16.71, -1.44, 0.0},
    {2, 30438, "Canopus (HR 2326)", 6.39, -52.69, -0.62, 0.15},
    {3, 71683, "Rigil Kentaurus (HR 5459)", 14.66, -60.83, -0.27, 0.71},
    {4, 69673, "Arcturus (HR 5340)", 14.26, 19.18, -0.05, 1.22},
    {5, 91262, "Vega (HR 7001)", 18.61, 38.78, 0.03, 0.0},
    {6, 24436, "Capella (HR 1708)", 5.27, 45.99, 0.08, 0.8},
    {7, 25336, "Rigel (HR 1713)", 5.24, -8.2, 0.18, -0.03},
    {8, 37279, "Procyon (HR 2943)", 7.65, 5.22, 0.4, 0.42},
    {9, 7588, "Achernar (HR 472)", 1.62, -57.23, 0.45, -0.11},
    {10, 27989, "Betelgeuse (HR 2061)", 5.91, 7.4, 0.45, 1.85},
    {11, 68702, "Hadar (HR 5267)", 14.06, -60.37, 0.61, 0.22},
    {12, 97649, "Altair (HR 7557)", 19.84, 8.86, 0.76, 0.22},
    {13, 21421, "Aldebaran (HR 1457)", 4.59, 16.5, 0.87, 1.54},
    {14, 65474, "Spica (HR 4966)", 13.41, -11.16, 0.98, -0.23},
    {15, 80763, "Antares (HR 6134)", 16.49, -26.43, 1.06, 1.83},
    {16, 113368, "Fomalhaut (HR 8728)", 22.96, -29.62, 1.17, 0.09},
    {17, 102098, "Deneb (HR 7924)", 20.69, 45.28, 1.25, 0.09},
    {18, 68933, "Mimosa (HR 5267)", 14.06, -60.37, 1.25, 0.23},
    {19, 39953, "Regulus (HR 3165)", 8.16, -47.33, 1.35, -0.11},
    {20, 45238, "Adhara (HR 3634)", 9.22, -8.65, 1.5, 1.21},
    {21, 54061, "Dubhe (HR 4301)", 11.06, 61.75, 1.81, 1.07},
    {22, 53910, "Merak (HR 4295)", 11.03, 56.38, 2.34, 0.0},
    {23, 58001, "Phecda (HR 4554)", 11.89, 53.69, 2.41, 0.0},
    {24, 59774, "Megrez (HR 4660)", 12.25, 57.03, 3.32, 0.08},
    {25, 62956, "Alioth (HR 4905)", 12.9, 55.95, 1.76, -0.02},
    {26, 65378, "Mizar (HR 5054)", 13.39, 54.92, 2.23, 0.03},
    {27, 67301, "Alkaid (HR 5191)", 13.79, 49.31, 1.85, -0.19},
    {28, 3179, "Caph (HR 168)", 0.15, 59.14, 2.28, 0.34},
    {29, 4427, "Schedar (HR 219)", 0.67, 56.53, 2.24, 1.17},
    {30, 5391, "Tsih (HR 264)", 0.94, 60.71, 2.15, -0.16},
    {31, 8886, "Ruchbah (HR 403)", 1.42, 60.23, 2.66, 0.13},
    {32, 11767, "Segin (HR 542)", 1.9, 63.67, 3.35, -0.15},
    {33, 26311, "Bellatrix (HR 1790)", 5.41, 6.34, 1.64, -0.22},
    {34, 27366, "Alnilam (HR 1948)", 5.6, -1.2, 1.69, -0.18},
    {35, 26727, "Mintaka (HR 1852)", 5.53, -0.29, 2.2, -0.21},
    {36, 27989, "Saiph (HR 1903)", 5.79, -9.66, 2.07, -0.18},
    {37, 28199, "Meissa (HR 2004)", 5.58, 9.93, 3.39, -0.18},
};

void seed(SQLite::Database& db) {
    // Every seed step runs in one write transaction: a failure leaves none of the seed rows.
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);

    if (table_is_empty(db, "catalog")) {
        db.exec(sql::SEED_CATALOG_FROM_PLANETS);
    }
    if (table_is_empty(db, "geo_oceans")) {
        SQLite::Statement ins(db, sql::INSERT_OCEAN);
        for (const auto& o : OCEANS) {
            insert_row(ins, o.name, o.min_lat, o.max_lat, o.min_lon, o.max_lon);
        }
    }
    if (table_is_empty(db, "observer_locations")) {
        SQLite::Statement ins(db, sql::INSERT_LOCATION);
        for (const auto& l : LOCATIONS) {
            insert_row(ins, l.name, l.country, l.lat, l.lon, l.tz);
        }
        db.exec(sql::INSERT_OBSERVER_CURRENT);
    }
    if (table_is_empty(db, "features")) {
        SQLite::Statement ins(db, sql::INSERT_FEATURE);
        for (const auto& f : FEATURES) {
            // An empty atmosphere is stored as an empty text, not NULL.
            insert_row(ins, f.name, f.cls, f.mass_kg, f.radius_km, f.gravity, f.rot_hours,
                       f.orb_days, f.atmosphere, f.axial_tilt_deg, f.density_gcc, f.albedo,
                       f.escape_kms, f.composition);
        }
    }
    if (table_is_empty(db, "system_orbits")) {
        SQLite::Statement ins(db, sql::INSERT_PLANET);
        for (const auto& p : PLANETS) {
            insert_row(ins, p.name, p.a, p.e, p.i_deg, p.Omega_deg, p.arg_peri_deg, p.M0_deg,
                       p.epoch_jd, p.precession);
        }
    }
    if (table_is_empty(db, "satellites")) {
        SQLite::Statement ins(db, sql::INSERT_SATELLITE);
        for (const auto& s : SATELLITES) {
            insert_row(ins, s.name, s.parent, s.a_rel, s.e, s.i_deg, s.Omega_deg, s.arg_peri_deg,
                       s.M0_deg, s.epoch_jd, s.period_days, s.r, s.g, s.b);
        }
    }
    if (table_is_empty(db, "belt_seeds")) {
        SQLite::Statement ins(db, sql::INSERT_BELT_SEED);
        for (const auto& r : sim::generate_belt_seeds()) {
            insert_row(ins, r.type, r.a, r.e, r.n, r.theta0);
        }
    }
    if (table_is_empty(db, "stars")) {
        SQLite::Statement ins(db, sql::INSERT_STAR);
        for (const auto& s : STARS) {
            insert_row(ins, s.id, s.hip_id, s.name, s.ra_hours, s.dec_deg, s.magnitude, s.color_bv);
        }
    }
    tx.commit();
}

void build(SQLite::Database& db) {
    db.exec("PRAGMA foreign_keys = ON;");
    db.exec(sql::TABLE_SCRIPT);
    add_photometry_columns(db);
    db.exec(sql::INDEX_SCRIPT);
    seed(db);
}

namespace fs = std::filesystem;

std::system_error errno_error(const std::string& what, const fs::path& p) {
    return {errno, std::generic_category(), what + " " + p.string()};
}

bool no_space(int error) {
    return error == ENOSPC
#ifdef EDQUOT
           || error == EDQUOT
#endif
        ;
}

// Whether a failure while building a database is the folder running out of space: the engine's
// SQLITE_FULL, or the system's ENOSPC (or EDQUOT, a full quota) from a file operation.
bool is_no_space(const std::exception& e) {
    if (const auto* sql = dynamic_cast<const SQLite::Exception*>(&e)) {
        return (sql->getErrorCode() & 0xFF) == SQLITE_FULL ||
               (sql->getExtendedErrorCode() & 0xFF) == SQLITE_FULL;
    }
    if (const auto* sys = dynamic_cast<const std::system_error*>(&e)) {
        return sys->code().category() == std::generic_category() && no_space(sys->code().value());
    }
    return false;
}

// A new, empty file beside target under a name no one else uses: "<name>.new-<8 hex digits>".
fs::path new_file_beside(const fs::path& target) {
    std::random_device seed_source;
    std::mt19937 gen(seed_source());
    for (int attempt = 0;; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".new-%08x", static_cast<unsigned>(gen()));
        fs::path candidate = target;
        candidate += suffix;
#ifdef __unix__
        // The engine's own mode for a new database file (0644 less the umask).
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST || attempt > 100) {
            throw errno_error("no se pudo crear", candidate);
        }
#else
        if (!fs::exists(candidate)) {
            return candidate;
        }
        if (attempt > 100) {
            throw std::runtime_error("no se pudo crear " + candidate.string());
        }
#endif
    }
}

// Makes what was written to the file (or the folder's entries) durable before it is relied on.
void flush_to_disk(const fs::path& p, bool folder) {
#ifdef __unix__
    const int fd = ::open(p.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) {
        throw errno_error("no se pudo abrir", p);
    }
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0) {
        errno = error;
        throw errno_error("no se pudo escribir en el disco", p);
    }
#else
    (void)p;
    (void)folder;
#endif
}

// Gives the finished file target's name: over whatever stands there when replace is set, else
// only when nothing does (then returns false and leaves both as they are).
bool put_in_place(const fs::path& finished, const fs::path& target, bool replace) {
    if (replace) {
        fs::rename(finished, target);
        return true;
    }
#ifdef __linux__
    if (::renameat2(AT_FDCWD, finished.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        throw errno_error("no se pudo renombrar como", target);
    }
    // A file system without that rename: a hard link never replaces an existing name either.
#endif
#ifdef __unix__
    if (::link(finished.c_str(), target.c_str()) != 0) {
        if (errno == EEXIST) {
            return false;
        }
        throw errno_error("no se pudo renombrar como", target);
    }
    fs::remove(finished);
    return true;
#else
    if (fs::exists(target)) {
        return false;
    }
    fs::rename(finished, target);
    return true;
#endif
}

} // namespace

NoSpaceError::NoSpaceError(std::filesystem::path folder)
    : std::runtime_error("No queda espacio en el disco para crear la base de datos en " +
                         folder.string()),
      folder_(std::move(folder)) {}

std::filesystem::path app_root() {
    const auto& root = root_override();
    if (!root.empty()) {
        return root;
    }
    const std::filesystem::path installed = installed_dir();
    return installed.empty() ? executable_dir() : installed;
}

void set_app_root(const std::filesystem::path& root) {
    root_override() = root.empty() ? root : std::filesystem::absolute(root);
}

std::string get_db_path() {
    const std::filesystem::path data = data_dir();
    std::filesystem::create_directories(data);
    return (data / "objects.db").string();
}

SQLite::Database open_database(const std::string& path, int flags, int busy_timeout_ms) {
    SQLite::Database db(path, read_only() ? SQLite::OPEN_READONLY : flags, busy_timeout_ms);
    return db;
}

bool schema_readable(const std::string& path) {
    try {
        read_schema(path, BUSY_TIMEOUT_MS);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void read_schema(const std::string& path, int busy_timeout_ms) {
    SQLite::Database db = open_database(path, SQLite::OPEN_READONLY, busy_timeout_ms);
    SQLite::Statement probe(db, "SELECT count(*) FROM sqlite_master");
    probe.executeStep();
}

bool is_busy(const std::exception& e) {
    const auto* sql = dynamic_cast<const SQLite::Exception*>(&e);
    const int code = sql ? (sql->getExtendedErrorCode() & 0xFF) : 0;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

void add_later_columns(SQLite::Database& db) {
    SQLite::Statement cols(db, "SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
    for (const sql::LaterColumn& c : sql::LATER_COLUMNS) {
        cols.reset();
        cols.bind(1, c.table);
        cols.bind(2, c.column);
        if (!cols.executeStep()) {
            // The names are the schema's own constants, never outside input.
            db.exec(std::string("ALTER TABLE ") + c.table + " ADD COLUMN " + c.column + " " +
                    c.type);
        }
    }
}

void create_schema(const std::string& path) {
    SQLite::Database db = open_database(path);
    build(db);
}

namespace {

// The name a creation builds under: "<name>.new-" and 8 hex digits (new_file_beside).
bool is_building_name(const std::string& file_name, const std::string& target_name) {
    const std::string prefix = target_name + ".new-";
    if (file_name.size() != prefix.size() + 8 || file_name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    return std::all_of(file_name.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                       file_name.end(), [](char c) { return std::isxdigit(c) != 0; });
}

// Marks a file as being built by this process for as long as it lives: an advisory lock of its
// own kind (flock), apart from the engine's record locks, that the system drops with the
// process. A file under a building name that nobody holds so is what a killed creation left.
class BuildingMark {
public:
    explicit BuildingMark(const fs::path& p) {
#ifdef __unix__
        fd_ = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
#else
        (void)p;
#endif
    }
    ~BuildingMark() {
#ifdef __unix__
        // Closed only once the engine's connection to the file is closed: closing any descriptor
        // of a file drops the engine's own record locks on it.
        if (fd_ >= 0) {
            ::close(fd_);
        }
#endif
    }
    BuildingMark(const BuildingMark&) = delete;
    BuildingMark& operator=(const BuildingMark&) = delete;

private:
    int fd_ = -1;
};

// Whether another live process is building the file (holds its BuildingMark).
bool being_built(const fs::path& p) {
#ifdef __unix__
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
#else
    (void)p;
    return false;
#endif
}

// Builds a new database at path through fill (given the open, still empty temporary file): the
// file is flushed to the disk and only then takes path's name (see create_database).
bool create_with(const std::string& path, bool replace,
                 const std::function<void(SQLite::Database&)>& fill) {
    const fs::path target = fs::absolute(path);
    const fs::path folder = target.parent_path();
    fs::path building;
    auto discard = [&building] {
        std::error_code ec;
        if (!building.empty()) {
            fs::remove(building, ec);
            fs::remove(building.string() + "-journal", ec);
        }
    };
    std::optional<BuildingMark> mark;
    try {
        building = new_file_beside(target);
        mark.emplace(building);
        {
            SQLite::Database db(building.string(), SQLite::OPEN_READWRITE, BUSY_TIMEOUT_MS);
            // No other connection sees the file before it is complete and a failure drops it
            // whole: the rollback journal may stay in memory, and one flush at the end stands for
            // the engine's own.
            db.exec("PRAGMA journal_mode = MEMORY");
            db.exec("PRAGMA synchronous = OFF");
            fill(db);
        }
        flush_to_disk(building, false);
        if (!put_in_place(building, target, replace)) {
            discard();
            return false;
        }
        building.clear();
    } catch (const std::exception& e) {
        discard();
        if (is_no_space(e)) {
            throw NoSpaceError(folder);
        }
        throw;
    }
    // The new name itself survives a power cut; the file is whole either way.
    try {
        flush_to_disk(folder, true);
    } catch (const std::system_error&) {
    }
    return true;
}

long long row_count(SQLite::Database& db, const char* sql) {
    SQLite::Statement count(db, sql);
    count.executeStep();
    return count.getColumn(0).getInt64();
}

} // namespace

bool create_database(const std::string& path, bool replace) {
    return create_with(path, replace, [](SQLite::Database& db) { build(db); });
}

std::filesystem::path prepared_catalogue_path() {
    if (root_override().empty()) {
        if (const std::filesystem::path installed = installed_dir(); !installed.empty()) {
            return installed / "objects.db";
        }
    }
    return app_root() / "catalogue" / "objects.db";
}

namespace {

// Fills db with a whole copy of the database at source; throws when the copy is damaged.
void copy_into(SQLite::Database& db, const fs::path& source) {
    SQLite::Database from(source.string(), SQLite::OPEN_READONLY, BUSY_TIMEOUT_MS);
    SQLite::Backup copy(db, from);
    copy.executeStep();
    SQLite::Statement check(db, "PRAGMA quick_check");
    if (!check.executeStep() || check.getColumn(0).getString() != "ok") {
        throw std::runtime_error("copia dañada: " + source.string());
    }
}

} // namespace

bool copy_database(const std::string& source, const std::string& path) {
    return create_with(path, false, [&source](SQLite::Database& db) { copy_into(db, source); });
}

CatalogueCounts count_catalogue(const std::string& path) {
    SQLite::Database db = open_database(path, SQLite::OPEN_READONLY);
    return {row_count(db, "SELECT COUNT(*) FROM stars"),
            row_count(db, "SELECT COUNT(DISTINCT abbr) FROM constellation_lines"),
            row_count(db, "SELECT COUNT(*) FROM catalog WHERE class = 'asteroid'"),
            row_count(db, "SELECT COUNT(*) FROM catalog WHERE class = 'comet'")};
}

Created create_prepared_database(const std::string& path, bool replace) {
    const fs::path catalogue = prepared_catalogue_path();
    std::error_code ec;
    if (fs::is_regular_file(catalogue, ec)) {
        try {
            const bool placed = create_with(path, replace, [&catalogue](SQLite::Database& db) {
                // A damaged copy of the catalogue is not handed to the user as his database.
                copy_into(db, catalogue);
                if (row_count(db, "SELECT COUNT(*) FROM stars") == 0) {
                    throw std::runtime_error("catálogo dañado: " + catalogue.string());
                }
            });
            return {placed, true};
        } catch (const NoSpaceError&) {
            throw;
        } catch (const std::exception&) {
            // An unreadable catalogue still leaves the built-in rows to start with.
        }
    }
    return {create_database(path, replace), false};
}

std::vector<std::filesystem::path> set_aside_leftovers(const std::string& path,
                                                       const std::string& date) {
    const fs::path target = fs::absolute(path);
    const std::string name = target.filename().string();
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(target.parent_path(), ec)) {
        const fs::path& p = entry.path();
        std::error_code type_ec;
        if (is_building_name(p.filename().string(), name) &&
            fs::is_regular_file(fs::symlink_status(p, type_ec)) && !being_built(p)) {
            found.push_back(p);
        }
    }
    std::sort(found.begin(), found.end());
    const std::string day =
        date.empty() ? QDate::currentDate().toString(Qt::ISODate).toStdString() : date;
    std::vector<fs::path> moved;
    for (const fs::path& p : found) {
        moved.push_back(move_aside(p, day, "incomplete"));
    }
    return moved;
}

std::optional<std::filesystem::path> set_aside_unfinished(const std::string& path,
                                                          const std::string& date) {
    if (!is_unfinished_database(path)) {
        return std::nullopt;
    }
    const std::string day =
        date.empty() ? QDate::currentDate().toString(Qt::ISODate).toStdString() : date;
    return move_aside(path, day, "incomplete");
}

Ensured ensure_database(const std::string& date) {
    const std::string path = get_db_path();
    Ensured done;
    done.leftovers = set_aside_leftovers(path, date);
    if (auto aside = set_aside_unfinished(path, date)) {
        done.moved_aside = *aside;
    }
    if (!fs::exists(path)) {
        const Created made = create_prepared_database(path);
        done.created = made.placed;
        done.catalogue = made.catalogue;
    }
    return done;
}

void reset_database() {
    const std::string path = get_db_path();
    create_database(path, true);
    // The old file's journal would be played back into the new one.
    std::error_code ec;
    for (const char* side : {"-journal", "-wal", "-shm"}) {
        fs::remove(path + side, ec);
    }
}

bool has_photometry_columns(SQLite::Database& db) {
    SQLite::Statement q(db, "SELECT name FROM pragma_table_info('catalog')");
    int found = 0;
    while (q.executeStep()) {
        const std::string column = q.getColumn(0).getString();
        for (const char* c : PHOTOMETRY_COLUMNS) {
            found += column == c ? 1 : 0;
        }
    }
    return found == static_cast<int>(std::size(PHOTOMETRY_COLUMNS));
}

void add_photometry_columns(SQLite::Database& db) {
    std::vector<std::string> present;
    {
        SQLite::Statement q(db, "SELECT name FROM pragma_table_info('catalog')");
        while (q.executeStep()) {
            present.push_back(q.getColumn(0).getString());
        }
    }
    for (const char* c : PHOTOMETRY_COLUMNS) {
        if (std::find(present.begin(), present.end(), c) == present.end()) {
            // A fixed name from the list above, never outside text.
            db.exec(std::string("ALTER TABLE catalog ADD COLUMN ") + c + " REAL");
        }
    }
}

} // namespace db
