#pragma once
// The body model's rows read from the database, and the model built from them: the one place that
// joins the model to its tables.

#include "simulation/solar_system.hpp"
#include "simulation/system_rows.hpp"

#include <string>

namespace store {

/// Reads moon_orbit (its first row), the radii and masses of features, then system_orbits,
/// catalog and satellites, from the file at db_path (get_db_path() when empty), read-only. Rows
/// without a name (or a satellite without a parent) are skipped. A database error ends the read
/// where it happened, prints "DB Error loading orbits: <message>" and returns the rows read so
/// far; a features table without masses only leaves the masses out.
sim::SystemRows read_system_rows(const std::string& db_path = {});

/// The model of the rows of the file at db_path (get_db_path() when empty). Each row the model
/// refuses for its values (sim::SolarSystem::refused) is reported on the console as
/// "Órbita rechazada: <table> «<name>»: <reason>"; reload_model does the same.
sim::SolarSystem load_model(const std::string& db_path = {});

/// Rebuilds `model` from the rows of the file at db_path (get_db_path() when empty), keeping its
/// Moon's elements when the file has no usable moon_orbit row.
void reload_model(sim::SolarSystem& model, const std::string& db_path = {});

} // namespace store
