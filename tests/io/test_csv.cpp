#include "io/csv.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <random>

// Independent reference: the texts are what Python's repr() writes for the same doubles.
TEST(CsvNumbers, ShortestRoundTripWithThePointAndExponentRules) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {2460310.5, "2460310.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {40.4168, "40.4168"},
        {-3.7038, "-3.7038"},
        {1e-05, "1e-05"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {1.5e-05, "1.5e-05"},
        {1e16, "1e+16"},
        {9999999999999998.0, "9999999999999998.0"},
        {1.2345e20, "1.2345e+20"},
        {5.020364624768578e-05, "5.020364624768578e-05"},
        {0.1, "0.1"},
        {123456789.0, "123456789.0"},
        {1e100, "1e+100"},
        {-2.5e-300, "-2.5e-300"},
        {6.283185307179586, "6.283185307179586"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(csv::format_real(c.value), c.text);
    }
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mant(-10.0, 10.0);
    std::uniform_int_distribution<int> ex(-30, 30);
    for (int k = 0; k < 2000; ++k) {
        const double v = mant(rng) * std::pow(10.0, ex(rng));
        // Read back with from_chars: strtod would follow the process locale.
        const std::string text = csv::format_real(v);
        double back = 0.0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        EXPECT_EQ(back, v) << text;
    }
}

TEST(CsvRecords, QuotesOnlyWhereNeeded) {
    EXPECT_EQ(csv::format_record({"id", "name", "lat"}), "id,name,lat\r\n");
    EXPECT_EQ(csv::format_record({"a,b", "di \"hola\"", "x\ny", "", "r\rs"}),
              "\"a,b\",\"di \"\"hola\"\"\",\"x\ny\",,\"r\rs\"\r\n");
    EXPECT_EQ(csv::cell_text(csv::Cell{}), "");
    EXPECT_EQ(csv::cell_text(csv::Cell{42LL}), "42");
    EXPECT_EQ(csv::cell_text(csv::Cell{1.0}), "1.0");
    EXPECT_EQ(csv::cell_text(csv::Cell{std::string("Málaga")}), "Málaga");
}

TEST(CsvParse, ReadsWhatTheWriterWrites) {
    const std::vector<std::vector<std::string>> rows = {
        {"id", "name", "note"}, {"1", "Madrid", "a,b"}, {"2", "", "di \"x\"\r\nmás"}, {""}};
    std::string text;
    for (const auto& r : rows) {
        text += csv::format_record(r);
    }
    EXPECT_EQ(csv::parse(text), rows);
    EXPECT_TRUE(csv::parse("").empty());
    EXPECT_EQ(csv::parse("a,b\nc,d"),
              (std::vector<std::vector<std::string>>{{"a", "b"}, {"c", "d"}}));
    EXPECT_EQ(csv::parse("\xEF\xBB\xBFx\r\n"), (std::vector<std::vector<std::string>>{{"x"}}));
}

TEST(CsvParse, RefusesMalformedInput) {
    for (const char* bad : {"a,\"b\r\n", "a,b\"c\r\n", "\"a\"b,c\r\n", "a\rb\r\n", "caf\xE9\r\n",
                            "\xC0\xAF\r\n", "\xED\xA0\x80\r\n"}) {
        EXPECT_THROW(csv::parse(bad), csv::CsvError) << bad;
    }
}

TEST(CsvDialect, EncodingAndSeparatorOfForeignFiles) {
    struct Case {
        std::string bytes;
        std::string utf8;
        char separator;
    } cases[] = {
        {"id,name\r\n", "id,name\r\n", ','},
        {"\xEF\xBB\xBFid;nombre\r\n", "id;nombre\r\n", ';'},
        {"M\xC3\xA1laga;x", "M\xC3\xA1laga;x", ';'},
        // Not UTF-8: Windows-1252, with its own signs in 0x80-0x9F.
        {"M\xE1laga;\x80\x93\x9C", "M\xC3\xA1laga;\xE2\x82\xAC\xE2\x80\x9C\xC5\x93", ';'},
        {"\xEF\xBB\xBF\xFF", "\xC3\xAF\xC2\xBB\xC2\xBF\xC3\xBF", ','},
        // The header decides, counting only separators outside quotes.
        {"\"a;b;c\",d\r\n1;2;3;4\r\n", "\"a;b;c\",d\r\n1;2;3;4\r\n", ','},
        {"a;b,c;d\r\n", "a;b,c;d\r\n", ';'},
        {"a,b;c\r\n", "a,b;c\r\n", ','},
        {"", "", ','},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(csv::to_utf8(c.bytes), c.utf8) << c.bytes;
        EXPECT_EQ(csv::detect_separator(c.bytes), c.separator) << c.bytes;
    }
    EXPECT_EQ(csv::parse("a;\"b;c\";d\r\n", ';'),
              (std::vector<std::vector<std::string>>{{"a", "b;c", "d"}}));
    const auto records = csv::parse_records("h\r\n\"x\ny\"\r\nz\r\n");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].line, 2u);
    EXPECT_EQ(records[2].line, 4u);
}
