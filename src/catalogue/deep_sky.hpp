#pragma once
// What the catalogue's deep-sky type codes mean: the family an object belongs to (which symbol a
// chart draws, which filter of the suggestions it falls under) and its type in Spanish.

#include <string>

namespace catalogue {

/// The families the charts and the suggestions tell apart.
enum class DeepSkyFamily {
    Galaxy,
    GalaxyGroup,
    OpenCluster,
    GlobularCluster,
    Nebula, ///< emission, reflection and generic bright nebulae, star-forming regions
    DarkNebula,
    PlanetaryNebula,
    SupernovaRemnant,
    Other ///< a star, a star field or a code the catalogue does not know
};

/// The family of a type code of the `dsos` table ("s" → Galaxy, "oc" → OpenCluster…).
DeepSkyFamily deep_sky_family(const std::string& type_code);

/// The type in Spanish, lower case, as a record shows it ("galaxia espiral", "cúmulo abierto",
/// "nebulosa planetaria"…); "objeto de cielo profundo" for a code the catalogue does not know.
std::string deep_sky_type_es(const std::string& type_code);

/// Whether the object spreads its light over an area (galaxies, nebulae, clusters), so that its
/// surface brightness, not its total magnitude, decides how easily it is seen.
bool is_extended(DeepSkyFamily family);

} // namespace catalogue
