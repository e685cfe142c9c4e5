// Seed names stored without their accents are shown with their Spanish spelling; every other name
// is shown as stored.
#include "simulation/body_names.hpp"

#include <gtest/gtest.h>

namespace {

TEST(DisplayName, SeedNamesAreSpelledInSpanishAndOthersStayAsStored) {
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"Jupiter", "Júpiter"},
        {"Pluton", "Plutón"},
        {"Malaga", "Málaga"},
        {"Titan", "Titán"},
        {"Oceano Pacifico", "Océano Pacífico"},
        {"Oceano Indico", "Océano Índico"},
        {"Marte", "Marte"},
        {"Júpiter", "Júpiter"}, // already spelled
        {"jupiter", "jupiter"}, // not a seed key: as typed
        {"Jupiter 2", "Jupiter 2"},
        {"1 Ceres", "1 Ceres"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sim::display_name(c.stored), c.shown) << c.stored;
    }
}

} // namespace
