#include "catalogue/deep_sky.hpp"

#include <array>
#include <string_view>

namespace catalogue {

namespace {

struct TypeRow {
    std::string_view code;
    DeepSkyFamily family;
    std::string_view spanish;
};

// The codes of the catalogue's source (d3-celestial's deep-sky files); "pos" marks the stars and
// star fields of the Messier list.
constexpr std::array<TypeRow, 17> TYPES{{
    {"g", DeepSkyFamily::Galaxy, "galaxia"},
    {"s", DeepSkyFamily::Galaxy, "galaxia espiral"},
    {"s0", DeepSkyFamily::Galaxy, "galaxia lenticular"},
    {"sd", DeepSkyFamily::Galaxy, "galaxia enana esferoidal"},
    {"e", DeepSkyFamily::Galaxy, "galaxia elíptica"},
    {"i", DeepSkyFamily::Galaxy, "galaxia irregular"},
    {"gg", DeepSkyFamily::GalaxyGroup, "grupo de galaxias"},
    {"oc", DeepSkyFamily::OpenCluster, "cúmulo abierto"},
    {"gc", DeepSkyFamily::GlobularCluster, "cúmulo globular"},
    {"en", DeepSkyFamily::Nebula, "nebulosa de emisión"},
    {"bn", DeepSkyFamily::Nebula, "nebulosa brillante"},
    {"rn", DeepSkyFamily::Nebula, "nebulosa de reflexión"},
    {"sfr", DeepSkyFamily::Nebula, "región de formación estelar"},
    {"dn", DeepSkyFamily::DarkNebula, "nebulosa oscura"},
    {"pn", DeepSkyFamily::PlanetaryNebula, "nebulosa planetaria"},
    {"snr", DeepSkyFamily::SupernovaRemnant, "resto de supernova"},
    {"pos", DeepSkyFamily::Other, "estrella o campo estelar"},
}};

const TypeRow* row_of(const std::string& code) {
    for (const TypeRow& r : TYPES) {
        if (r.code == code) {
            return &r;
        }
    }
    return nullptr;
}

} // namespace

DeepSkyFamily deep_sky_family(const std::string& type_code) {
    const TypeRow* r = row_of(type_code);
    return r ? r->family : DeepSkyFamily::Other;
}

std::string deep_sky_type_es(const std::string& type_code) {
    const TypeRow* r = row_of(type_code);
    return r ? std::string(r->spanish) : std::string("objeto de cielo profundo");
}

bool is_extended(DeepSkyFamily family) {
    return family != DeepSkyFamily::Other;
}

} // namespace catalogue
