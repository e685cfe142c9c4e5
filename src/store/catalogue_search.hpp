#pragma once
// Finding bodies by name among the planets, the satellites and the catalogue of small bodies.

#include "store/name_index.hpp"

#include <optional>
#include <string>
#include <vector>

namespace store {

/// Which bodies a search looks among.
enum class BodyKind {
    any,       ///< planets, satellites and the whole catalogue
    planet,    ///< system_orbits
    satellite, ///< satellites
    asteroid,  ///< catalog rows of class "asteroid"
    comet,     ///< catalog rows of class "comet"
};

/// Bounds on the catalogue's orbits; an absent bound is not applied. A row whose value is missing
/// fails every bound on it. Planets and satellites are never filtered by orbit.
struct OrbitFilter {
    std::optional<double> a_min_au;
    std::optional<double> a_max_au;
    std::optional<double> e_max;
};

/// The planets (system_orbits), satellites and catalogue bodies of the database at db_path, read
/// once into a name index, with each catalogue row's class and orbit. A database error is printed
/// as "Error en búsqueda: <message>" and leaves the names read before it.
NameIndex body_index(const std::string& db_path);

/// The names containing `fragment` whatever their case and accents ("Júpiter" and "pluton" find
/// the stored "Jupiter" and "Pluton"; see store::name_key) among the bodies of `kind` in the
/// index, sorted by their UTF-8 bytes (code-point order), duplicates kept. Reads no database.
std::vector<std::string> search_bodies(const NameIndex& index, const std::string& fragment,
                                       BodyKind kind, const OrbitFilter& filter = {});

/// The same search over the database at db_path read once (body_index).
std::vector<std::string> search_bodies(const std::string& db_path, const std::string& fragment,
                                       BodyKind kind, const OrbitFilter& filter = {});

} // namespace store
