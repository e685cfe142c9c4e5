#pragma once
// Finding bodies by name among the planets, the satellites and the catalogue of small bodies.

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

/// The names containing `fragment` whatever their case and accents ("Júpiter" and "pluton" find
/// the stored "Jupiter" and "Pluton"; see io::folded_name) among the bodies of `kind`, sorted by
/// their UTF-8 bytes (code-point order), duplicates kept. A database error is printed as "Error en
/// búsqueda: <message>" and leaves the names found before it.
std::vector<std::string> search_bodies(const std::string& db_path, const std::string& fragment,
                                       BodyKind kind, const OrbitFilter& filter = {});

} // namespace store
