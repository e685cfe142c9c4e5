// Names compared as a Spanish user types them: case and accents do not matter, other signs do.
#include "io/name_text.hpp"

#include <gtest/gtest.h>

namespace {

TEST(NameText, FoldingTakesOffCaseAndAccents) {
    const struct {
        const char* name;
        const char* folded;
    } cases[] = {{"Júpiter", "jupiter"},
                 {"JÚPITER", "jupiter"},
                 {"Plutón", "pluton"},
                 {"Málaga", "malaga"},
                 {"Ñandú Pingüino", "nandu pinguino"},
                 {"ÀÉÎÕÜÇ", "aeiouc"},
                 {"Sirius (α CMa)", "sirius (α cma)"},
                 {"1P/Halley", "1p/halley"},
                 {"", ""},
                 {"\xC3", "\xC3"}};
    for (const auto& c : cases) {
        EXPECT_EQ(io::folded_name(c.name), c.folded) << c.name;
    }
    EXPECT_TRUE(io::same_folded("Júpiter", "jupiter"));
    EXPECT_FALSE(io::same_folded("Marte", "Marta"));
    // "×" and "÷" sit among the accented letters and are no letter.
    EXPECT_EQ(io::folded_name("2×3÷4"), "2×3÷4");
}

TEST(NameText, EditDistanceCountsSingleLetterChanges) {
    const struct {
        const char* a;
        const char* b;
        std::size_t d;
    } cases[] = {{"", "", 0},
                 {"abc", "", 3},
                 {"jupitr", "jupiter", 1},
                 {"satruno", "saturno", 2},
                 {"kitten", "sitting", 3},
                 {"m42", "mira", 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(io::edit_distance(c.a, c.b), c.d) << c.a << " " << c.b;
        EXPECT_EQ(io::edit_distance(c.b, c.a), c.d) << c.b << " " << c.a;
    }
}

} // namespace
