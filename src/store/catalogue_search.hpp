#pragma once
// Finding bodies by name among the planets, the satellites and the catalogue of small bodies, and
// the deep-sky objects by their designations and common names.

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
    deep_sky,  ///< the deep-sky objects (dsos): galaxies, nebulae, clusters
};

/// Bounds on the catalogue's orbits; an absent bound is not applied. A row whose value is missing
/// fails every bound on it. Planets and satellites are never filtered by orbit.
struct OrbitFilter {
    std::optional<double> a_min_au;
    std::optional<double> a_max_au;
    std::optional<double> e_max;
};

/// The planets (system_orbits), satellites and catalogue bodies of the database at db_path, read
/// once into a name index, with each catalogue row's class and orbit, then the deep-sky objects
/// (store::add_deep_sky). A database error is printed as "Error en búsqueda: <message>" and
/// leaves the names read before it.
NameIndex body_index(const std::string& db_path);

/// The entries with a name containing `fragment` whatever its case, accents and small words
/// ("Júpiter" and "pluton" find the stored "Jupiter" and "Pluton"; see store::name_key) among
/// those of `kind` in the index, in the order added. `any` takes the deep-sky objects only once
/// something is typed: an empty fragment lists the bodies alone. Orbit bounds leave out the
/// deep-sky objects, which have no orbit. Reads no database.
std::vector<NameIndex::EntryId> search_entries(const NameIndex& index, const std::string& fragment,
                                               BodyKind kind, const OrbitFilter& filter = {});

/// The stored names of search_entries, sorted by their UTF-8 bytes (code-point order),
/// duplicates kept.
std::vector<std::string> search_bodies(const NameIndex& index, const std::string& fragment,
                                       BodyKind kind, const OrbitFilter& filter = {});

/// The same search over the database at db_path read once (body_index).
std::vector<std::string> search_bodies(const std::string& db_path, const std::string& fragment,
                                       BodyKind kind, const OrbitFilter& filter = {});

} // namespace store
