#pragma once
// The stored rows the body model is built from, as a store reads them: the model itself never
// reads a database. A numeric cell that is NULL, text, a blob or not finite arrives as absent.

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace sim {

/// One row of a table of orbits (system_orbits, catalog, satellites or moon_orbit).
struct ElementRow {
    std::string name;
    /// The body a satellite circles; empty for the other tables.
    std::string parent;
    /// a (AU), e, i, node, argument of perihelion, mean anomaly at the epoch (degrees), epoch (JD).
    std::array<std::optional<double>, 7> elements;
    /// system_orbits: the perihelion's precession, degrees per century.
    std::optional<double> precession_deg_cent;
    /// satellites: the period in days and the drawing colour.
    std::optional<double> period_days;
    std::optional<double> color_r, color_g, color_b;
};

/// One named number of the physical data (features): a radius in km or a mass in kg.
struct NamedValue {
    std::string name;
    std::optional<double> value;
};

/// Everything the model loads, table by table in the order the tables are read. A read that
/// failed part way holds the rows read before the failure.
struct SystemRows {
    /// The first moon_orbit row, when there is one.
    std::optional<ElementRow> moon_orbit;
    std::vector<NamedValue> radii_km;
    /// Empty when the physical data hold no masses.
    std::vector<NamedValue> masses_kg;
    std::vector<ElementRow> planets;
    std::vector<ElementRow> catalogue;
    std::vector<ElementRow> satellites;
};

} // namespace sim
