// The shipped constellation boundary table against facts it must reproduce: the areas of the 88
// constellations as the IAU gives them, and the constellations that the catalogue's stars carry in
// their designations.
#include "astro/constellation.hpp"
#include "io/csv.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string SOURCES = std::string(ASTRALDA_SOURCE_DIR) + "/data/catalogue";

std::vector<std::vector<std::string>> read_csv(const std::string& file) {
    std::ifstream in(SOURCES + "/" + file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return csv::parse(text.str());
}

double number(const std::string& s) {
    double v = 0.0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

constexpr double PI = 3.141592653589793;

// Square degrees of each constellation (Delporte's boundaries, as the IAU lists them).
const std::map<std::string, double> IAU_AREAS = {
    {"Hya", 1302.844}, {"Vir", 1294.428}, {"UMa", 1279.660}, {"Cet", 1231.411}, {"Her", 1225.148},
    {"Eri", 1137.919}, {"Peg", 1120.794}, {"Dra", 1082.952}, {"Cen", 1060.422}, {"Aqr", 979.854},
    {"Oph", 948.340},  {"Leo", 946.964},  {"Boo", 906.831},  {"Psc", 889.417},  {"Sgr", 867.432},
    {"Cyg", 803.983},  {"Tau", 797.249},  {"Cam", 756.828},  {"And", 722.278},  {"Pup", 673.434},
    {"Aur", 657.438},  {"Aql", 652.473},  {"Ser", 636.928},  {"Per", 614.997},  {"Cas", 598.407},
    {"Ori", 594.120},  {"Cep", 587.787},  {"Lyn", 545.386},  {"Lib", 538.052},  {"Gem", 513.761},
    {"Cnc", 505.872},  {"Vel", 499.649},  {"Sco", 496.783},  {"Car", 494.184},  {"Mon", 481.569},
    {"Scl", 474.764},  {"Phe", 469.319},  {"CVn", 465.194},  {"Ari", 441.395},  {"Cap", 413.947},
    {"For", 397.502},  {"Com", 386.475},  {"CMa", 380.118},  {"Pav", 377.666},  {"Gru", 365.513},
    {"Lup", 333.683},  {"Sex", 313.515},  {"Tuc", 294.557},  {"Ind", 294.006},  {"Oct", 291.045},
    {"Lep", 290.291},  {"Lyr", 286.476},  {"Crt", 282.398},  {"Col", 270.184},  {"Vul", 268.165},
    {"UMi", 255.864},  {"Tel", 251.512},  {"Hor", 248.885},  {"Pic", 246.739},  {"PsA", 245.375},
    {"Hyi", 243.035},  {"Ant", 238.901},  {"Ara", 237.057},  {"LMi", 231.956},  {"Pyx", 220.833},
    {"Mic", 209.513},  {"Aps", 206.327},  {"Lac", 200.688},  {"Del", 188.549},  {"Crv", 183.801},
    {"CMi", 183.367},  {"Dor", 179.173},  {"CrB", 178.710},  {"Nor", 165.290},  {"Men", 153.484},
    {"Vol", 141.354},  {"Mus", 138.355},  {"Tri", 131.847},  {"Cha", 131.592},  {"CrA", 127.696},
    {"Cae", 124.865},  {"Ret", 113.936},  {"TrA", 109.978},  {"Sct", 109.114},  {"Cir", 93.353},
    {"Sge", 79.932},   {"Equ", 71.641},   {"Cru", 68.447},
};

} // namespace

// The boundaries run along right ascensions and declinations of B1875.0: cutting the sphere at
// every right ascension and declination of the table gives cells that each lie in one
// constellation, and the cells' areas add up to each constellation's.
TEST(ConstellationData, AreasAreTheIauAreas) {
    const auto rows = read_csv("constellation_boundaries.csv");
    ASSERT_EQ(358u, rows.size() - (rows.back().size() == 1 ? 1 : 0)); // header and 357 strips
    std::set<double> ras{0.0, 24.0};
    std::set<double> decs{-90.0, 90.0};
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (rows[i].size() == 4) {
            ras.insert(number(rows[i][0]));
            ras.insert(number(rows[i][1]));
            decs.insert(number(rows[i][2]));
        }
    }
    std::map<std::string, double> area;
    const std::vector<double> ra(ras.begin(), ras.end());
    const std::vector<double> dec(decs.begin(), decs.end());
    const double sq_deg = (180 / PI) * (180 / PI);
    for (std::size_t j = 0; j + 1 < dec.size(); ++j) {
        const double band = std::sin(dec[j + 1] * PI / 180) - std::sin(dec[j] * PI / 180);
        for (std::size_t i = 0; i + 1 < ra.size(); ++i) {
            const std::string c =
                astro::constellation_abbr_b1875((ra[i] + ra[i + 1]) / 2, (dec[j] + dec[j + 1]) / 2);
            ASSERT_FALSE(c.empty()) << ra[i] << " " << dec[j];
            area[c] += (ra[i + 1] - ra[i]) * (PI / 12) * band * sq_deg;
        }
    }
    ASSERT_EQ(88u, area.size());
    double total = 0.0;
    for (const auto& [abbr, expected] : IAU_AREAS) {
        // The table gives right ascensions to 0.0001 h, which moves an area by up to 0.02.
        EXPECT_NEAR(expected, area[abbr], 0.025) << abbr;
        EXPECT_FALSE(astro::constellation_name_es(abbr).empty()) << abbr;
        total += area[abbr];
    }
    EXPECT_NEAR(4 * PI * sq_deg, total, 1e-6);
}

// Every catalogue star whose designation names a constellation (Bayer letters, Flamsteed numbers,
// variable-star names) lies in it, except the designations older than the boundaries that these
// put in a neighbouring constellation.
TEST(ConstellationData, StarsLieInTheConstellationOfTheirDesignation) {
    const std::map<std::string, std::string> displaced = {
        {"4 Cet", "Psc"},
        {"2 UMi", "Cep"},
        {"54 Cet", "Ari"},
        {"6 Per", "And"},
        {"25 Ari", "Cet"},
        {"85 Cet", "Ari"},
        {"44 Eri", "Tau"},
        {"49 Eri", "Tau"},
        {"1 Aur", "Per"},
        {"141 Tau", "Gem"},
        {"35 Cam", "Aur"},
        {"77 Ori", "Mon"},
        {"78 Ori", "Mon"},
        {"55 Cam", "UMa"},
        {"56 Cam", "UMa"},
        {"57 Cam", "UMa"},
        {"10 UMa", "Lyn"},
        {"37 Lyn", "UMa"},
        {"Intercrus (41 Lyn)", "UMa"},
        {"2 Sex", "Hya"},
        {"15 LMi", "UMa"},
        {"37 Sex", "Leo"},
        {"47 LMi", "UMa"},
        {"17 Crt", "Hya"},
        {"1 CVn", "UMa"},
        {"M Ser", "Vir"},
        {"2 Ser", "Vir"},
        {"30 Ser", "Lib"},
        {"23 Her", "CrB"},
        {"24 Sco", "Oph"},
        {"32 Oph", "Her"},
        {"63 Oph", "Sgr"},
        {"62 Ser", "Aql"},
        {"14 Sge", "Aql"},
        {"77 Dra", "Cep"},
        {"2 PsA", "Mic"},
        {"3 PsA", "Mic"},
        {"34 Vul", "Peg"},
        {"78 Dra", "Cep"},
    };
    const auto rows = read_csv("stars.csv");
    int checked = 0;
    std::map<std::string, std::string> moved;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto& r = rows[i];
        if (r.size() < 4) {
            continue;
        }
        std::string name = r[1];
        if (name.rfind("HIP ", 0) == 0 || name.rfind("HD ", 0) == 0) {
            continue;
        }
        std::string tail = name;
        if (!tail.empty() && tail.back() == ')') {
            tail.pop_back();
        }
        if (tail.size() < 4 || tail[tail.size() - 4] != ' ') {
            continue;
        }
        const std::string abbr = tail.substr(tail.size() - 3);
        if (astro::constellation_name_es(abbr).empty()) {
            continue;
        }
        double ra = number(r[2]) / 15;
        ra += ra < 0 ? 24 : 0;
        const std::string found = astro::constellation_abbr(ra, number(r[3]));
        ++checked;
        if (found != abbr) {
            moved[name] = found;
        }
    }
    EXPECT_GT(checked, 3900);
    EXPECT_EQ(displaced, moved);
}
