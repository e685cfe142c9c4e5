// The catalogue's deep-sky type codes: the family a chart draws and a filter sorts by, and the
// Spanish type a record shows, for every code of the source and for an unknown one.
#include "catalogue/deep_sky.hpp"

#include <gtest/gtest.h>

namespace {

TEST(DeepSkyTypes, EveryCodeOfTheCatalogueHasItsFamilyAndSpanishName) {
    using catalogue::DeepSkyFamily;
    const struct {
        const char* code;
        DeepSkyFamily family;
        const char* spanish;
    } cases[] = {
        {"s", DeepSkyFamily::Galaxy, "galaxia espiral"},
        {"e", DeepSkyFamily::Galaxy, "galaxia elíptica"},
        {"gg", DeepSkyFamily::GalaxyGroup, "grupo de galaxias"},
        {"oc", DeepSkyFamily::OpenCluster, "cúmulo abierto"},
        {"gc", DeepSkyFamily::GlobularCluster, "cúmulo globular"},
        {"en", DeepSkyFamily::Nebula, "nebulosa de emisión"},
        {"rn", DeepSkyFamily::Nebula, "nebulosa de reflexión"},
        {"dn", DeepSkyFamily::DarkNebula, "nebulosa oscura"},
        {"pn", DeepSkyFamily::PlanetaryNebula, "nebulosa planetaria"},
        {"snr", DeepSkyFamily::SupernovaRemnant, "resto de supernova"},
        {"pos", DeepSkyFamily::Other, "estrella o campo estelar"},
        {"zz", DeepSkyFamily::Other, "objeto de cielo profundo"},
        {"", DeepSkyFamily::Other, "objeto de cielo profundo"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(catalogue::deep_sky_family(c.code), c.family) << c.code;
        EXPECT_EQ(catalogue::deep_sky_type_es(c.code), c.spanish) << c.code;
    }
}

} // namespace
