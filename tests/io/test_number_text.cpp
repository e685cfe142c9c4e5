#include "io/number_text.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace {

struct Case {
    std::string_view text;
    std::optional<double> value;
};

// The parsed values are what the C++ reader gives for the same digits written with a point.
const Case CASES[] = {
    {"0.006772", 0.006772},
    {"0,006772", 0.006772},
    {" 434,05 ", 434.05},
    {"-3,7038", -3.7038},
    {"+12", 12.0},
    {"2461043.88543089", 2461043.88543089},
    {"1,5e-3", 1.5e-3},
    {"1E+16", 1e16},
    {",5", 0.5},
    {"7.", 7.0},
    {"", std::nullopt},
    {"   ", std::nullopt},
    {"cuarenta", std::nullopt},
    {"1.234,5", std::nullopt},
    {"1,2,3", std::nullopt},
    {"12 5", std::nullopt},
    {"inf", std::nullopt},
    {"nan", std::nullopt},
    {"0x1F", std::nullopt},
    {"1e400", std::nullopt},
    {"+-1", std::nullopt},
    {"--1", std::nullopt},
    {"1e", std::nullopt},
    {"-", std::nullopt},
};

TEST(ParseDecimal, PointOrCommaAndNothingElse) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(std::string(c.text));
        const auto got = io::parse_decimal(c.text);
        ASSERT_EQ(got.has_value(), c.value.has_value());
        if (c.value) {
            EXPECT_EQ(*got, *c.value);
        }
    }
}

} // namespace

// What the program writes reads '.' whatever the process locale (the suite runs under
// es_ES.UTF-8, where printf writes a comma): each form as std::to_chars defines it.
TEST(NumberText, EveryFormWritesAPointAndRoundTrips) {
    struct Written {
        std::string text;
        std::string_view want;
    } cases[] = {
        // Shortest round-trip, fixed or scientific whichever is shorter.
        {io::number_text(0.1), "0.1"},
        {io::number_text(2451545.5), "2451545.5"},
        {io::number_text(-0.1771618150749978), "-0.1771618150749978"},
        {io::number_text(1e16), "1e+16"},
        {io::number_text(-0.0), "-0"},
        {io::number_text(std::numeric_limits<double>::infinity()), "inf"},
        {io::number_text(-std::numeric_limits<double>::infinity()), "-inf"},
        {io::number_text(std::numeric_limits<double>::quiet_NaN()), "nan"},
        {io::number_text(-std::numeric_limits<double>::quiet_NaN()), "nan"},
        // Shortest in one form.
        {io::number_text(1.5e-7, std::chars_format::scientific), "1.5e-07"},
        {io::number_text(2451545.0, std::chars_format::scientific), "2.451545e+06"},
        // A fixed count of digits, rounded to nearest with ties to even as printf does.
        {io::number_text(2461391.1932523, std::chars_format::fixed, 6), "2461391.193252"},
        {io::number_text(0.125, std::chars_format::fixed, 2), "0.12"},
        {io::number_text(-0.4, std::chars_format::fixed, 0), "-0"},
        {io::number_text(1.98847e30, std::chars_format::scientific, 2), "1.99e+30"},
        {io::number_text(1e300, std::chars_format::fixed, 1).substr(0, 4), "1000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, c.want);
    }
    for (double v : {0.1, 1.0 / 3.0, 6.283185307179586, 5.020364624768578e-05, 1e-300, 1.7e308}) {
        const std::string text = io::number_text(v);
        EXPECT_EQ(io::parse_decimal(text), v) << text;
    }
}
