#include "observations/equipment_store.hpp"

#include "database/bind.hpp"
#include "database/schema_sql.hpp"
#include "io/number_text.hpp"
#include "store/cells.hpp"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace observations {

namespace {

std::vector<std::string> columns_of(SQLite::Database& conn, const std::string& table) {
    // The table name is one of this file's constants, never outside input.
    SQLite::Statement q(conn, "PRAGMA table_info(" + table + ")");
    std::vector<std::string> out;
    while (q.executeStep()) {
        out.push_back(q.getColumn(1).getString());
    }
    return out;
}

std::optional<double> real_of(const SQLite::Column& c) {
    if (c.isNull()) {
        return std::nullopt;
    }
    if (c.isText()) {
        // A grid cell typed with a decimal comma may be stored as text.
        return io::parse_decimal(c.getString());
    }
    return c.getDouble();
}

template <class T> void by_name(std::vector<T>& v) {
    std::stable_sort(v.begin(), v.end(), [](const T& a, const T& b) { return a.name < b.name; });
}

template <class T> const T* by_id(const std::vector<T>& v, long long id) {
    for (const T& x : v) {
        if (x.id == id) {
            return &x;
        }
    }
    return nullptr;
}

// Reads a table's rows, turning each into a record through make (given the row's columns after
// the id); rows the record's rules refuse are left out.
template <class T, class Make>
std::vector<T> read_rows(SQLite::Database& conn, const char* select, Make make) {
    std::vector<T> out;
    SQLite::Statement q(conn, select);
    while (q.executeStep()) {
        T record = make(q);
        record.id = q.getColumn(0).getInt64();
        if (problem(record).empty()) {
            out.push_back(std::move(record));
        }
    }
    by_name(out);
    return out;
}

std::string text(SQLite::Statement& q, int i) {
    return q.getColumn(i).isNull() ? std::string() : q.getColumn(i).getString();
}

double real(SQLite::Statement& q, int i) {
    return real_of(q.getColumn(i)).value_or(std::nan(""));
}

template <class T> void check(const T& record) {
    if (std::string p = problem(record); !p.empty()) {
        throw std::invalid_argument(p);
    }
}

void bind_id(SQLite::Statement& q, int i, const std::optional<long long>& id) {
    if (id) {
        q.bind(i, static_cast<std::int64_t>(*id));
    } else {
        q.bind(i);
    }
}

} // namespace

void ensure_equipment_schema(SQLite::Database& conn) {
    conn.exec(db::sql::CREATE_EQUIPMENT);
    const std::vector<std::string> present = columns_of(conn, "obs_observations");
    for (const auto& [name, type] : db::sql::OBSERVATION_EQUIPMENT_COLUMNS) {
        if (std::find(present.begin(), present.end(), name) == present.end()) {
            conn.exec(std::string("ALTER TABLE obs_observations ADD COLUMN ") + name + " " + type);
        }
    }
}

bool has_equipment_columns(SQLite::Database& conn) {
    const std::vector<std::string> present = columns_of(conn, "obs_observations");
    for (const auto& [name, type] : db::sql::OBSERVATION_EQUIPMENT_COLUMNS) {
        if (std::find(present.begin(), present.end(), name) == present.end()) {
            return false;
        }
    }
    return true;
}

bool has_equipment_tables(SQLite::Database& conn) {
    return conn.tableExists("eq_current");
}

const Telescope* Inventory::telescope(long long id) const {
    return by_id(telescopes, id);
}
const Eyepiece* Inventory::eyepiece(long long id) const {
    return by_id(eyepieces, id);
}
const Lens* Inventory::lens(long long id) const {
    return by_id(lenses, id);
}
const Filter* Inventory::filter(long long id) const {
    return by_id(filters, id);
}
const Camera* Inventory::camera(long long id) const {
    return by_id(cameras, id);
}
const Binocular* Inventory::binocular(long long id) const {
    return by_id(binoculars, id);
}

std::optional<CombinationResult> evaluate(const Inventory& inventory, const Combination& c) {
    if (c.telescope_id) {
        if (const Telescope* t = inventory.telescope(*c.telescope_id)) {
            return combine(*t, c.eyepiece_id ? inventory.eyepiece(*c.eyepiece_id) : nullptr,
                           c.lens_id ? inventory.lens(*c.lens_id) : nullptr,
                           c.camera_id ? inventory.camera(*c.camera_id) : nullptr, c.formula);
        }
    }
    if (c.binocular_id) {
        if (const Binocular* b = inventory.binocular(*c.binocular_id)) {
            return combine(*b, c.formula);
        }
    }
    return std::nullopt;
}

bool ObservationEquipment::empty() const {
    return !pieces.telescope_id && !pieces.binocular_id && !pieces.eyepiece_id && !pieces.lens_id &&
           !pieces.filter_id && !pieces.camera_id && !magnification && !seeing && !sky_nelm &&
           !sky_sqm && !rating;
}

std::string problem(const ObservationEquipment& e) {
    auto outside = [](const char* what, double v, double low, double high) {
        return std::string(what) + " debe estar entre " + io::number_text(low) + " y " +
               io::number_text(high) + " (se ha escrito " + io::number_text(v) + ")";
    };
    if (e.magnification && !(*e.magnification >= 1.0 && *e.magnification <= 5000.0)) {
        return outside("el aumento", *e.magnification, 1, 5000);
    }
    if (e.seeing && (*e.seeing < 1 || *e.seeing > 5)) {
        return "el seeing de Antoniadi va de I a V";
    }
    // The darkest skies give about 22 magnitudes per square arcsecond and a naked-eye limit near
    // 8; the bounds leave room and refuse a slip.
    if (e.sky_nelm && !(*e.sky_nelm >= -2.0 && *e.sky_nelm <= 9.0)) {
        return outside("la magnitud límite a simple vista", *e.sky_nelm, -2, 9);
    }
    if (e.sky_sqm && !(*e.sky_sqm >= 10.0 && *e.sky_sqm <= 25.0)) {
        return outside("la lectura del SQM", *e.sky_sqm, 10, 25);
    }
    if (e.rating && (*e.rating < 1 || *e.rating > 7)) {
        return "la valoración va de 1 a 7";
    }
    return {};
}

std::string antoniadi_numeral(int seeing) {
    static const char* const NUMERALS[] = {"I", "II", "III", "IV", "V"};
    return seeing >= 1 && seeing <= 5 ? NUMERALS[seeing - 1] : "";
}

namespace {

std::string two_decimals(double v) {
    return io::number_text(v, std::chars_format::fixed, 2);
}

std::string arcmin(double deg) {
    return io::number_text(deg * 60.0, std::chars_format::fixed, 0) + "′";
}

} // namespace

std::optional<FieldOfView> field_of_view(const Inventory& inventory, const Combination& c) {
    const auto r = evaluate(inventory, c);
    if (!r) {
        return std::nullopt;
    }
    FieldOfView f;
    if (const Telescope* t = c.telescope_id ? inventory.telescope(*c.telescope_id) : nullptr) {
        const Camera* camera = c.camera_id ? inventory.camera(*c.camera_id) : nullptr;
        const Eyepiece* eyepiece = c.eyepiece_id ? inventory.eyepiece(*c.eyepiece_id) : nullptr;
        if (camera && r->camera_width_deg) {
            f.rectangle = true;
            f.width_deg = *r->camera_width_deg;
            f.height_deg = *r->camera_height_deg;
            f.label = camera->name + " en " + t->name + ": " + two_decimals(f.width_deg) + "° × " +
                      two_decimals(f.height_deg) + "° (" + arcmin(f.width_deg) + " × " +
                      arcmin(f.height_deg) + ")";
            return f;
        }
        if (!eyepiece || !r->true_field_deg) {
            return std::nullopt;
        }
        f.width_deg = f.height_deg = *r->true_field_deg;
        f.label = eyepiece->name + " en " + t->name + ": " + two_decimals(f.width_deg) + "° (" +
                  arcmin(f.width_deg) + ")";
        return f;
    }
    const Binocular* b = inventory.binocular(*c.binocular_id);
    f.width_deg = f.height_deg = b->true_field_deg;
    f.label = "Prismáticos " + b->name + ": " + two_decimals(f.width_deg) + "°";
    return f;
}

std::vector<std::pair<double, double>> field_outline(double ra_deg, double dec_deg,
                                                     const FieldOfView& field, double rotation_deg,
                                                     int points_per_side) {
    constexpr double RAD = std::numbers::pi / 180.0;
    const double d0 = dec_deg * RAD;
    const double a0 = ra_deg * RAD;
    const double theta = rotation_deg * RAD;
    // Half sizes on the tangent plane: a field of angle w spans tan(w/2) each side.
    const double half_w = std::tan(field.width_deg * RAD / 2.0);
    const double half_h = std::tan(field.height_deg * RAD / 2.0);
    std::vector<std::pair<double, double>> plane; // (x right, y up) before the turn
    if (field.rectangle) {
        const double corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
        for (int side = 0; side < 4; ++side) {
            const double* from = corners[side];
            const double* to = corners[(side + 1) % 4];
            for (int k = 0; k < points_per_side; ++k) {
                const double t = static_cast<double>(k) / points_per_side;
                plane.emplace_back((from[0] + (to[0] - from[0]) * t) * half_w,
                                   (from[1] + (to[1] - from[1]) * t) * half_h);
            }
        }
    } else {
        const int n = 4 * points_per_side;
        for (int k = 0; k < n; ++k) {
            const double t = 2.0 * std::numbers::pi * k / n;
            plane.emplace_back(half_w * std::sin(t), half_w * std::cos(t));
        }
    }
    std::vector<std::pair<double, double>> out;
    out.reserve(plane.size());
    for (const auto& [x, y] : plane) {
        // Turned from north through east: the field's "up" points at the position angle.
        const double xi = x * std::cos(theta) + y * std::sin(theta);   // east
        const double eta = -x * std::sin(theta) + y * std::cos(theta); // north
        // Inverse gnomonic projection (Calabretta & Greisen 2002, the TAN projection).
        const double dec =
            std::asin((std::sin(d0) + eta * std::cos(d0)) / std::sqrt(1.0 + xi * xi + eta * eta));
        double ra = a0 + std::atan2(xi, std::cos(d0) - eta * std::sin(d0));
        ra = std::fmod(ra / RAD, 360.0);
        out.emplace_back(ra < 0 ? ra + 360.0 : ra, dec / RAD);
    }
    return out;
}

EquipmentStore::EquipmentStore(std::string db_path, int busy_timeout_ms)
    : db_path_(std::move(db_path)), busy_timeout_ms_(busy_timeout_ms) {}

void EquipmentStore::ensure_tables() {
    SQLite::Database conn = db::open_database(db_path_, SQLite::OPEN_READWRITE, busy_timeout_ms_);
    SQLite::Transaction tx(conn, SQLite::TransactionBehavior::IMMEDIATE);
    ensure_equipment_schema(conn);
    tx.commit();
}

bool EquipmentStore::has_tables() const {
    SQLite::Database conn = db::open_database(db_path_, SQLite::OPEN_READONLY, busy_timeout_ms_);
    return has_equipment_tables(conn);
}

Inventory read_inventory(SQLite::Database& conn) {
    Inventory inv;
    if (!has_equipment_tables(conn)) {
        return inv;
    }
    inv.telescopes = read_rows<Telescope>(
        conn,
        "SELECT id, name, type, aperture_mm, focal_length_mm, obstruction_pct FROM eq_telescopes",
        [](SQLite::Statement& q) {
            Telescope t;
            t.name = text(q, 1);
            t.type = text(q, 2);
            t.aperture_mm = real(q, 3);
            t.focal_length_mm = real(q, 4);
            t.obstruction_pct = real_of(q.getColumn(5)).value_or(0.0);
            return t;
        });
    inv.eyepieces = read_rows<Eyepiece>(
        conn,
        "SELECT id, name, focal_length_mm, max_focal_length_mm, apparent_fov_deg FROM eq_eyepieces",
        [](SQLite::Statement& q) {
            Eyepiece e;
            e.name = text(q, 1);
            e.focal_length_mm = real(q, 2);
            e.max_focal_length_mm = real_of(q.getColumn(3));
            e.apparent_fov_deg = real(q, 4);
            return e;
        });
    inv.lenses =
        read_rows<Lens>(conn, "SELECT id, name, factor FROM eq_lenses", [](SQLite::Statement& q) {
            Lens l;
            l.name = text(q, 1);
            l.factor = real(q, 2);
            return l;
        });
    inv.filters =
        read_rows<Filter>(conn, "SELECT id, name, kind FROM eq_filters", [](SQLite::Statement& q) {
            Filter f;
            f.name = text(q, 1);
            f.kind = text(q, 2);
            return f;
        });
    inv.cameras = read_rows<Camera>(
        conn,
        "SELECT id, name, sensor_width_mm, sensor_height_mm, pixel_size_um, pixels_x, pixels_y "
        "FROM eq_cameras",
        [](SQLite::Statement& q) {
            Camera c;
            c.name = text(q, 1);
            c.sensor_width_mm = real(q, 2);
            c.sensor_height_mm = real(q, 3);
            c.pixel_size_um = real(q, 4);
            c.pixels_x = static_cast<long long>(real_of(q.getColumn(5)).value_or(0.0));
            c.pixels_y = static_cast<long long>(real_of(q.getColumn(6)).value_or(0.0));
            return c;
        });
    inv.binoculars = read_rows<Binocular>(
        conn, "SELECT id, name, magnification, aperture_mm, true_field_deg FROM eq_binoculars",
        [](SQLite::Statement& q) {
            Binocular b;
            b.name = text(q, 1);
            b.magnification = real(q, 2);
            b.aperture_mm = real(q, 3);
            b.true_field_deg = real(q, 4);
            return b;
        });
    return inv;
}

Inventory EquipmentStore::inventory() const {
    SQLite::Database conn = db::open_database(db_path_, SQLite::OPEN_READONLY, busy_timeout_ms_);
    return read_inventory(conn);
}

namespace {

template <class T, class... V>
long long insert(const std::string& path, int timeout, const T& record, const char* sql,
                 const V&... values) {
    check(record);
    SQLite::Database conn = db::open_database(path, SQLite::OPEN_READWRITE, timeout);
    SQLite::Transaction tx(conn, SQLite::TransactionBehavior::IMMEDIATE);
    ensure_equipment_schema(conn);
    SQLite::Statement q(conn, sql);
    db::bind_values(q, values...);
    q.exec();
    const long long id = conn.getLastInsertRowid();
    tx.commit();
    return id;
}

std::optional<std::string> text_or_null(const std::string& s) {
    return s.empty() ? std::nullopt : std::optional<std::string>(s);
}

} // namespace

long long EquipmentStore::add(const Telescope& t) {
    return insert(db_path_, busy_timeout_ms_, t,
                  "INSERT INTO eq_telescopes(name, type, aperture_mm, focal_length_mm, "
                  "obstruction_pct) VALUES(?, ?, ?, ?, ?)",
                  t.name, text_or_null(t.type), t.aperture_mm, t.focal_length_mm,
                  t.obstruction_pct);
}

long long EquipmentStore::add(const Eyepiece& e) {
    return insert(db_path_, busy_timeout_ms_, e,
                  "INSERT INTO eq_eyepieces(name, focal_length_mm, max_focal_length_mm, "
                  "apparent_fov_deg) VALUES(?, ?, ?, ?)",
                  e.name, e.focal_length_mm, e.max_focal_length_mm, e.apparent_fov_deg);
}

long long EquipmentStore::add(const Lens& l) {
    return insert(db_path_, busy_timeout_ms_, l, "INSERT INTO eq_lenses(name, factor) VALUES(?, ?)",
                  l.name, l.factor);
}

long long EquipmentStore::add(const Filter& f) {
    return insert(db_path_, busy_timeout_ms_, f, "INSERT INTO eq_filters(name, kind) VALUES(?, ?)",
                  f.name, std::string(find_filter_kind(f.kind)->name));
}

long long EquipmentStore::add(const Camera& c) {
    return insert(db_path_, busy_timeout_ms_, c,
                  "INSERT INTO eq_cameras(name, sensor_width_mm, sensor_height_mm, pixel_size_um, "
                  "pixels_x, pixels_y) VALUES(?, ?, ?, ?, ?, ?)",
                  c.name, c.sensor_width_mm, c.sensor_height_mm, c.pixel_size_um,
                  static_cast<std::int64_t>(c.pixels_x), static_cast<std::int64_t>(c.pixels_y));
}

long long EquipmentStore::add(const Binocular& b) {
    return insert(db_path_, busy_timeout_ms_, b,
                  "INSERT INTO eq_binoculars(name, magnification, aperture_mm, true_field_deg) "
                  "VALUES(?, ?, ?, ?)",
                  b.name, b.magnification, b.aperture_mm, b.true_field_deg);
}

Combination read_current(SQLite::Database& conn) {
    Combination c;
    if (!has_equipment_tables(conn)) {
        return c;
    }
    SQLite::Statement q(conn, "SELECT telescope_id, binocular_id, eyepiece_id, lens_id, filter_id, "
                              "camera_id, formula FROM eq_current WHERE id = 1");
    if (q.executeStep()) {
        c.telescope_id = store::id_or_null(q.getColumn(0));
        c.binocular_id = store::id_or_null(q.getColumn(1));
        c.eyepiece_id = store::id_or_null(q.getColumn(2));
        c.lens_id = store::id_or_null(q.getColumn(3));
        c.filter_id = store::id_or_null(q.getColumn(4));
        c.camera_id = store::id_or_null(q.getColumn(5));
        c.formula = formula_of_key(text(q, 6)).value_or(LimitingMagnitudeFormula::pupil_ratio);
    }
    return c;
}

void write_current(SQLite::Database& conn, const Combination& c) {
    SQLite::Statement q(conn, "INSERT OR REPLACE INTO eq_current(id, telescope_id, binocular_id, "
                              "eyepiece_id, lens_id, filter_id, camera_id, formula) "
                              "VALUES(1, ?, ?, ?, ?, ?, ?, ?)");
    bind_id(q, 1, c.telescope_id);
    bind_id(q, 2, c.binocular_id);
    bind_id(q, 3, c.eyepiece_id);
    bind_id(q, 4, c.lens_id);
    bind_id(q, 5, c.filter_id);
    bind_id(q, 6, c.camera_id);
    q.bind(7, formula_key(c.formula));
    q.exec();
}

Combination EquipmentStore::current() const {
    SQLite::Database conn = db::open_database(db_path_, SQLite::OPEN_READONLY, busy_timeout_ms_);
    return read_current(conn);
}

void EquipmentStore::set_current(const Combination& c) {
    SQLite::Database conn = db::open_database(db_path_, SQLite::OPEN_READWRITE, busy_timeout_ms_);
    SQLite::Transaction tx(conn, SQLite::TransactionBehavior::IMMEDIATE);
    ensure_equipment_schema(conn);
    write_current(conn, c);
    tx.commit();
}

std::optional<double> EquipmentStore::chosen_limiting_magnitude() const {
    SQLite::Database conn = db::open_database(db_path_, SQLite::OPEN_READONLY, busy_timeout_ms_);
    const auto r = evaluate(read_inventory(conn), read_current(conn));
    return r ? std::optional<double>(r->limiting_magnitude) : std::nullopt;
}

} // namespace observations
