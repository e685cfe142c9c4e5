#include "io/number_text.hpp"

#include <gtest/gtest.h>

#include <optional>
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
