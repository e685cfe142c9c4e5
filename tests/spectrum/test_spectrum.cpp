// Extraction of a spectrum from small synthetic images, the band and strip rules at the image's
// edges, grey conversion, field parsing and the two-point calibration.

#include "spectrum/spectrum.hpp"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using spectrum::BandRows;

namespace {

/// A grey image from rows of values.
cv::Mat grey_image(const std::vector<std::vector<std::uint8_t>>& rows) {
    // Sizes the image from the first row, so rows must be non-empty and every row at least as wide
    // as the first; each value becomes one 8-bit single-channel pixel.
    cv::Mat m(static_cast<int>(rows.size()), static_cast<int>(rows.front().size()), CV_8UC1);
    for (int r = 0; r < m.rows; ++r) {
        for (int x = 0; x < m.cols; ++x) {
            m.at<std::uint8_t>(r, x) = rows[r][x];
        }
    }
    return m;
}

} // namespace

// The expectations pin the rules: the band runs from R − ⌊B/2⌋ up to, but not including, R + ⌊B/2⌋
// + 1. So B below 3 acts as 3 and an even B widens to the next odd count. R outside 1..h−1 is
// replaced by h/2 rounded down, G below 1 acts as 1, and each strip is G rows beside the band. All
// bounds are clipped to 0..h. Worked case: h 100, R 50, B 3, G 3 gives band 49..52 and strips from
// 46 to 55.
TEST(SpectrumRows, BandAndStripsFollowCentreBandAndBackground) {
    // 2^40 rows dwarfs any height, so this case checks that band and strips clip to the whole
    // image, 0 to 100.
    constexpr std::int64_t HUGE_PX = std::int64_t{1} << 40;
    struct Case {
        const char* what;
        int h;
        std::int64_t R, B, G;
        BandRows expected; // r0, r1, t0, b1
    };
    const Case cases[] = {
        {"worked example", 100, 50, 3, 3, {49, 52, 46, 55}},
        {"one row high", 1, 0, 3, 3, {0, 1, 0, 1}},
        {"R = 0 centres", 100, 0, 3, 3, {49, 52, 46, 55}},
        {"R negative centres", 100, -5, 3, 3, {49, 52, 46, 55}},
        {"R = h centres", 100, 100, 3, 3, {49, 52, 46, 55}},
        {"R beyond h centres", 100, 250, 3, 3, {49, 52, 46, 55}},
        {"odd height centres low", 7, 0, 3, 1, {2, 5, 1, 6}},
        {"R = 1 touches the top", 100, 1, 3, 3, {0, 3, 0, 6}},
        {"R = h - 1 touches the bottom", 100, 99, 3, 3, {98, 100, 95, 100}},
        {"B = 0", 100, 50, 0, 3, {49, 52, 46, 55}},
        {"B = 1", 100, 50, 1, 3, {49, 52, 46, 55}},
        {"B = 2", 100, 50, 2, 3, {49, 52, 46, 55}},
        {"B negative", 100, 50, -7, 3, {49, 52, 46, 55}},
        {"B = 4", 100, 50, 4, 3, {48, 53, 45, 56}},
        {"B = 5", 100, 50, 5, 3, {48, 53, 45, 56}},
        {"B = 6", 100, 50, 6, 3, {47, 54, 44, 57}},
        {"G = 0", 100, 50, 3, 0, {49, 52, 48, 53}},
        {"G negative", 100, 50, 3, -4, {49, 52, 48, 53}},
        {"G clipped at both edges", 10, 5, 3, 20, {4, 7, 0, 10}},
        {"huge band and strips", 100, 50, HUGE_PX, HUGE_PX, {0, 100, 0, 100}},
        {"most negative band",
         100,
         50,
         std::numeric_limits<std::int64_t>::min(),
         3,
         {49, 52, 46, 55}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BandRows got = spectrum::band_rows(c.h, c.R, c.B, c.G);
        EXPECT_EQ(got.r0, c.expected.r0);
        EXPECT_EQ(got.r1, c.expected.r1);
        EXPECT_EQ(got.t0, c.expected.t0);
        EXPECT_EQ(got.b1, c.expected.b1);
    }
    // An image with no rows has no centre to fall back on, so a zero height throws instead of
    // giving an empty band.
    EXPECT_THROW(spectrum::band_rows(0, 0, 3, 3), std::invalid_argument);
}

// Per column, the net is the band's mean less half the sum of the two strip means, floored at 0. A
// strip cut off by an edge adds nothing, and a one-row image has no strips at all, so its net is
// the row itself.
TEST(SpectrumExtraction, NetIsBandMeanLessHalfSumOfStripMeans) {
    // Rows outside band and strips hold 255, so any row taken by mistake shows.
    struct Case {
        const char* what;
        std::vector<std::vector<std::uint8_t>> rows;
        std::int64_t R, B, G;
        std::vector<double> expected;
    };
    // Top edge: R 1 gives band rows 0..2 and only the lower strip 3..5, so column 0 is 90 − 20 / 2
    // = 80 and column 1 is 1 − 2 / 2 = 0. Bottom edge: the band is cut to rows 4..5 of six, so
    // column 0 is 100 − 40 / 2 = 80.
    const Case cases[] = {
        {"band rows 4-6, strips 2-3 and 7-8",
         {{255, 255, 255, 255},
          {255, 255, 255, 255},
          {10, 20, 0, 0},
          {20, 20, 0, 0},
          {100, 5, 0, 1},
          {110, 5, 0, 2},
          {120, 5, 0, 2},
          {30, 20, 0, 0},
          {50, 20, 0, 0},
          {255, 255, 255, 255}},
         5,
         3,
         2,
         // 110 - (15 + 40) / 2; 5 - 20 is raised to 0; 5 / 3 stays unrounded.
         {82.5, 0.0, 0.0, 5.0 / 3.0}},
        {"band on the top edge: half the lower strip's mean",
         {{90, 0},
          {90, 3},
          {90, 0},
          {20, 2},
          {20, 2},
          {20, 2},
          {255, 255},
          {255, 255},
          {255, 255},
          {255, 255}},
         1,
         3,
         3,
         {80.0, 0.0}},
        {"band on the bottom edge: half the upper strip's mean",
         {{255, 255}, {255, 255}, {40, 40}, {40, 40}, {100, 10}, {100, 30}},
         5,
         3,
         2,
         {80.0, 0.0}},
        {"one row high: the row itself", {{0, 7, 255, 128}}, 0, 3, 3, {0.0, 7.0, 255.0, 128.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows come from band_rows with the image's real height, so both functions are
        // exercised together.
        const cv::Mat grey = grey_image(c.rows);
        const spectrum::Spectrum s =
            spectrum::extract(grey, spectrum::band_rows(grey.rows, c.R, c.B, c.G));
        ASSERT_EQ(s.xs.size(), c.expected.size());
        ASSERT_EQ(s.ys.size(), c.expected.size());
        for (std::size_t x = 0; x < c.expected.size(); ++x) {
            // xs are plain column indices 0..width−1; no calibration is applied at this stage.
            EXPECT_EQ(s.xs[x], static_cast<int>(x));
            EXPECT_DOUBLE_EQ(s.ys[x], c.expected[x]) << "column " << x;
        }
    }
}

// The image is one row high, so extract_colour has no strips and its net equals the grey level;
// one table of levels checks both paths. Worked: blue 10, green 20, red 30 gives 0.299·30 +
// 0.587·20 + 0.114·10 = 21.85, which rounds to 22.
TEST(SpectrumExtraction, GreyUsesBt601WeightsOnTheRightChannels) {
    // One pixel per column, blue-green-red as OpenCV decodes; OpenCV's fixed-point weights round
    // 0.299 R + 0.587 G + 0.114 B to the nearest level.
    const cv::Vec3b pixels[] = {
        {0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}, {10, 20, 30}};
    const int expected[] = {76, 150, 29, 255, 22};
    cv::Mat bgr(1, 5, CV_8UC3);
    for (int x = 0; x < 5; ++x) {
        bgr.at<cv::Vec3b>(0, x) = pixels[x];
    }
    const cv::Mat grey = spectrum::to_grey(bgr);
    ASSERT_EQ(grey.type(), CV_8UC1);
    const spectrum::Spectrum s = spectrum::extract_colour(bgr, 0, 3, 3);
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(grey.at<std::uint8_t>(0, x), expected[x]) << "column " << x;
        // ys are doubles, but with a one-row band each must equal the integer level exactly.
        EXPECT_EQ(s.ys[x], expected[x]) << "column " << x;
    }
}

// extract_colour must match converting the whole image to grey and then extracting, for centred,
// top-edge, wide and G-zero arguments. {0, 100, 100} centres on row 20 of 41 and clips band and
// strips to the whole image.
TEST(SpectrumExtraction, ColourPathEqualsWholeImageConversion) {
    cv::Mat bgr(41, 57, CV_8UC3);
    // A fixed seed keeps the random pixels identical on every run, so a failure repeats.
    cv::RNG rng(20250307);
    rng.fill(bgr, cv::RNG::UNIFORM, 0, 256);
    struct Args {
        std::int64_t R, B, G;
    };
    const Args args[] = {{20, 3, 3}, {1, 3, 3}, {40, 7, 5}, {0, 100, 100}, {13, 4, 0}};
    const cv::Mat grey = spectrum::to_grey(bgr);
    for (const Args& a : args) {
        SCOPED_TRACE(testing::Message() << "R=" << a.R << " B=" << a.B << " G=" << a.G);
        const auto whole = spectrum::extract(grey, spectrum::band_rows(grey.rows, a.R, a.B, a.G));
        const auto rows_only = spectrum::extract_colour(bgr, a.R, a.B, a.G);
        EXPECT_EQ(rows_only.xs, whole.xs);
        EXPECT_EQ(rows_only.ys, whole.ys);
    }
    // Each path refuses the other's input: extract throws on a three-channel image and
    // extract_colour on a single-channel one.
    EXPECT_THROW(spectrum::extract(bgr, spectrum::band_rows(bgr.rows, 20, 3, 3)),
                 std::invalid_argument);
    EXPECT_THROW(spectrum::extract_colour(grey, 20, 3, 3), std::invalid_argument);
}

// A blank or all-space field yields the supplied default, 5 here. Surrounding whitespace and one
// leading sign are accepted. Fractions, trailing text, doubled signs, inner spaces and values
// beyond the 64-bit range throw.
TEST(SpectrumFields, WholeNumbersAsTyped) {
    struct Case {
        const char* text;
        std::int64_t expected; // when valid
        bool valid;
    };
    const Case cases[] = {
        {"12", 12, true},
        {"  12\t", 12, true},
        {"+7", 7, true},
        {"-3", -3, true},
        {"", 5, true},
        {"   ", 5, true},
        {"1.5", 0, false},
        {"abc", 0, false},
        {"12abc", 0, false},
        {"+-3", 0, false},
        {"--3", 0, false},
        {"1 2", 0, false},
        {"99999999999999999999", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.valid) {
            EXPECT_EQ(spectrum::parse_whole(c.text, 5), c.expected);
        } else {
            EXPECT_THROW(spectrum::parse_whole(c.text, 5), std::invalid_argument);
        }
    }
}

// Unlike parse_whole there is no default, so an empty field throws. A lone comma is read as the
// decimal point, but a mix of dot and comma is refused. Infinities, NaN and overflow to infinity
// are rejected.
TEST(SpectrumFields, DecimalNumbersAsTyped) {
    struct Case {
        const char* text;
        double expected;
        bool valid;
    };
    const Case cases[] = {
        {" 656.28 ", 656.28, true},
        {"-1e2", -100.0, true},
        {"+.5", 0.5, true},
        {"7", 7.0, true},
        {"", 0, false},
        {"1,5", 1.5, true}, // a decimal comma, as typed in Spanish locales
        {"1.234,5", 0, false},
        {"inf", 0, false},
        {"nan", 0, false},
        {"1e999", 0, false},
        {"x", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.valid) {
            // Exact comparison: each valid text must parse to the very double written beside it.
            EXPECT_EQ(spectrum::parse_decimal(c.text), c.expected);
        } else {
            EXPECT_THROW(spectrum::parse_decimal(c.text), std::invalid_argument);
        }
    }
}

// The fit is λ = a·x + b through (x1, l1) and (x2, l2); the first case gives a = (500 − 400) / 200
// = 0.5 and b = 400. Only the all-zero line reports uncalibrated; a flat line at 5 still counts as
// calibrated.
TEST(SpectrumCalibration, LineThroughTwoPoints) {
    struct Case {
        double x1, l1, x2, l2;
        double a, b;
        bool calibrated;
    };
    const Case cases[] = {
        {0, 400, 200, 500, 0.5, 400.0, true},
        {100, 656.28, 300, 486.13, (486.13 - 656.28) / 200.0, 656.28 - (486.13 - 656.28) / 2.0,
         true},
        {10, 0, 20, 0, 0.0, 0.0, false},
        {0, 5, 10, 5, 0.0, 5.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.l1 << " " << c.x2 << "," << c.l2);
        const spectrum::Calibration cal = spectrum::fit_calibration(c.x1, c.l1, c.x2, c.l2);
        EXPECT_DOUBLE_EQ(cal.a, c.a);
        EXPECT_DOUBLE_EQ(cal.b, c.b);
        EXPECT_EQ(cal.calibrated(), c.calibrated);
    }
    // The exact message is checked, so rewording it breaks this test.
    try {
        spectrum::fit_calibration(3, 400, 3, 500);
        ADD_FAILURE() << "equal pixels accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "x1 no puede ser igual a x2");
    }
    // l2 − l1 is 2e308 here, past the largest double, so the slope cannot be finite and the fit
    // must throw.
    EXPECT_THROW(spectrum::fit_calibration(0, -1e308, 1e-300, 1e308), std::invalid_argument);
}
