#pragma once
// The small bodies' magnitude parameters as the catalogue stores them, by body name.

#include "astro/magnitude.hpp"

#include <string>
#include <unordered_map>

namespace store {

/// The photometry of every catalogue body that has some (H, G, M1 or K1), by its stored name. A
/// database made before the photometry columns has none. Throws the database error.
std::unordered_map<std::string, astro::Photometry> load_photometry(const std::string& db_path);

/// The photometry of the catalogue body stored as `name`; empty when it has none (or the database
/// has no photometry columns). Throws the database error.
astro::Photometry photometry_of(const std::string& db_path, const std::string& name);

} // namespace store
