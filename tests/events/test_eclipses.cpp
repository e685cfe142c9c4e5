// Eclipses of the Sun and the Moon against the published canon: which eclipses, their kind, the
// instant of greatest eclipse, the magnitude and where the greatest eclipse is seen.
#include "astro/time.hpp"
#include "events/annual_events.hpp"
#include "events/eclipses.hpp"
#include "events/oppositions.hpp"
#include "store/model_store.hpp"
#include "support/jd.hpp"
#include "support/temp_root.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using testing_support::jd_of;
using testing_support::SeededDb;

// One published eclipse: the instant of greatest eclipse, its kind and magnitude. Source: F.
// Espenak, NASA GSFC, Catalog of Solar Eclipses 1901-2000 and 2001-2100 (Five Millennium Canon
// of Solar Eclipses, greatest eclipse in dynamical time TD with the Delta T used, type,
// magnitude) and Catalog of Lunar Eclipses 1901-2000 and 2001-2100 (greatest eclipse in UT to
// the minute, type, umbral magnitude, or penumbral for a penumbral eclipse).
struct Published {
    int y, m, d, hh, mm, ss;
    int delta_t_s; // TD - UT of the published time; 0 for a time given in UT
    char kind;     // T total, A annular, H hybrid, P partial, N penumbral
    double magnitude;

    double ut_jd() const { return jd_of(y, m, d, hh, mm, ss) - delta_t_s / 86400.0; }
};

// clang-format off
constexpr Published SOLAR[] = {
    {2000, 2, 5, 12, 50, 27, 64, 'P', 0.5795},  {2000, 7, 1, 19, 33, 34, 64, 'P', 0.4768},
    {2000, 7, 31, 2, 14, 8, 64, 'P', 0.6034},   {2000, 12, 25, 17, 35, 57, 64, 'P', 0.7228},
    {2001, 6, 21, 12, 4, 46, 64, 'T', 1.0495},  {2001, 12, 14, 20, 53, 1, 64, 'A', 0.9681},
    {2002, 6, 10, 23, 45, 22, 64, 'A', 0.9962}, {2002, 12, 4, 7, 32, 16, 64, 'T', 1.0244},
    {2003, 5, 31, 4, 9, 22, 64, 'A', 0.9384},   {2003, 11, 23, 22, 50, 22, 64, 'T', 1.0379},
    {2004, 4, 19, 13, 35, 5, 65, 'P', 0.7367},  {2004, 10, 14, 3, 0, 23, 65, 'P', 0.9282},
    {2005, 4, 8, 20, 36, 51, 65, 'H', 1.0074},  {2005, 10, 3, 10, 32, 47, 65, 'A', 0.9576},
    {2006, 3, 29, 10, 12, 23, 65, 'T', 1.0515}, {2006, 9, 22, 11, 41, 16, 65, 'A', 0.9352},
    {2007, 3, 19, 2, 32, 57, 65, 'P', 0.8756},  {2007, 9, 11, 12, 32, 24, 66, 'P', 0.7507},
    {2008, 2, 7, 3, 56, 10, 66, 'A', 0.9650},   {2008, 8, 1, 10, 22, 12, 66, 'T', 1.0394},
    {2009, 1, 26, 7, 59, 45, 66, 'A', 0.9282},  {2009, 7, 22, 2, 36, 25, 66, 'T', 1.0799},
    {2010, 1, 15, 7, 7, 39, 67, 'A', 0.9190},   {2010, 7, 11, 19, 34, 38, 67, 'T', 1.0580},
    {2011, 1, 4, 8, 51, 42, 67, 'P', 0.8576},   {2011, 6, 1, 21, 17, 18, 67, 'P', 0.6010},
    {2011, 7, 1, 8, 39, 30, 67, 'P', 0.0971},   {2011, 11, 25, 6, 21, 24, 68, 'P', 0.9047},
    {2012, 5, 20, 23, 53, 54, 68, 'A', 0.9439}, {2012, 11, 13, 22, 12, 55, 68, 'T', 1.0500},
    {2013, 5, 10, 0, 26, 20, 68, 'A', 0.9544},  {2013, 11, 3, 12, 47, 36, 68, 'H', 1.0159},
    {2014, 4, 29, 6, 4, 33, 69, 'A', 0.9868},   {2014, 10, 23, 21, 45, 39, 69, 'P', 0.8114},
    {2015, 3, 20, 9, 46, 47, 69, 'T', 1.0445},  {2015, 9, 13, 6, 55, 19, 69, 'P', 0.7875},
    {2016, 3, 9, 1, 58, 19, 70, 'T', 1.0450},   {2016, 9, 1, 9, 8, 2, 70, 'A', 0.9736},
    {2017, 2, 26, 14, 54, 33, 70, 'A', 0.9922}, {2017, 8, 21, 18, 26, 40, 70, 'T', 1.0306},
    {2018, 2, 15, 20, 52, 33, 71, 'P', 0.5991}, {2018, 7, 13, 3, 2, 16, 71, 'P', 0.3365},
    {2018, 8, 11, 9, 47, 28, 71, 'P', 0.7368},  {2019, 1, 6, 1, 42, 38, 71, 'P', 0.7145},
    {2019, 7, 2, 19, 24, 8, 71, 'T', 1.0459},   {2019, 12, 26, 5, 18, 53, 72, 'A', 0.9701},
    {2020, 6, 21, 6, 41, 15, 72, 'A', 0.9940},  {2020, 12, 14, 16, 14, 39, 72, 'T', 1.0254},
    {2021, 6, 10, 10, 43, 7, 72, 'A', 0.9435},  {2021, 12, 4, 7, 34, 38, 73, 'T', 1.0367},
    {2022, 4, 30, 20, 42, 36, 73, 'P', 0.6396}, {2022, 10, 25, 11, 1, 20, 73, 'P', 0.8619},
    {2023, 4, 20, 4, 17, 56, 73, 'H', 1.0132},  {2023, 10, 14, 18, 0, 41, 74, 'A', 0.9520},
    {2024, 4, 8, 18, 18, 29, 74, 'T', 1.0566},  {2024, 10, 2, 18, 46, 13, 74, 'A', 0.9326},
    {2025, 3, 29, 10, 48, 36, 75, 'P', 0.9376}, {2025, 9, 21, 19, 43, 4, 75, 'P', 0.8550},
    {2026, 2, 17, 12, 13, 6, 75, 'A', 0.9630},  {2026, 8, 12, 17, 47, 6, 75, 'T', 1.0386},
    {2027, 2, 6, 16, 0, 48, 76, 'A', 0.9281},   {2027, 8, 2, 10, 7, 50, 76, 'T', 1.0790},
    {2028, 1, 26, 15, 8, 59, 76, 'A', 0.9208},  {2028, 7, 22, 2, 56, 40, 77, 'T', 1.0560},
    {2029, 1, 14, 17, 13, 48, 77, 'P', 0.8714}, {2029, 6, 12, 4, 6, 13, 77, 'P', 0.4576},
    {2029, 7, 11, 15, 37, 19, 77, 'P', 0.2303}, {2029, 12, 5, 15, 3, 58, 77, 'P', 0.8911},
    {2030, 6, 1, 6, 29, 13, 78, 'A', 0.9443},   {2030, 11, 25, 6, 51, 37, 78, 'T', 1.0468},
    {2031, 5, 21, 7, 16, 4, 78, 'A', 0.9589},   {2031, 11, 14, 21, 7, 31, 79, 'H', 1.0106},
    {2032, 5, 9, 13, 26, 42, 79, 'A', 0.9957},  {2032, 11, 3, 5, 34, 13, 79, 'P', 0.8554},
    {2033, 3, 30, 18, 2, 36, 80, 'T', 1.0462},  {2033, 9, 23, 13, 54, 31, 80, 'P', 0.6890},
    {2034, 3, 20, 10, 18, 45, 80, 'T', 1.0458}, {2034, 9, 12, 16, 19, 28, 81, 'A', 0.9736},
    {2035, 3, 9, 23, 5, 54, 81, 'A', 0.9919},   {2035, 9, 2, 1, 56, 46, 81, 'T', 1.0320},
    {2036, 2, 27, 4, 46, 49, 82, 'P', 0.6286},  {2036, 7, 23, 10, 32, 6, 82, 'P', 0.1991},
    {2036, 8, 21, 17, 25, 45, 82, 'P', 0.8622}, {2037, 1, 16, 9, 48, 55, 82, 'P', 0.7049},
    {2037, 7, 13, 2, 40, 36, 83, 'T', 1.0413},  {2038, 1, 5, 13, 47, 11, 83, 'A', 0.9728},
    {2038, 7, 2, 13, 32, 55, 84, 'A', 0.9911},  {2038, 12, 26, 1, 0, 10, 84, 'T', 1.0268},
    {2039, 6, 21, 17, 12, 54, 84, 'A', 0.9454}, {2039, 12, 15, 16, 23, 46, 85, 'T', 1.0356},
    {2040, 5, 11, 3, 43, 2, 85, 'P', 0.5306},   {2040, 11, 4, 19, 9, 2, 85, 'P', 0.8074},
};

constexpr Published LUNAR[] = {
    {2000, 1, 21, 4, 44, 0, 0, 'T', 1.330},  {2000, 7, 16, 13, 56, 0, 0, 'T', 1.773},
    {2001, 1, 9, 20, 21, 0, 0, 'T', 1.194},  {2001, 7, 5, 14, 55, 0, 0, 'P', 0.499},
    {2001, 12, 30, 10, 29, 0, 0, 'N', 0.919}, {2002, 5, 26, 12, 3, 0, 0, 'N', 0.714},
    {2002, 6, 24, 21, 27, 0, 0, 'N', 0.235}, {2002, 11, 20, 1, 47, 0, 0, 'N', 0.886},
    {2003, 5, 16, 3, 40, 0, 0, 'T', 1.134},  {2003, 11, 9, 1, 19, 0, 0, 'T', 1.022},
    {2004, 5, 4, 20, 30, 0, 0, 'T', 1.309},  {2004, 10, 28, 3, 4, 0, 0, 'T', 1.313},
    {2005, 4, 24, 9, 55, 0, 0, 'N', 0.890},  {2005, 10, 17, 12, 3, 0, 0, 'P', 0.068},
    {2006, 3, 14, 23, 48, 0, 0, 'N', 1.056}, {2006, 9, 7, 18, 51, 0, 0, 'P', 0.190},
    {2007, 3, 3, 23, 21, 0, 0, 'T', 1.238},  {2007, 8, 28, 10, 37, 0, 0, 'T', 1.481},
    {2008, 2, 21, 3, 26, 0, 0, 'T', 1.111},  {2008, 8, 16, 21, 10, 0, 0, 'P', 0.812},
    {2009, 2, 9, 14, 38, 0, 0, 'N', 0.924},  {2009, 7, 7, 9, 39, 0, 0, 'N', 0.182},
    {2009, 8, 6, 0, 39, 0, 0, 'N', 0.428},   {2009, 12, 31, 19, 23, 0, 0, 'P', 0.082},
    {2010, 6, 26, 11, 38, 0, 0, 'P', 0.542}, {2010, 12, 21, 8, 17, 0, 0, 'T', 1.261},
    {2011, 6, 15, 20, 13, 0, 0, 'T', 1.705}, {2011, 12, 10, 14, 32, 0, 0, 'T', 1.111},
    {2012, 6, 4, 11, 3, 0, 0, 'P', 0.376},   {2012, 11, 28, 14, 33, 0, 0, 'N', 0.942},
    {2013, 4, 25, 20, 7, 0, 0, 'P', 0.021},  {2013, 5, 25, 4, 10, 0, 0, 'N', 0.040},
    {2013, 10, 18, 23, 50, 0, 0, 'N', 0.791}, {2014, 4, 15, 7, 46, 0, 0, 'T', 1.296},
    {2014, 10, 8, 10, 55, 0, 0, 'T', 1.172}, {2015, 4, 4, 12, 0, 0, 0, 'T', 1.005},
    {2015, 9, 28, 2, 47, 0, 0, 'T', 1.282},  {2016, 3, 23, 11, 47, 0, 0, 'N', 0.801},
    {2016, 8, 18, 9, 42, 0, 0, 'N', 0.017},  {2016, 9, 16, 18, 54, 0, 0, 'N', 0.933},
    {2017, 2, 11, 0, 44, 0, 0, 'N', 1.014},  {2017, 8, 7, 18, 20, 0, 0, 'P', 0.251},
    {2018, 1, 31, 13, 30, 0, 0, 'T', 1.321}, {2018, 7, 27, 20, 22, 0, 0, 'T', 1.614},
    {2019, 1, 21, 5, 12, 0, 0, 'T', 1.201},  {2019, 7, 16, 21, 31, 0, 0, 'P', 0.658},
    {2020, 1, 10, 19, 10, 0, 0, 'N', 0.921}, {2020, 6, 5, 19, 25, 0, 0, 'N', 0.594},
    {2020, 7, 5, 4, 30, 0, 0, 'N', 0.380},   {2020, 11, 30, 9, 43, 0, 0, 'N', 0.855},
    {2021, 5, 26, 11, 19, 0, 0, 'T', 1.016}, {2021, 11, 19, 9, 3, 0, 0, 'P', 0.979},
    {2022, 5, 16, 4, 11, 0, 0, 'T', 1.419},  {2022, 11, 8, 10, 59, 0, 0, 'T', 1.363},
    {2023, 5, 5, 17, 23, 0, 0, 'N', 0.989},  {2023, 10, 28, 20, 14, 0, 0, 'P', 0.127},
    {2024, 3, 25, 7, 13, 0, 0, 'N', 0.982},  {2024, 9, 18, 2, 44, 0, 0, 'P', 0.091},
    {2025, 3, 14, 6, 59, 0, 0, 'T', 1.183},  {2025, 9, 7, 18, 12, 0, 0, 'T', 1.368},
    {2026, 3, 3, 11, 33, 0, 0, 'T', 1.156},  {2026, 8, 28, 4, 13, 0, 0, 'P', 0.935},
    {2027, 2, 20, 23, 13, 0, 0, 'N', 0.952}, {2027, 7, 18, 16, 3, 0, 0, 'N', 0.028},
    {2027, 8, 17, 7, 14, 0, 0, 'N', 0.571},  {2028, 1, 12, 4, 13, 0, 0, 'P', 0.072},
    {2028, 7, 6, 18, 19, 0, 0, 'P', 0.394},  {2028, 12, 31, 16, 52, 0, 0, 'T', 1.252},
    {2029, 6, 26, 3, 22, 0, 0, 'T', 1.849},  {2029, 12, 20, 22, 42, 0, 0, 'T', 1.122},
    {2030, 6, 15, 18, 33, 0, 0, 'P', 0.508}, {2030, 12, 9, 22, 27, 0, 0, 'N', 0.968},
    {2031, 5, 7, 3, 51, 0, 0, 'N', 0.907},   {2031, 6, 5, 11, 44, 0, 0, 'N', 0.154},
    {2031, 10, 30, 7, 45, 0, 0, 'N', 0.742}, {2032, 4, 25, 15, 13, 0, 0, 'T', 1.197},
    {2032, 10, 18, 19, 2, 0, 0, 'T', 1.108}, {2033, 4, 14, 19, 12, 0, 0, 'T', 1.099},
    {2033, 10, 8, 10, 55, 0, 0, 'T', 1.355}, {2034, 4, 3, 19, 5, 0, 0, 'N', 0.881},
    {2034, 9, 28, 2, 46, 0, 0, 'P', 0.020},  {2035, 2, 22, 9, 5, 0, 0, 'N', 0.991},
    {2035, 8, 19, 1, 11, 0, 0, 'P', 0.109},  {2036, 2, 11, 22, 11, 0, 0, 'T', 1.305},
    {2036, 8, 7, 2, 51, 0, 0, 'T', 1.459},   {2037, 1, 31, 14, 0, 0, 0, 'T', 1.213},
    {2037, 7, 27, 4, 8, 0, 0, 'P', 0.814},   {2038, 1, 21, 3, 48, 0, 0, 'N', 0.925},
    {2038, 6, 17, 2, 43, 0, 0, 'N', 0.467},  {2038, 7, 16, 11, 34, 0, 0, 'N', 0.525},
    {2038, 12, 11, 17, 43, 0, 0, 'N', 0.831}, {2039, 6, 6, 18, 53, 0, 0, 'P', 0.891},
    {2039, 11, 30, 16, 55, 0, 0, 'P', 0.947}, {2040, 5, 26, 11, 45, 0, 0, 'T', 1.540},
    {2040, 11, 18, 19, 3, 0, 0, 'T', 1.402},
};
// clang-format on

const char* subtype_of(char kind) {
    switch (kind) {
    case 'T':
        return "Total";
    case 'A':
        return "Anular";
    case 'H':
        return "Híbrido";
    case 'P':
        return "Parcial";
    default:
        return "Penumbral";
    }
}

std::string utc(double jd) {
    return astro::format_utc(astro::jd_to_utc(jd));
}

// Every eclipse row of the years from..to, computed from the seeded model.
std::vector<events::EclipseRow> eclipses_of(int from, int to) {
    const sim::SolarSystem model = store::load_model();
    std::vector<events::EclipseRow> out;
    for (int year = from; year <= to; ++year) {
        const auto ev =
            events::compute_year_events(year, 0, 0, model, events::PhaseRows::ExactAndDaily);
        out.insert(out.end(), ev.eclipses.begin(), ev.eclipses.end());
    }
    return out;
}

// The model has no dynamical-time correction (about a minute) and a Sun from fixed elements: a
// quarter of an hour covers both with room to spare.
constexpr double TIME_TOLERANCE_MIN = 15.0;

} // namespace

TEST(Eclipses, TheEclipsesOf2025And2026AreExactlyThePublishedOnes) {
    SeededDb fx;
    struct Case {
        const char* type;
        const char* subtype;
        double max_jd; // published greatest eclipse, UT
    } cases[] = {
        {"Eclipse Lunar", "Total", jd_of(2025, 3, 14, 6, 59)},
        {"Eclipse Solar", "Parcial", jd_of(2025, 3, 29, 10, 47)},
        {"Eclipse Lunar", "Total", jd_of(2025, 9, 7, 18, 12)},
        {"Eclipse Solar", "Parcial", jd_of(2025, 9, 21, 19, 42)},
        {"Eclipse Solar", "Anular", jd_of(2026, 2, 17, 12, 12)},
        {"Eclipse Lunar", "Total", jd_of(2026, 3, 3, 11, 34)},
        {"Eclipse Solar", "Total", jd_of(2026, 8, 12, 17, 46)},
        {"Eclipse Lunar", "Parcial", jd_of(2026, 8, 28, 4, 13)},
    };
    const auto rows = eclipses_of(2025, 2026);
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const auto& r = rows[k];
        const auto& c = cases[k];
        SCOPED_TRACE(utc(c.max_jd));
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(r.subtype, c.subtype);
        EXPECT_LT(std::fabs(r.max_jd - c.max_jd) * 1440.0, TIME_TOLERANCE_MIN);
        EXPECT_EQ(r.jd, r.max_jd);
        EXPECT_EQ(r.max_utc, utc(r.max_jd));
        EXPECT_EQ(r.start_utc, utc(r.start_jd));
        EXPECT_EQ(r.end_utc, utc(r.end_jd));
        // First and last contact some hours either side of the greatest eclipse.
        EXPECT_GT(r.max_jd - r.start_jd, 1.0 / 24) << r.start_utc;
        EXPECT_LT(r.max_jd - r.start_jd, 4.0 / 24) << r.start_utc;
        EXPECT_GT(r.end_jd - r.max_jd, 1.0 / 24) << r.end_utc;
        EXPECT_LT(r.end_jd - r.max_jd, 4.0 / 24) << r.end_utc;
        EXPECT_FALSE(r.description.empty());
    }
}

// Every eclipse of 2000-2040 in the canon is found once, of the same kind, near the same instant
// and of nearly the same magnitude, and nothing else is; the largest differences and any kind
// that differs are printed.
TEST(Eclipses, TheEclipsesOf2000To2040MatchTheCanon) {
    SeededDb fx;
    const auto rows = eclipses_of(2000, 2040);
    struct Worst {
        double minutes = 0.0;
        double magnitude = 0.0;
        std::string minutes_at;
        std::string magnitude_at;
    };
    std::map<std::string, Worst> worst;
    int kinds_differ = 0;
    auto check = [&](const char* type, const Published* list, std::size_t n) {
        Worst& w = worst[type];
        for (std::size_t k = 0; k < n; ++k) {
            const Published& p = list[k];
            const double published = p.ut_jd();
            SCOPED_TRACE(std::string(type) + " " + utc(published));
            int found = 0;
            for (const auto& r : rows) {
                const double minutes = std::fabs(r.max_jd - published) * 1440.0;
                if (r.type != type || minutes > 12 * 60) {
                    continue;
                }
                ++found;
                EXPECT_LT(minutes, TIME_TOLERANCE_MIN);
                if (minutes > w.minutes) {
                    w = {minutes, w.magnitude, utc(published), w.magnitude_at};
                }
                // The canon's magnitudes come from its own shadow model and ephemerides.
                const double dmag = std::fabs(r.magnitude - p.magnitude);
                EXPECT_LT(dmag, 0.03) << r.magnitude;
                if (dmag > w.magnitude) {
                    w.magnitude = dmag;
                    w.magnitude_at = utc(published);
                }
                EXPECT_EQ(r.subtype, subtype_of(p.kind));
                if (r.subtype != subtype_of(p.kind)) {
                    ++kinds_differ;
                    std::printf("kind differs: %s %s: published %s, computed %s (magnitude %.4f "
                                "against %.4f)\n",
                                type, utc(published).c_str(), subtype_of(p.kind), r.subtype.c_str(),
                                r.magnitude, p.magnitude);
                }
            }
            EXPECT_EQ(found, 1);
        }
    };
    check("Eclipse Solar", SOLAR, std::size(SOLAR));
    check("Eclipse Lunar", LUNAR, std::size(LUNAR));
    EXPECT_EQ(rows.size(), std::size(SOLAR) + std::size(LUNAR));
    for (const auto& [type, w] : worst) {
        std::printf("%s 2000-2040: largest time difference %.1f min (%s), largest magnitude "
                    "difference %.4f (%s)\n",
                    type.c_str(), w.minutes, w.minutes_at.c_str(), w.magnitude,
                    w.magnitude_at.c_str());
    }
    std::printf("kinds that differ: %d of %zu\n", kinds_differ,
                std::size(SOLAR) + std::size(LUNAR));
}

// Where to look: the point of greatest eclipse and the Sun's altitude there (solar, from the
// canon above) and the place with the Moon overhead (lunar: the canon's declination of the Moon,
// and its right ascension less the sidereal time at greatest eclipse).
TEST(Eclipses, TheGreatestEclipseIsWhereTheCanonPutsIt) {
    SeededDb fx;
    sim::SolarSystem model = store::load_model();
    struct Case {
        bool solar;
        double syzygy_jd; // near the eclipse
        double lat_deg, lon_deg, sun_altitude_deg;
    } cases[] = {
        {true, jd_of(2017, 8, 21, 18, 30), 37.0, -87.7, 64},
        {true, jd_of(2024, 4, 8, 18, 20), 25.3, -104.1, 70},
        {true, jd_of(2025, 3, 29, 10, 58), 61.1, -77.1, 0},
        {true, jd_of(2026, 2, 17, 12, 1), -64.7, 86.8, 12},
        {true, jd_of(2026, 8, 12, 17, 37), 65.2, -25.2, 26},
        {true, jd_of(2023, 4, 20, 4, 13), -9.6, 125.8, 67},
        // Lunar: 2025 Mar 14 06:59 UT, GST at 0h 11.5 h, Moon at 11.64 h, +2.7 deg.
        {false, jd_of(2025, 3, 14, 6, 55), 2.7, (11.64 - 11.5 - 6.983 * 1.0027379) * 15, 0},
        // 2026 Aug 28 04:13 UT, GST at 0h 22.4 h, Moon at 22.44 h, -9.3 deg.
        {false, jd_of(2026, 8, 28, 4, 18), -9.3, (22.44 - 22.4 - 4.217 * 1.0027379) * 15, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utc(c.syzygy_jd));
        const auto e = c.solar ? events::solar_eclipse_near(model, c.syzygy_jd)
                               : events::lunar_eclipse_near(model, c.syzygy_jd);
        ASSERT_TRUE(e.has_value());
        // Within a degree of arc on the Earth (111 km); the lunar longitudes come from sidereal
        // times given to 0.1 h.
        const double rad = astro::PI / 180;
        const double arc_deg = std::acos(std::sin(e->lat_deg * rad) * std::sin(c.lat_deg * rad) +
                                         std::cos(e->lat_deg * rad) * std::cos(c.lat_deg * rad) *
                                             std::cos((e->lon_deg - c.lon_deg) * rad)) /
                               rad;
        EXPECT_LT(arc_deg, c.solar ? 1.0 : 2.0) << e->lat_deg << " " << e->lon_deg;
        EXPECT_NEAR(e->sun_altitude_deg, c.sun_altitude_deg, 1.0);
    }
}

// The descriptions say what kind of eclipse it is and where to look, with degrees written the
// same way whatever the process locale.
TEST(Eclipses, TheDescriptionSaysWhereToLookInSpanish) {
    struct Case {
        events::Eclipse e;
        const char* text;
    } cases[] = {
        {{false, "Total", 1.18, 0, 0, 0, 2.6, -102.4, 0},
         "Eclipse total de Luna. Visible desde la mitad nocturna de la Tierra; en el máximo la "
         "Luna está en el cenit cerca de 3° N, 102° O."},
        {{false, "Penumbral", 0.9, 0, 0, 0, -0.4, 0.4, 0},
         "Eclipse penumbral de Luna: un oscurecimiento leve, difícil de notar a simple vista. "
         "Visible desde la mitad nocturna de la Tierra; en el máximo la Luna está en el cenit "
         "cerca de 0° N, 0° E."},
        {{true, "Parcial", 0.86, 0, 0, 0, -61.2, 153.6, 0},
         "Eclipse parcial de Sol. Visible en las latitudes altas del hemisferio sur; el máximo, "
         "con el Sol junto al horizonte, se ve cerca de 61° S, 154° E. No mire nunca al Sol sin "
         "un filtro adecuado."},
        {{true, "Total", 1.0566, 0, 0, 0, 25.3, -104.1, 69.6},
         "Eclipse total de Sol. La totalidad se ve en una franja estrecha que en el máximo pasa "
         "cerca de 25° N, 104° O, con el Sol a 70° de altura; en una región mucho más amplia "
         "alrededor el eclipse es parcial. No mire nunca al Sol sin un filtro adecuado."},
        {{true, "Anular", 0.9868, 0, 0, 0, -70.6, 131.3, 0},
         "Eclipse anular de Sol. El anillo solo se ve cerca de 71° S, 131° E, con el Sol junto "
         "al horizonte; alrededor el eclipse es parcial. No mire nunca al Sol sin un filtro "
         "adecuado."},
    };
    const std::string before = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, ""); // the environment's, es_ES.UTF-8 in the test runs
    for (const auto& c : cases) {
        EXPECT_EQ(events::eclipse_description(c.e), c.text);
    }
    std::setlocale(LC_ALL, before.c_str());
}

// The searches read the model's snapshots and leave the caller's model as it was: its places,
// its Moon, its Sun and their instant; and a model centred on the Earth finds the same eclipses
// and line-ups as one centred on the Sun.
TEST(Eclipses, SearchesLeaveTheCallersModelAsItWas) {
    SeededDb fx;
    sim::SolarSystem sun_centred = store::load_model();
    sim::SolarSystem model = store::load_model();
    model.set_central("Tierra");
    model.update_positions(jd_of(2020, 1, 1));
    const std::vector<astro::Vec3> kept = model.positions();
    const astro::Vec3 kept_moon = model.moon_pos();
    const astro::Vec3 kept_sun = model.sun_pos();

    const auto solar = events::solar_eclipse_near(model, jd_of(2026, 8, 12, 17, 46));
    const auto lunar = events::lunar_eclipse_near(model, jd_of(2026, 3, 3, 11, 33));
    const int earth = events::last_index_of(model, "Tierra");
    const int mars = events::last_index_of(model, "Marte");
    const auto line_ups = events::scan_line_ups(model, earth, mars, 2025);
    events::moon_elongation_deg(model, jd_of(2026, 1, 1));
    const events::YearEvents year =
        events::compute_year_events(2026, 40.4, -3.7, model, events::PhaseRows::ExactAndDaily,
                                    events::Evaluation::WholeModelInTurn);

    EXPECT_EQ(model.positions(), kept);
    EXPECT_EQ(model.moon_pos(), kept_moon);
    EXPECT_EQ(model.sun_pos(), kept_sun);
    EXPECT_EQ(model.positions_jd(), jd_of(2020, 1, 1));
    EXPECT_EQ(model.central(), "Tierra");

    ASSERT_TRUE(solar && lunar);
    EXPECT_EQ(solar->subtype, "Total");
    EXPECT_EQ(lunar->subtype, "Total");
    const auto solar_sun = events::solar_eclipse_near(sun_centred, jd_of(2026, 8, 12, 17, 46));
    const auto lunar_sun = events::lunar_eclipse_near(sun_centred, jd_of(2026, 3, 3, 11, 33));
    ASSERT_TRUE(solar_sun && lunar_sun);
    EXPECT_NEAR((solar->max_jd - solar_sun->max_jd) * 86400.0, 0.0, 0.01);
    EXPECT_NEAR((lunar->max_jd - lunar_sun->max_jd) * 86400.0, 0.0, 0.01);
    const auto line_ups_sun = events::find_line_ups(sun_centred, "Marte", 2025);
    ASSERT_EQ(line_ups.size(), line_ups_sun.size());
    for (std::size_t k = 0; k < line_ups.size(); ++k) {
        EXPECT_NEAR((line_ups[k].jd - line_ups_sun[k].jd) * 86400.0, 0.0, 0.01);
        EXPECT_EQ(line_ups[k].type, line_ups_sun[k].type);
    }
    EXPECT_EQ(year.eclipses.size(), 4U); // 2026: two of the Sun, two of the Moon (NASA's canon)
}
