// The generated belt particles: pinned rows of the generator and every row within its group.
#include "simulation/belt.hpp"

#include <gtest/gtest.h>

// The generator's own recorded rows, with no outside reference: pinned bit for bit so that a
// change of its random sequence or of the order of its arithmetic shows at once (the belt every
// database gets must stay the same).
TEST(BeltGenerator, ReproducesTheReferenceRows) {
    const auto rows = sim::generate_belt_seeds();
    ASSERT_EQ(rows.size(), 3300U);
    struct Case {
        std::size_t index;
        const char* type;
        double a, e, n, theta0;
    } cases[] = {
        {0, "main", 2.5999438470544094, 0.0015253754185602542, 0.004103320964105728,
         5.184925414332074},
        {1, "main", 2.4583678262395114, 0.05526175342327135, 0.0044628382459400845,
         1.216810142888588},
        {600, "main", 1.8885507899527547, 0.1646460661639348, 0.00662809062572797,
         5.565621947054135},
        {2700, "kuiper", 43.718166589270844, 0.07189436884172265, 5.9509805459899586e-05,
         2.4568450971133577},
        {3299, "kuiper", 48.96631858311203, 0.11719120522332435, 5.020364624768578e-05,
         1.0815572478061297},
    };
    for (const auto& c : cases) {
        const auto& r = rows[c.index];
        EXPECT_EQ(r.type, c.type) << c.index;
        EXPECT_EQ(r.a, c.a) << c.index;
        EXPECT_EQ(r.e, c.e) << c.index;
        EXPECT_EQ(r.n, c.n) << c.index;
        EXPECT_EQ(r.theta0, c.theta0) << c.index;
    }
    // Every row within its group's bounds.
    const double groups[][3] = {{2.1, 3.3, 0.15}, {1.78, 2.0, 0.2}, {2.1, 2.3, 0.2},
                                {2.5, 2.7, 0.2},  {2.8, 2.9, 0.2},  {3.0, 3.05, 0.2},
                                {3.1, 3.25, 0.2}, {3.4, 3.6, 0.2},  {30.0, 50.0, 0.25}};
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const std::size_t g = k < 600 ? 0 : k < 2700 ? 1 + (k - 600) / 300 : 8;
        EXPECT_GE(rows[k].a, groups[g][0]);
        EXPECT_LE(rows[k].a, groups[g][1]);
        EXPECT_GE(rows[k].e, 0.0);
        EXPECT_LE(rows[k].e, groups[g][2]);
        EXPECT_GE(rows[k].theta0, 0.0);
        EXPECT_LE(rows[k].theta0, 6.283185307179586);
    }
}
