// Reading a long places file in steps: the reader reports how far it got while it parses and
// while it checks, and stops when told, so a window can show progress from the start and cancel.
#include "io/location_import.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::vector<std::string> COLUMNS = {"id", "name", "country", "lat", "lon", "tz"};

std::string places_csv(int rows) {
    std::string text = "id,name,country,lat,lon,tz\r\n";
    for (int k = 0; k < rows; ++k) {
        text += std::to_string(k) + ",\"Lugar, " + std::to_string(k) + "\",ES,40.5,-3.5,1\r\n";
    }
    return text;
}

} // namespace

TEST(LocationImportSteps, AsksThroughParsingAndCheckingAndReadsTheSameRows) {
    const std::string text = places_csv(5000);
    std::vector<double> shares;
    const auto stepped = io::read_locations_csv(text, COLUMNS, [&](double share) {
        shares.push_back(share);
        return true;
    });
    ASSERT_TRUE(stepped.has_value());
    EXPECT_EQ(*stepped, io::read_locations_csv(text, COLUMNS));
    ASSERT_EQ(stepped->size(), 5000U);
    ASSERT_FALSE(shares.empty());
    // Both halves ask, early in the file and in order, never reaching the whole.
    EXPECT_LT(shares.front(), 0.25);
    bool parsing = false;
    bool checking = false;
    for (std::size_t k = 0; k < shares.size(); ++k) {
        EXPECT_GE(shares[k], 0.0);
        EXPECT_LT(shares[k], 1.0);
        if (k > 0) {
            EXPECT_GT(shares[k], shares[k - 1]);
        }
        (shares[k] < 0.5 ? parsing : checking) = true;
    }
    EXPECT_TRUE(parsing);
    EXPECT_TRUE(checking);
}

TEST(LocationImportSteps, StopsInEitherHalfAndStillNamesABadLine) {
    const std::string text = places_csv(5000);
    for (const double stop_from : {0.0, 0.5}) {
        SCOPED_TRACE(stop_from);
        double stopped_at = -1.0;
        const auto rows = io::read_locations_csv(text, COLUMNS, [&](double share) {
            if (share >= stop_from) {
                stopped_at = share;
                return false;
            }
            return true;
        });
        EXPECT_FALSE(rows.has_value());
        EXPECT_GE(stopped_at, stop_from);
        EXPECT_LT(stopped_at, stop_from + 0.25) << "stopped at the first ask after the mark";
    }
    std::string bad = places_csv(3000) + "3000,Nadie,ES,200,0,1\r\n";
    try {
        io::read_locations_csv(bad, COLUMNS, [](double) { return true; });
        ADD_FAILURE() << "a latitude of 200 was taken";
    } catch (const io::LocationImportError& e) {
        EXPECT_EQ(std::string(e.what()), "Línea 3002: latitud «200» fuera de rango");
    }
}
