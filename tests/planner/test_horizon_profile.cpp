// A place's skyline: the altitude at any azimuth is linear between neighbouring points and across
// the north, points are checked against their ranges, and skyline files are read in the usual
// forms (blanks, tabs or a comma between the numbers, '#' and ';' comments) with every bad line
// named by its number, whatever the process locale.
#include "planner/horizon_profile.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using planner::HorizonPoint;
using planner::HorizonProfile;

TEST(HorizonProfile, AltitudeIsLinearInAzimuthAndAcrossTheNorth) {
    // A hill to the east, a roof to the south and a step where two points share an azimuth.
    const HorizonProfile hills(
        {{90, 20}, {2, 4}, {180, 10}, {358, 2}, {45, 0}, {270, 5}, {270, 15}});
    const HorizonProfile lone({{123, 7.5}});
    const HorizonProfile none;
    const struct {
        const char* label;
        const HorizonProfile& profile;
        double az_deg;
        double alt_deg;
    } cases[] = {
        {"on a point", hills, 90, 20},
        {"halfway up the hill", hills, 67.5, 10},
        {"a quarter of the way to the roof", hills, 112.5, 17.5},
        {"across the north, at 0", hills, 0, 3},
        {"across the north, at 359", hills, 359, 2.5},
        {"across the north, at 1", hills, 1, 3.5},
        {"360 is the north", hills, 360, 3},
        {"a negative azimuth turns once", hills, -1, 2.5},
        {"beyond a turn", hills, 720 + 67.5, 10},
        {"before the step", hills, 225, 7.5},
        {"at the step the later point holds", hills, 270, 15},
        {"after the step", hills, 314, 8.5},
        {"one point holds all round", lone, 300, 7.5},
        {"one point across the north", lone, 0, 7.5},
        {"no point is the flat horizon", none, 200, 0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(c.profile.altitude_at(c.az_deg), c.alt_deg, 1e-12) << c.label;
    }
    EXPECT_DOUBLE_EQ(hills.lowest_deg(), 0);
    EXPECT_DOUBLE_EQ(hills.highest_deg(), 20);
    // Sorted by azimuth, the step's points in their given order.
    const std::vector<HorizonPoint> sorted{{2, 4},   {45, 0},   {90, 20}, {180, 10},
                                           {270, 5}, {270, 15}, {358, 2}};
    EXPECT_EQ(hills.points(), sorted);
}

TEST(HorizonProfile, RefusesPointsOutsideTheirRanges) {
    const struct {
        HorizonPoint point;
        bool good;
    } cases[] = {
        {{0, -5}, true},
        {{360, 90}, true},
        {{-0.1, 0}, false},
        {{360.1, 0}, false},
        {{10, -5.1}, false},
        {{10, 90.1}, false},
        {{std::nan(""), 0}, false},
        {{10, std::numeric_limits<double>::infinity()}, false},
    };
    for (const auto& c : cases) {
        const std::string fault = planner::horizon_point_fault(c.point);
        EXPECT_EQ(fault.empty(), c.good) << c.point.az_deg << " " << c.point.alt_deg;
        if (c.good) {
            EXPECT_NO_THROW(HorizonProfile({{5, 1}, c.point}));
        } else {
            try {
                HorizonProfile({{5, 1}, c.point});
                ADD_FAILURE() << "accepted " << c.point.az_deg << " " << c.point.alt_deg;
            } catch (const std::invalid_argument& e) {
                EXPECT_EQ(std::string(e.what()), "Punto 2: " + fault + ".");
            }
        }
    }
}

TEST(HorizonProfileFile, ReadsTheUsualFormsWithComments) {
    // A byte-order mark, CR LF endings, '#' and ';' comments, blank lines, tabs, a comma with
    // or without blanks, signs and an exponent.
    const std::string text = "\xEF\xBB\xBF# Horizonte del patio\r\n"
                             "; azimut altura\r\n"
                             "\r\n"
                             "0 1.5\r\n"
                             "  45\t\t12.25  # el pino\r\n"
                             "90,20\r\n"
                             "135 , 7 ; tejado\r\n"
                             "180\t-2.5\n"
                             "   \t\n"
                             "270 +3e0\n"
                             "359.5 1";
    const HorizonProfile p = planner::parse_horizon_profile(text);
    const std::vector<HorizonPoint> expected{{0, 1.5},    {45, 12.25}, {90, 20},  {135, 7},
                                             {180, -2.5}, {270, 3},    {359.5, 1}};
    EXPECT_EQ(p.points(), expected);
}

TEST(HorizonProfileFile, ReadsTheSameUnderADecimalCommaLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, "es_ES.UTF-8")) {
        GTEST_SKIP() << "the es_ES.UTF-8 locale is not installed";
    }
    const HorizonProfile p = planner::parse_horizon_profile("10.5 2.25\n200 7.75\n");
    const std::string text = planner::horizon_profile_text(p);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(p.points(), (std::vector<HorizonPoint>{{10.5, 2.25}, {200, 7.75}}));
    EXPECT_EQ(text, "10.5 2.25\n200 7.75\n");
    EXPECT_EQ(planner::parse_horizon_profile(text).points(), p.points());
}

TEST(HorizonProfileFile, RefusesBadLinesNamingEachByItsNumber) {
    const std::string text = "# cabecera\n"      // 1
                             "0 5\n"             // 2
                             "45\n"              // 3: one number
                             "90 10 3\n"         // 4: three numbers
                             "135 diez\n"        // 5: a word
                             "180 12,5 # coma\n" // 6: a decimal comma reads as three fields
                             "200 95\n"          // 7: altitude out of range
                             "400 3\n"           // 8: azimuth out of range
                             ",10 4\n"           // 9: a comma before the first number
                             "10,,4\n"           // 10: two commas
                             "300 2\n";          // 11
    try {
        planner::parse_horizon_profile(text);
        FAIL() << "a file with bad lines was read";
    } catch (const planner::HorizonFileError& e) {
        std::vector<int> lines;
        for (const auto& f : e.faults()) {
            lines.push_back(f.line);
        }
        EXPECT_EQ(lines, (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10}));
        const std::string what = e.what();
        EXPECT_NE(what.find("Línea 3: se esperan dos números, azimut y altura, y se leyó «45»"),
                  std::string::npos)
            << what;
        EXPECT_NE(what.find("Línea 5: «diez» no es un número"), std::string::npos) << what;
        EXPECT_NE(what.find("Línea 7: la altura 95 está fuera de -5…90"), std::string::npos)
            << what;
        EXPECT_NE(what.find("Línea 8: el azimut 400 está fuera de 0…360"), std::string::npos)
            << what;
    }
}

TEST(HorizonProfileFile, RefusesAFileWithoutPoints) {
    for (const std::string text : {"", "\n\n", "# sólo comentarios\n; y más\n"}) {
        try {
            planner::parse_horizon_profile(text);
            ADD_FAILURE() << "read a file without points: \"" << text << "\"";
        } catch (const planner::HorizonFileError& e) {
            EXPECT_TRUE(e.faults().empty());
            EXPECT_EQ(std::string(e.what()), "El archivo no contiene ningún punto del horizonte.");
        }
    }
}

} // namespace
