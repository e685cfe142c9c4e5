#include "observations/equipment.hpp"

#include "io/number_text.hpp"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace observations {

namespace {

constexpr double ARCSEC_PER_RAD = 180.0 * 3600.0 / std::numbers::pi;

using Kind = EquipmentColumn::Kind;

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

std::string number(double v) {
    return io::number_text(v);
}

std::string list_of_names(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t k = 0; k < names.size(); ++k) {
        out += (k == 0 ? "" : (k + 1 == names.size() ? " o " : ", ")) + names[k];
    }
    return out;
}

// The problem of a number against its column's range, in Spanish; empty when it fits.
std::string range_problem(const EquipmentColumn& c, double v) {
    const bool too_low = c.low_open ? !(v > c.low) : !(v >= c.low);
    if (too_low || !(v <= c.high)) {
        return std::string("«") + c.label + "» debe estar " +
               (c.low_open ? "por encima de " + number(c.low) + " y hasta "
                           : "entre " + number(c.low) + " y ") +
               number(c.high) + " (se ha escrito " + number(v) + ")";
    }
    return {};
}

std::string value_problem(const EquipmentColumn& c, const std::string& raw) {
    const std::string value = trimmed(raw);
    if (value.empty()) {
        return c.kind == Kind::text && c.required
                   ? std::string("«") + c.label + "» no puede quedar vacío"
                   : std::string();
    }
    switch (c.kind) {
    case Kind::text:
        if (value.size() > 200) {
            return std::string("«") + c.label + "» tiene más de 200 caracteres";
        }
        return {};
    case Kind::filter_kind: {
        if (find_filter_kind(value)) {
            return {};
        }
        std::vector<std::string> names;
        for (const FilterKind& k : filter_kinds()) {
            names.emplace_back(k.name);
        }
        return "«" + value + "» no es un tipo de filtro: " + list_of_names(names);
    }
    case Kind::telescope_type: {
        if (find_telescope_type(value)) {
            return {};
        }
        std::vector<std::string> names;
        for (const TelescopeType& t : telescope_types()) {
            names.emplace_back(t.name);
        }
        return "«" + value + "» no es un tipo de telescopio: " + list_of_names(names);
    }
    case Kind::real:
    case Kind::integer: {
        const std::optional<double> v = io::parse_decimal(value);
        if (!v) {
            return std::string("«") + c.label + "»: «" + value + "» no es un número";
        }
        if (c.kind == Kind::integer && *v != std::floor(*v)) {
            return std::string("«") + c.label + "» debe ser un número entero";
        }
        return range_problem(c, *v);
    }
    }
    return {};
}

const EquipmentColumn& column_of(const char* table, const char* column) {
    for (const EquipmentColumn& c : find_equipment_table(table)->columns) {
        if (std::string_view(c.column) == column) {
            return c;
        }
    }
    throw std::logic_error(std::string("columna desconocida ") + column);
}

// The first problem among the record's values, given as (column, value) pairs.
std::string first_problem(const char* table,
                          std::initializer_list<std::pair<const char*, std::string>> values) {
    for (const auto& [column, value] : values) {
        const EquipmentColumn& c = column_of(table, column);
        if (c.kind != Kind::text && c.required && trimmed(value).empty()) {
            return std::string("falta «") + c.label + "»";
        }
        if (std::string p = value_problem(c, value); !p.empty()) {
            return p;
        }
    }
    return {};
}

std::string text_of(double v) {
    // NaN stands for a value not stored (read_rows); an infinity is refused as no number.
    return std::isnan(v) ? std::string() : io::number_text(v);
}

std::string text_of(const std::optional<double>& v) {
    return v ? text_of(*v) : std::string();
}

} // namespace

const std::vector<FilterKind>& filter_kinds() {
    static const std::vector<FilterKind> kinds = {
        {"other", "Otro"},  {"broad band", "Banda ancha"}, {"narrow band", "Banda estrecha"},
        {"O-III", "O-III"}, {"H-beta", "H-beta"},          {"H-alpha", "H-alfa"},
        {"color", "Color"}, {"neutral", "Neutro"},         {"corrective", "Corrector"},
        {"solar", "Solar"},
    };
    return kinds;
}

const FilterKind* find_filter_kind(std::string_view name_or_oal) {
    for (const FilterKind& k : filter_kinds()) {
        if (name_or_oal == k.name || name_or_oal == k.oal) {
            return &k;
        }
    }
    return nullptr;
}

const std::vector<TelescopeType>& telescope_types() {
    static const std::vector<TelescopeType> types = {
        {"N", "Newton"},   {"R", "Refractor"}, {"C", "Cassegrain"}, {"S", "Schmidt-Cassegrain"},
        {"M", "Maksutov"}, {"K", "Kutter"},
    };
    return types;
}

const TelescopeType* find_telescope_type(std::string_view name_or_code) {
    for (const TelescopeType& t : telescope_types()) {
        if (name_or_code == t.name || name_or_code == t.code) {
            return &t;
        }
    }
    return nullptr;
}

const std::vector<EquipmentTable>& equipment_tables() {
    // The bounds hold every instrument an amateur may own and refuse slips of a digit or a unit
    // (an aperture typed in metres, a focal length in centimetres stays within them, though).
    static const std::vector<EquipmentTable> tables = {
        {"eq_telescopes",
         "Telescopios",
         {{"name", "Nombre", Kind::text},
          {"type", "Tipo", Kind::telescope_type, 0, 0, false, false},
          {"aperture_mm", "Abertura (mm)", Kind::real, 0, 10000, true},
          {"focal_length_mm", "Focal (mm)", Kind::real, 0, 100000, true},
          {"obstruction_pct", "Obstrucción central (%)", Kind::real, 0, 90, false, false}}},
        {"eq_eyepieces",
         "Oculares",
         {{"name", "Nombre", Kind::text},
          {"focal_length_mm", "Focal (mm)", Kind::real, 0, 500, true},
          {"max_focal_length_mm", "Focal máxima de zoom (mm)", Kind::real, 0, 500, true, false},
          {"apparent_fov_deg", "Campo aparente (°)", Kind::real, 0, 130, true}}},
        {"eq_lenses",
         "Lentes (Barlow/reductor)",
         {{"name", "Nombre", Kind::text}, {"factor", "Factor", Kind::real, 0.1, 10}}},
        {"eq_filters",
         "Filtros",
         {{"name", "Nombre", Kind::text}, {"kind", "Tipo", Kind::filter_kind}}},
        {"eq_cameras",
         "Cámaras",
         {{"name", "Nombre", Kind::text},
          {"sensor_width_mm", "Ancho del sensor (mm)", Kind::real, 0, 200, true},
          {"sensor_height_mm", "Alto del sensor (mm)", Kind::real, 0, 200, true},
          {"pixel_size_um", "Píxel (µm)", Kind::real, 0, 100, true},
          {"pixels_x", "Píxeles en horizontal", Kind::integer, 1, 100000},
          {"pixels_y", "Píxeles en vertical", Kind::integer, 1, 100000}}},
        {"eq_binoculars",
         "Prismáticos",
         {{"name", "Nombre", Kind::text},
          {"magnification", "Aumentos", Kind::real, 1, 100},
          {"aperture_mm", "Abertura (mm)", Kind::real, 0, 1000, true},
          {"true_field_deg", "Campo real (°)", Kind::real, 0, 30, true}}},
    };
    return tables;
}

const EquipmentTable* find_equipment_table(std::string_view table) {
    for (const EquipmentTable& t : equipment_tables()) {
        if (table == t.table) {
            return &t;
        }
    }
    return nullptr;
}

std::string equipment_value_problem(std::string_view table, std::string_view column,
                                    const std::string& value) {
    const EquipmentTable* t = find_equipment_table(table);
    if (!t) {
        return {};
    }
    for (const EquipmentColumn& c : t->columns) {
        if (column == c.column) {
            if (c.kind == Kind::text && trimmed(value).empty()) {
                return {}; // named once the row is used; a new row starts empty
            }
            return value_problem(c, value);
        }
    }
    return {};
}

std::string problem(const Telescope& t) {
    return first_problem("eq_telescopes", {{"name", t.name},
                                           {"type", t.type},
                                           {"aperture_mm", text_of(t.aperture_mm)},
                                           {"focal_length_mm", text_of(t.focal_length_mm)},
                                           {"obstruction_pct", text_of(t.obstruction_pct)}});
}

std::string problem(const Eyepiece& e) {
    std::string p =
        first_problem("eq_eyepieces", {{"name", e.name},
                                       {"focal_length_mm", text_of(e.focal_length_mm)},
                                       {"max_focal_length_mm", text_of(e.max_focal_length_mm)},
                                       {"apparent_fov_deg", text_of(e.apparent_fov_deg)}});
    if (p.empty() && e.max_focal_length_mm && !(*e.max_focal_length_mm > e.focal_length_mm)) {
        p = "la focal máxima del zoom debe ser mayor que su focal (" +
            text_of(*e.max_focal_length_mm) + " mm no es mayor que " + text_of(e.focal_length_mm) +
            " mm)";
    }
    return p;
}

std::string problem(const Lens& l) {
    return first_problem("eq_lenses", {{"name", l.name}, {"factor", text_of(l.factor)}});
}

std::string problem(const Filter& f) {
    return first_problem("eq_filters", {{"name", f.name}, {"kind", f.kind}});
}

std::string problem(const Camera& c) {
    return first_problem("eq_cameras", {{"name", c.name},
                                        {"sensor_width_mm", text_of(c.sensor_width_mm)},
                                        {"sensor_height_mm", text_of(c.sensor_height_mm)},
                                        {"pixel_size_um", text_of(c.pixel_size_um)},
                                        {"pixels_x", std::to_string(c.pixels_x)},
                                        {"pixels_y", std::to_string(c.pixels_y)}});
}

std::string problem(const Binocular& b) {
    return first_problem("eq_binoculars", {{"name", b.name},
                                           {"magnification", text_of(b.magnification)},
                                           {"aperture_mm", text_of(b.aperture_mm)},
                                           {"true_field_deg", text_of(b.true_field_deg)}});
}

double magnification(double telescope_focal_mm, double eyepiece_focal_mm, double lens_factor) {
    return telescope_focal_mm * lens_factor / eyepiece_focal_mm;
}

double true_field_deg(double apparent_fov_deg, double magnification) {
    return apparent_fov_deg / magnification;
}

double exit_pupil_mm(double aperture_mm, double magnification) {
    return aperture_mm / magnification;
}

double max_useful_magnification(double aperture_mm) {
    return 2.0 * aperture_mm;
}

double dawes_limit_arcsec(double aperture_mm) {
    return 4.56 * 25.4 / aperture_mm;
}

double rayleigh_limit_arcsec(double aperture_mm) {
    constexpr double WAVELENGTH_MM = 550e-6;
    return 1.22 * WAVELENGTH_MM / aperture_mm * ARCSEC_PER_RAD;
}

std::string formula_name(LimitingMagnitudeFormula f) {
    switch (f) {
    case LimitingMagnitudeFormula::pupil_ratio:
        return "Relación de pupilas: 6,0 + 5 log(D / 7 mm)";
    case LimitingMagnitudeFormula::jbaa_1997:
        return "JBAA 107, 82 (1997): 4,5 + 4,4 log(D mm)";
    }
    return {};
}

std::string formula_key(LimitingMagnitudeFormula f) {
    return f == LimitingMagnitudeFormula::pupil_ratio ? "pupil_ratio" : "jbaa_1997";
}

std::optional<LimitingMagnitudeFormula> formula_of_key(std::string_view key) {
    if (key == "pupil_ratio") {
        return LimitingMagnitudeFormula::pupil_ratio;
    }
    if (key == "jbaa_1997") {
        return LimitingMagnitudeFormula::jbaa_1997;
    }
    return std::nullopt;
}

double limiting_magnitude(double aperture_mm, LimitingMagnitudeFormula f) {
    switch (f) {
    case LimitingMagnitudeFormula::pupil_ratio:
        return 6.0 + 5.0 * std::log10(aperture_mm / 7.0);
    case LimitingMagnitudeFormula::jbaa_1997:
        return 4.5 + 4.4 * std::log10(aperture_mm);
    }
    return 0.0;
}

double sensor_field_deg(double sensor_mm, double focal_mm) {
    return 2.0 * std::atan(sensor_mm / (2.0 * focal_mm)) * 180.0 / std::numbers::pi;
}

double pixel_scale_arcsec(double pixel_size_um, double focal_mm) {
    return pixel_size_um * 1e-3 / focal_mm * ARCSEC_PER_RAD;
}

CombinationResult combine(const Telescope& t, const Eyepiece* eyepiece, const Lens* lens,
                          const Camera* camera, LimitingMagnitudeFormula formula) {
    CombinationResult r;
    const double factor = lens ? lens->factor : 1.0;
    r.max_useful_magnification = max_useful_magnification(t.aperture_mm);
    r.dawes_arcsec = dawes_limit_arcsec(t.aperture_mm);
    r.rayleigh_arcsec = rayleigh_limit_arcsec(t.aperture_mm);
    r.limiting_magnitude = limiting_magnitude(t.aperture_mm, formula);
    if (eyepiece) {
        const double m = magnification(t.focal_length_mm, eyepiece->focal_length_mm, factor);
        r.magnification = m;
        r.true_field_deg = true_field_deg(eyepiece->apparent_fov_deg, m);
        r.exit_pupil_mm = exit_pupil_mm(t.aperture_mm, m);
    }
    if (camera) {
        const double focal = t.focal_length_mm * factor;
        r.camera_width_deg = sensor_field_deg(camera->sensor_width_mm, focal);
        r.camera_height_deg = sensor_field_deg(camera->sensor_height_mm, focal);
        r.arcsec_per_pixel = pixel_scale_arcsec(camera->pixel_size_um, focal);
    }
    return r;
}

CombinationResult combine(const Binocular& b, LimitingMagnitudeFormula formula) {
    CombinationResult r;
    r.magnification = b.magnification;
    r.true_field_deg = b.true_field_deg;
    r.exit_pupil_mm = exit_pupil_mm(b.aperture_mm, b.magnification);
    r.max_useful_magnification = max_useful_magnification(b.aperture_mm);
    r.dawes_arcsec = dawes_limit_arcsec(b.aperture_mm);
    r.rayleigh_arcsec = rayleigh_limit_arcsec(b.aperture_mm);
    r.limiting_magnitude = limiting_magnitude(b.aperture_mm, formula);
    return r;
}

} // namespace observations
