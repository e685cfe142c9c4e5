#pragma once
// The one store of the observer's equipment: the six equipment tables, the combination chosen
// last, and the columns that tie an observation to what it was made with. The tables and columns
// are added to an older database by the first write that needs them (ensure_equipment_schema);
// every read works on a database without them, which then simply holds no equipment.

#include "database/database.hpp"
#include "observations/equipment.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace observations {

/// Creates the equipment tables and adds the observation's equipment columns to
/// obs_observations when missing. Idempotent; run inside the caller's write transaction.
void ensure_equipment_schema(SQLite::Database& conn);
/// Whether obs_observations already has the equipment columns.
bool has_equipment_columns(SQLite::Database& conn);
/// Whether the equipment tables exist.
bool has_equipment_tables(SQLite::Database& conn);

/// Every usable piece of equipment: the rows whose values all meet the rules (a row still being
/// typed in a grid is left out), each list by name.
struct Inventory {
    std::vector<Telescope> telescopes;
    std::vector<Eyepiece> eyepieces;
    std::vector<Lens> lenses;
    std::vector<Filter> filters;
    std::vector<Camera> cameras;
    std::vector<Binocular> binoculars;

    const Telescope* telescope(long long id) const;
    const Eyepiece* eyepiece(long long id) const;
    const Lens* lens(long long id) const;
    const Filter* filter(long long id) const;
    const Camera* camera(long long id) const;
    const Binocular* binocular(long long id) const;
};

/// A choice of equipment: a telescope or binoculars, and what was put on the telescope.
struct Combination {
    std::optional<long long> telescope_id;
    std::optional<long long> binocular_id;
    std::optional<long long> eyepiece_id;
    std::optional<long long> lens_id;
    std::optional<long long> filter_id;
    std::optional<long long> camera_id;
    LimitingMagnitudeFormula formula = LimitingMagnitudeFormula::pupil_ratio;

    bool operator==(const Combination&) const = default;
};

/// What an observation was made with and under which sky: the pieces of equipment (the formula
/// of the combination is not used), the magnification, the seeing on Antoniadi's scale (1 for I,
/// the best, to 5 for V), the sky's quality as the faintest star seen with the naked eye or an
/// SQM reading (magnitudes per square arcsecond), and a rating on the Open Astronomy Log's scale
/// of 1 to 7 (that of the Deep Sky Liste).
struct ObservationEquipment {
    Combination pieces;
    std::optional<double> magnification;
    std::optional<int> seeing;
    std::optional<double> sky_nelm;
    std::optional<double> sky_sqm;
    std::optional<int> rating;

    bool empty() const;
    bool operator==(const ObservationEquipment&) const = default;
};

/// Why the values cannot be stored, in Spanish; empty when they can.
std::string problem(const ObservationEquipment& e);
/// The Antoniadi scale's numeral for 1 to 5 ("I" to "V"); empty otherwise.
std::string antoniadi_numeral(int seeing);

/// The figures of a combination with the inventory's records; none without a telescope or
/// binoculars that the inventory holds. Pieces it no longer holds are left out.
std::optional<CombinationResult> evaluate(const Inventory& inventory, const Combination& c);

/// The inventory, the current combination and its replacement on a connection the caller holds
/// (inside its own transaction, for the last one).
Inventory read_inventory(SQLite::Database& conn);
Combination read_current(SQLite::Database& conn);
void write_current(SQLite::Database& conn, const Combination& c);

/// The field a combination shows on the sky: a circle (an eyepiece's true field, or binoculars')
/// or a camera's rectangle, with the text that names it and its size.
struct FieldOfView {
    bool rectangle = false;
    double width_deg = 0.0;  ///< the circle's diameter, or the sensor's long side on the sky
    double height_deg = 0.0; ///< the sensor's short side; the diameter again for a circle
    std::string label;       ///< e.g. "Plössl 25 en Dobson 200: 1.08° (65′)"
};

/// The field of the combination: the camera's when one is chosen on the telescope, else the
/// eyepiece's, else the binoculars'; none without one of them.
std::optional<FieldOfView> field_of_view(const Inventory& inventory, const Combination& c);

/// Points of the field's outline on the sky, centred at (ra_deg, dec_deg) and turned by
/// rotation_deg (the rectangle's height from north through east), as (right ascension,
/// declination) in degrees, the right ascension in [0, 360). The outline is drawn on the plane
/// tangent to the sky at the centre and carried back by the inverse gnomonic projection, so that
/// it holds its true size at any declination. A closed ring: the first point is not repeated.
std::vector<std::pair<double, double>> field_outline(double ra_deg, double dec_deg,
                                                     const FieldOfView& field, double rotation_deg,
                                                     int points_per_side = 24);

/// The equipment in the database file at db_path; each call opens its own connection, waiting up
/// to busy_timeout_ms for another's lock. Writes validate first and throw the Spanish problem.
class EquipmentStore {
public:
    explicit EquipmentStore(std::string db_path, int busy_timeout_ms = db::BUSY_TIMEOUT_MS);

    /// Adds the tables and columns when missing (see ensure_equipment_schema).
    void ensure_tables();
    /// Whether the database holds the equipment tables.
    bool has_tables() const;
    Inventory inventory() const;

    long long add(const Telescope& t);
    long long add(const Eyepiece& e);
    long long add(const Lens& l);
    long long add(const Filter& f);
    long long add(const Camera& c);
    long long add(const Binocular& b);

    /// The combination chosen last ("Equipo" or the last observation stored with equipment);
    /// an empty one when none was ever chosen.
    Combination current() const;
    void set_current(const Combination& c);

    /// The limiting magnitude of the chosen telescope (or binoculars) by the chosen formula; none
    /// when nothing usable is chosen.
    std::optional<double> chosen_limiting_magnitude() const;

private:
    std::string db_path_;
    int busy_timeout_ms_;
};

} // namespace observations
