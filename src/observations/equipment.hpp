#pragma once
// The observer's equipment: telescopes, eyepieces, Barlow and reducer lenses, filters, cameras and
// binoculars as the tables store them, the rules every stored value meets, and what a combination
// of them gives at the eyepiece or on a sensor.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace observations {

struct Telescope {
    long long id = 0;
    std::string name;
    std::string type; ///< one of telescope_types(), or empty
    double aperture_mm = 0.0;
    double focal_length_mm = 0.0;
    double obstruction_pct = 0.0; ///< central obstruction, % of the aperture's diameter
};

struct Eyepiece {
    long long id = 0;
    std::string name;
    double focal_length_mm = 0.0;
    /// The long end of a zoom eyepiece's range; none for a fixed focal length.
    std::optional<double> max_focal_length_mm;
    double apparent_fov_deg = 0.0;
};

/// A Barlow lens (factor above 1) or a focal reducer (below 1).
struct Lens {
    long long id = 0;
    std::string name;
    double factor = 1.0;
};

struct Filter {
    long long id = 0;
    std::string name;
    std::string kind; ///< one of the Spanish names of filter_kinds()
};

struct Camera {
    long long id = 0;
    std::string name;
    double sensor_width_mm = 0.0;
    double sensor_height_mm = 0.0;
    double pixel_size_um = 0.0;
    long long pixels_x = 0;
    long long pixels_y = 0;
};

struct Binocular {
    long long id = 0;
    std::string name;
    double magnification = 0.0;
    double aperture_mm = 0.0;
    double true_field_deg = 0.0;
};

/// A filter kind: the Open Astronomy Log's own value (its schema's `filterKind` enumeration, OAL
/// 2.1) and the name the program shows and stores.
struct FilterKind {
    const char* oal;
    const char* name;
};
const std::vector<FilterKind>& filter_kinds();
/// The kind of the Spanish name or of the OAL value; null for neither.
const FilterKind* find_filter_kind(std::string_view name_or_oal);

/// A telescope's optical design: the name shown and stored, and the one-letter code OAL files use
/// for it (the schema's comment on `opticsType/type`, after the Deep Sky Liste).
struct TelescopeType {
    const char* code;
    const char* name;
};
const std::vector<TelescopeType>& telescope_types();
/// The type of the Spanish name or of the code; null for neither.
const TelescopeType* find_telescope_type(std::string_view name_or_code);

/// One column of an equipment table: its name, its label in the windows and what it may hold.
struct EquipmentColumn {
    enum class Kind { text, real, integer, filter_kind, telescope_type };
    const char* column;
    const char* label;
    Kind kind;
    double low = 0.0;      ///< numbers only: the smallest value allowed...
    double high = 0.0;     ///< ...and the largest
    bool low_open = false; ///< the smallest value itself is refused
    bool required = true;
};

/// An equipment table: its name in the database, its title and its columns after `id`.
struct EquipmentTable {
    const char* table;
    const char* title;
    std::vector<EquipmentColumn> columns;
};

/// The six equipment tables in the order the windows show them.
const std::vector<EquipmentTable>& equipment_tables();
const EquipmentTable* find_equipment_table(std::string_view table);

/// Why `value` (as typed: "," or "." as decimal mark) may not go into the column, in Spanish;
/// empty when it may. An empty value is allowed in every column but the name: a new row is filled
/// one cell at a time. Unknown tables and columns (the id) are never refused.
std::string equipment_value_problem(std::string_view table, std::string_view column,
                                    const std::string& value);

/// Why a whole record cannot be stored, in Spanish (the first problem found); empty when it can.
std::string problem(const Telescope& t);
std::string problem(const Eyepiece& e);
std::string problem(const Lens& l);
std::string problem(const Filter& f);
std::string problem(const Camera& c);
std::string problem(const Binocular& b);

// What a combination gives. Every function takes lengths in millimetres and returns the plain
// quantity; none validates its input (the records were validated when stored).

/// Magnification of a telescope of focal length F with an eyepiece of focal length f and a lens of
/// the given factor: F·factor / f.
double magnification(double telescope_focal_mm, double eyepiece_focal_mm, double lens_factor = 1.0);
/// True field of an eyepiece of apparent field AFOV at magnification M, degrees: AFOV / M (the
/// usual approximation; exact for small fields).
double true_field_deg(double apparent_fov_deg, double magnification);
/// Exit pupil, mm: aperture / magnification.
double exit_pupil_mm(double aperture_mm, double magnification);
/// Highest useful magnification: twice the aperture in millimetres (the usual rule of thumb of
/// 50× per inch).
double max_useful_magnification(double aperture_mm);
/// Dawes's limit, arcseconds: 4.56″ for an aperture of one inch (25.4 mm), inversely with the
/// aperture.
double dawes_limit_arcsec(double aperture_mm);
/// Rayleigh's criterion, arcseconds: 1.22 λ / D at λ = 550 nm (the eye's peak sensitivity).
double rayleigh_limit_arcsec(double aperture_mm);

/// Formulas for a telescope's visual limiting magnitude. Each gives a different figure for the
/// same aperture (12.06 and 13.55 for 114 mm): the one used is always named.
enum class LimitingMagnitudeFormula {
    /// 6.0 + 5 log10(D / 7 mm): the naked eye's limit (6.0) gained by the ratio of the aperture's
    /// area to that of a dark-adapted pupil of 7 mm.
    pupil_ratio,
    /// 4.5 + 4.4 log10(D mm), fitted to observers' limits: J. Br. Astron. Assoc. 107, 82 (1997).
    jbaa_1997,
};
/// The formula's name as the windows show it, with the formula itself.
std::string formula_name(LimitingMagnitudeFormula f);
/// The formula's key in the database ("pupil_ratio", "jbaa_1997"); none for an unknown key.
std::string formula_key(LimitingMagnitudeFormula f);
std::optional<LimitingMagnitudeFormula> formula_of_key(std::string_view key);
double limiting_magnitude(double aperture_mm, LimitingMagnitudeFormula f);

/// Field of a sensor of the given size at focal length F (the lens's factor applied before),
/// degrees: 2 atan(size / 2F).
double sensor_field_deg(double sensor_mm, double focal_mm);
/// Image scale, arcseconds per pixel: 206.265 · pixel (µm) / F (mm).
double pixel_scale_arcsec(double pixel_size_um, double focal_mm);

/// What a telescope with an eyepiece (and lens) gives, or a telescope with a camera.
struct CombinationResult {
    std::optional<double> magnification;
    std::optional<double> true_field_deg;
    std::optional<double> exit_pupil_mm;
    double max_useful_magnification = 0.0;
    double dawes_arcsec = 0.0;
    double rayleigh_arcsec = 0.0;
    double limiting_magnitude = 0.0;
    /// With a camera: its field (width × height, degrees) and scale.
    std::optional<double> camera_width_deg;
    std::optional<double> camera_height_deg;
    std::optional<double> arcsec_per_pixel;
};

/// The figures of a telescope with an optional eyepiece, lens and camera. The eyepiece's short
/// focal length is used for a zoom.
CombinationResult combine(const Telescope& t, const Eyepiece* eyepiece, const Lens* lens,
                          const Camera* camera, LimitingMagnitudeFormula formula);

/// The figures of binoculars: their magnification, field and exit pupil, resolution and limiting
/// magnitude by the same rules.
CombinationResult combine(const Binocular& b, LimitingMagnitudeFormula formula);

} // namespace observations
