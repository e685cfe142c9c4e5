#pragma once
// The user's choice of where the Sun, the Moon and the planets come from ("Posiciones de Sol,
// Luna y planetas": the precise theories or the database's elements), kept in QSettings, and the
// model of the database with that choice applied, for every window that loads its own.

#include "simulation/solar_system.hpp"

#include <string>

/// The saved choice; the precise theories when none was saved.
sim::PositionModel saved_position_model();
void save_position_model(sim::PositionModel model);

/// store::load_model(db_path) with the saved choice applied.
sim::SolarSystem load_model_as_chosen(const std::string& db_path = {});
