// The name index: the key a name is filed under, which entry a typed name finds when several
// share it, searches by fragment, and an entry known by several names.
#include "store/name_index.hpp"

#include "store/deep_sky_store.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using store::NamedEntry;
using store::NamedKind;
using store::NameIndex;

NamedEntry body(const char* name) {
    NamedEntry e;
    e.name = name;
    return e;
}

NamedEntry star(const char* name, const char* label) {
    NamedEntry e;
    e.kind = NamedKind::star;
    e.name = name;
    e.label = label;
    return e;
}

// Bodies and stars that share names on purpose, and one object with several designations and a
// common name, as a catalogue of nebulae and galaxies files them.
class NameIndexTest : public testing::Test {
protected:
    void SetUp() override {
        index.add(body("Jupiter"));
        const auto ceres = index.add(body("1 Ceres"));
        index.add_name(ceres, "Ceres");
        index.add(body("ceres"));
        index.add(body("Vega"));
        index.add_name(index.add(star("Vega (HR 7001)", "Vega")), "Vega");
        index.add_name(index.add(star("Polaris (α UMi)", "Polaris")), "Polaris");
        index.add_name(index.add(star("Polaris (B)", "Polaris")), "Polaris");
        const auto m31 = index.add(star("M 31", "M 31"));
        for (const char* other : {"M31", "NGC 224", "Andrómeda", "Galaxia de Andrómeda"}) {
            index.add_name(m31, other);
        }
        index.add(body("Peñón"));
    }
    std::string found(const std::string& typed) const {
        const auto id = index.find(typed);
        return id ? index.entry(*id).name : std::string("-");
    }
    std::vector<std::string> names(const std::vector<NameIndex::EntryId>& ids) const {
        std::vector<std::string> out;
        for (const auto id : ids) {
            out.push_back(index.entry(id).name);
        }
        return out;
    }
    NameIndex index;
};

TEST(NameKey, FoldsCaseAndAccentsAndSqueezesBlanks) {
    const struct {
        const char* text;
        const char* key;
    } cases[] = {{"Júpiter", "jupiter"},
                 {"  JÚPITER\t", "jupiter"},
                 {"ÑANDÚ", "nandu"},
                 {"NGC \t 224", "ngc 224"},
                 {"1P/Halley", "1p/halley"},
                 {" \r\n", ""},
                 {"α CMa", "α cma"},
                 {"M  31", "m 31"},
                 {"Alpha\tCen", "alpha cen"},
                 {"M 31 ", "m 31"},
                 {" M", "m"},
                 {"", ""},
                 {"Sirius (α CMa)", "sirius (α cma)"},
                 // Small Spanish words are left out, unless nothing else is left.
                 {"Galaxia de Andrómeda", "galaxia andromeda"},
                 {"Nebulosa DEL Cangrejo", "nebulosa cangrejo"},
                 {"El Pesebre", "pesebre"},
                 {"Cúmulo de las Pléyades", "cumulo pleyades"},
                 {"delta", "delta"},
                 {"la", "la"},
                 {"de la", "de la"}};
    for (const auto& c : cases) {
        EXPECT_EQ(store::name_key(c.text), c.key) << c.text;
    }
}

TEST_F(NameIndexTest, ATypedNameFindsOneEntry) {
    const struct {
        const char* typed;
        const char* name; // "-": none
    } cases[] = {
        // Case, accents and blanks do not matter.
        {"Jupiter", "Jupiter"},
        {"JÚPITER", "Jupiter"},
        {"  júpiter  ", "Jupiter"},
        {"penon", "Peñón"},
        {"PEÑÓN", "Peñón"},
        // Several keys of one entry, however typed.
        {"andromeda", "M 31"},
        {"Galaxia  de   Andrómeda", "M 31"},
        {"ngc 224", "M 31"},
        {"m31", "M 31"},
        {" M 31 ", "M 31"},
        // Shared keys: a name as typed beats a key, the stored name beats another name, the first
        // added breaks a tie, and a body beats a star.
        {"Ceres", "1 Ceres"},
        {"CERES", "ceres"},
        {"ceres", "ceres"},
        {"1 ceres", "1 Ceres"},
        {"vega", "Vega"},
        {"Vega (HR 7001)", "Vega (HR 7001)"},
        {"polaris", "Polaris (α UMi)"},
        {"Polaris (B)", "Polaris (B)"},
        // Nothing.
        {"Vulcano", "-"},
        {"Jupiterr", "-"},
        {"NGC224", "-"},
        {"", "-"},
        {"   ", "-"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(found(c.typed), c.name) << '"' << c.typed << '"';
    }
}

TEST_F(NameIndexTest, EntriesSetAsideAreNeverFound) {
    const auto stars_only = [](const NamedEntry& e) { return e.kind == NamedKind::star; };
    const auto id = index.find("vega", stars_only);
    ASSERT_TRUE(id);
    EXPECT_EQ(index.entry(*id).name, "Vega (HR 7001)");
    EXPECT_FALSE(index.find("Jupiter", stars_only));
}

TEST_F(NameIndexTest, AFragmentFindsEveryEntryWithANameContainingIt) {
    EXPECT_EQ(names(index.containing("CER")), (std::vector<std::string>{"1 Ceres", "ceres"}));
    // Through another name, listed once however many of its names contain it.
    EXPECT_EQ(names(index.containing("andróm")), std::vector<std::string>{"M 31"});
    EXPECT_EQ(names(index.containing("1 c")), (std::vector<std::string>{"1 Ceres"}));
    EXPECT_EQ(names(index.containing("31")), std::vector<std::string>{"M 31"});
    EXPECT_EQ(index.containing("").size(), index.size());
    EXPECT_TRUE(index.containing("xyz").empty());
}

TEST_F(NameIndexTest, SuggestionsOfferLabelsThatFindTheirEntry) {
    const struct {
        const char* typed;
        std::vector<std::string> expected;
    } cases[] = {{"Jupitr", {"Jupiter"}},
                 {"Pola", {"Polaris"}},
                 {"Sol", {"Sol"}},
                 {"Andrómedx", {}}, // labels only: a common name filed as a key is not offered
                 {"", {}}};
    for (const auto& c : cases) {
        EXPECT_EQ(index.suggestions(c.typed, 3, {"Sol", "Luna"}), c.expected) << c.typed;
    }
    for (const std::string& s : index.suggestions("Ceres", 5, {})) {
        EXPECT_TRUE(index.find(s)) << s;
    }
}

// Deep-sky objects as the catalogue files them: a Messier object with its NGC number and both
// common names, two rows that share a Messier name, a nebula named in both languages and an object
// with a designation alone.
TEST(DeepSkyNames, EveryUsualWayOfTypingAnObjectFindsIt) {
    auto object = [](const char* designation, const char* other, std::optional<int> messier,
                     double ra_hours, const char* en, const char* es) {
        store::DeepSkyObject o;
        o.designation = designation;
        o.other = other;
        o.messier = messier;
        o.ra_hours = ra_hours;
        o.name_en = en;
        o.name_es = es;
        return o;
    };
    const std::vector<store::DeepSkyObject> objects = {
        object("M 8", "", std::nullopt, 18.06, "Lagoon Nebula", "Nebulosa del Lago"),
        object("NGC 224", "M 31", 31, 0.71, "Andromeda Galaxy", "Galaxia Andrómeda"),
        object("NGC 1976", "M 42", 42, 5.59, "Orion Nebula", "Nebulosa de Orión"),
        object("NGC 6523", "M 8", 8, 18.05, "Lagoon Nebula", "Nebulosa del Lago"),
        object("NGC 7000", "", std::nullopt, 20.98, "", ""),
    };
    NameIndex index;
    index.add_name(index.add(star("Vega (HR 7001)", "Vega")), "Vega");
    store::add_deep_sky(index, objects);
    const struct {
        const char* typed;
        const char* name; // "-": none
        double ra_hours;
    } cases[] = {
        {"M31", "M 31", 0.71},
        {"M 31", "M 31", 0.71},
        {"m31", "M 31", 0.71},
        {"NGC 224", "M 31", 0.71},
        {"NGC224", "M 31", 0.71},
        {"ngc  224", "M 31", 0.71},
        {"Andrómeda", "M 31", 0.71},
        {"andromeda", "M 31", 0.71},
        {"Galaxia de Andrómeda", "M 31", 0.71},
        {"Galaxia Andrómeda", "M 31", 0.71},
        {"Andromeda Galaxy", "M 31", 0.71},
        {"orion", "M 42", 5.59},
        {"Nebulosa de Orión", "M 42", 5.59},
        {"nebulosa orion", "M 42", 5.59},
        // The Messier object wins a name it shares with a row that is not numbered.
        {"M8", "M 8", 18.05},
        {"Lagoon Nebula", "M 8", 18.05},
        {"NGC 7000", "NGC 7000", 20.98},
        {"NGC7000", "NGC 7000", 20.98},
        {"Vega", "Vega (HR 7001)", 0.0},
        // The word of the kind alone names nothing; nor a designation cut short.
        {"Galaxia", "-", 0.0},
        {"Nebula", "-", 0.0},
        {"NGC 22", "-", 0.0},
        {"M 3", "-", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto id = index.find(c.typed);
        ASSERT_EQ(id.has_value(), std::string(c.name) != "-");
        if (id) {
            const NamedEntry& e = index.entry(*id);
            EXPECT_EQ(e.name, c.name);
            EXPECT_EQ(e.ra_hours, c.ra_hours);
            EXPECT_EQ(e.kind, std::string(c.name) == "Vega (HR 7001)" ? NamedKind::star
                                                                      : NamedKind::deep_sky);
        }
    }
    // Listed with its Spanish name, else its English one, else none.
    const struct {
        const char* typed;
        const char* common_name;
    } common[] = {{"M 31", "Galaxia Andrómeda"}, {"NGC 7000", ""}};
    for (const auto& c : common) {
        EXPECT_EQ(index.entry(*index.find(c.typed)).common_name, c.common_name) << c.typed;
    }
}

} // namespace
