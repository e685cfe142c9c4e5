// The annual events against the sky: published equinoxes, solstices and lunar phases, and the
// Moon of the model against an independent ephemeris.
#include "astro/angles.hpp"
#include "astro/time.hpp"
#include "events/annual_events.hpp"
#include "simulation/lunar_theory.hpp"
#include "store/model_store.hpp"
#include "support/jd.hpp"
#include "support/temp_root.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using testing_support::SeededDb;

using testing_support::jd_of;

std::string utc(double jd) {
    return astro::format_utc(astro::jd_to_utc(jd));
}

// The angle between two directions, radians, from the chord between their unit vectors.
double angle_between_rad(const astro::Vec3& a, const astro::Vec3& b) {
    const double na = std::hypot(a.x, a.y, a.z);
    const double nb = std::hypot(b.x, b.y, b.z);
    const double chord = std::hypot(a.x / na - b.x / nb, a.y / na - b.y / nb, a.z / na - b.z / nb);
    return 2 * std::asin(chord / 2);
}

// Published instants of the principal phases (US Naval Observatory, Astronomical Applications
// Department, phases of the Moon, UT to the minute): phase 0 new, 1 first quarter, 2 full, 3 last
// quarter.
struct PublishedPhase {
    int phase;
    int y, m, d, hh, mm;
};

// clang-format off
constexpr PublishedPhase USNO_PHASES[] = {
    {0, 2000, 1, 6, 18, 14}, {1, 2000, 1, 14, 13, 34}, {2, 2000, 1, 21, 4, 40}, {3, 2000, 1, 28, 7, 57},
    {0, 2000, 2, 5, 13, 3}, {1, 2000, 2, 12, 23, 21}, {2, 2000, 2, 19, 16, 27}, {3, 2000, 2, 27, 3, 54},
    {0, 2000, 3, 6, 5, 17}, {1, 2000, 3, 13, 6, 59}, {2, 2000, 3, 20, 4, 44}, {3, 2000, 3, 28, 0, 21},
    {0, 2000, 4, 4, 18, 12}, {1, 2000, 4, 11, 13, 30}, {2, 2000, 4, 18, 17, 42}, {3, 2000, 4, 26, 19, 30},
    {0, 2000, 5, 4, 4, 12}, {1, 2000, 5, 10, 20, 1}, {2, 2000, 5, 18, 7, 34}, {3, 2000, 5, 26, 11, 55},
    {0, 2000, 6, 2, 12, 14}, {1, 2000, 6, 9, 3, 29}, {2, 2000, 6, 16, 22, 27}, {3, 2000, 6, 25, 1, 0},
    {0, 2000, 7, 1, 19, 20}, {1, 2000, 7, 8, 12, 53}, {2, 2000, 7, 16, 13, 55}, {3, 2000, 7, 24, 11, 2},
    {0, 2000, 7, 31, 2, 25}, {1, 2000, 8, 7, 1, 2}, {2, 2000, 8, 15, 5, 13}, {3, 2000, 8, 22, 18, 51},
    {0, 2000, 8, 29, 10, 19}, {1, 2000, 9, 5, 16, 27}, {2, 2000, 9, 13, 19, 37}, {3, 2000, 9, 21, 1, 28},
    {0, 2000, 9, 27, 19, 53}, {1, 2000, 10, 5, 10, 59}, {2, 2000, 10, 13, 8, 53}, {3, 2000, 10, 20, 7, 59},
    {0, 2000, 10, 27, 7, 58}, {1, 2000, 11, 4, 7, 27}, {2, 2000, 11, 11, 21, 15}, {3, 2000, 11, 18, 15, 24},
    {0, 2000, 11, 25, 23, 11}, {1, 2000, 12, 4, 3, 55}, {2, 2000, 12, 11, 9, 3}, {3, 2000, 12, 18, 0, 41},
    {0, 2000, 12, 25, 17, 22}, {3, 2010, 1, 7, 10, 39}, {0, 2010, 1, 15, 7, 11}, {1, 2010, 1, 23, 10, 53},
    {2, 2010, 1, 30, 6, 18}, {3, 2010, 2, 5, 23, 48}, {0, 2010, 2, 14, 2, 51}, {1, 2010, 2, 22, 0, 42},
    {2, 2010, 2, 28, 16, 38}, {3, 2010, 3, 7, 15, 42}, {0, 2010, 3, 15, 21, 1}, {1, 2010, 3, 23, 11, 0},
    {2, 2010, 3, 30, 2, 25}, {3, 2010, 4, 6, 9, 37}, {0, 2010, 4, 14, 12, 29}, {1, 2010, 4, 21, 18, 20},
    {2, 2010, 4, 28, 12, 18}, {3, 2010, 5, 6, 4, 15}, {0, 2010, 5, 14, 1, 4}, {1, 2010, 5, 20, 23, 43},
    {2, 2010, 5, 27, 23, 7}, {3, 2010, 6, 4, 22, 13}, {0, 2010, 6, 12, 11, 15}, {1, 2010, 6, 19, 4, 29},
    {2, 2010, 6, 26, 11, 30}, {3, 2010, 7, 4, 14, 35}, {0, 2010, 7, 11, 19, 40}, {1, 2010, 7, 18, 10, 10},
    {2, 2010, 7, 26, 1, 37}, {3, 2010, 8, 3, 4, 59}, {0, 2010, 8, 10, 3, 8}, {1, 2010, 8, 16, 18, 14},
    {2, 2010, 8, 24, 17, 5}, {3, 2010, 9, 1, 17, 22}, {0, 2010, 9, 8, 10, 30}, {1, 2010, 9, 15, 5, 50},
    {2, 2010, 9, 23, 9, 17}, {3, 2010, 10, 1, 3, 52}, {0, 2010, 10, 7, 18, 44}, {1, 2010, 10, 14, 21, 27},
    {2, 2010, 10, 23, 1, 36}, {3, 2010, 10, 30, 12, 46}, {0, 2010, 11, 6, 4, 52}, {1, 2010, 11, 13, 16, 39},
    {2, 2010, 11, 21, 17, 27}, {3, 2010, 11, 28, 20, 36}, {0, 2010, 12, 5, 17, 36}, {1, 2010, 12, 13, 13, 59},
    {2, 2010, 12, 21, 8, 13}, {3, 2010, 12, 28, 4, 18}, {1, 2020, 1, 3, 4, 45}, {2, 2020, 1, 10, 19, 21},
    {3, 2020, 1, 17, 12, 58}, {0, 2020, 1, 24, 21, 42}, {1, 2020, 2, 2, 1, 42}, {2, 2020, 2, 9, 7, 33},
    {3, 2020, 2, 15, 22, 17}, {0, 2020, 2, 23, 15, 32}, {1, 2020, 3, 2, 19, 57}, {2, 2020, 3, 9, 17, 48},
    {3, 2020, 3, 16, 9, 34}, {0, 2020, 3, 24, 9, 28}, {1, 2020, 4, 1, 10, 21}, {2, 2020, 4, 8, 2, 35},
    {3, 2020, 4, 14, 22, 56}, {0, 2020, 4, 23, 2, 26}, {1, 2020, 4, 30, 20, 38}, {2, 2020, 5, 7, 10, 45},
    {3, 2020, 5, 14, 14, 3}, {0, 2020, 5, 22, 17, 39}, {1, 2020, 5, 30, 3, 30}, {2, 2020, 6, 5, 19, 12},
    {3, 2020, 6, 13, 6, 24}, {0, 2020, 6, 21, 6, 41}, {1, 2020, 6, 28, 8, 16}, {2, 2020, 7, 5, 4, 44},
    {3, 2020, 7, 12, 23, 29}, {0, 2020, 7, 20, 17, 33}, {1, 2020, 7, 27, 12, 32}, {2, 2020, 8, 3, 15, 59},
    {3, 2020, 8, 11, 16, 45}, {0, 2020, 8, 19, 2, 42}, {1, 2020, 8, 25, 17, 58}, {2, 2020, 9, 2, 5, 22},
    {3, 2020, 9, 10, 9, 26}, {0, 2020, 9, 17, 11, 0}, {1, 2020, 9, 24, 1, 55}, {2, 2020, 10, 1, 21, 5},
    {3, 2020, 10, 10, 0, 39}, {0, 2020, 10, 16, 19, 31}, {1, 2020, 10, 23, 13, 23}, {2, 2020, 10, 31, 14, 49},
    {3, 2020, 11, 8, 13, 46}, {0, 2020, 11, 15, 5, 7}, {1, 2020, 11, 22, 4, 45}, {2, 2020, 11, 30, 9, 30},
    {3, 2020, 12, 8, 0, 36}, {0, 2020, 12, 14, 16, 16}, {1, 2020, 12, 21, 23, 41}, {2, 2020, 12, 30, 3, 28},
    {0, 2030, 1, 4, 2, 49}, {1, 2030, 1, 11, 14, 6}, {2, 2030, 1, 19, 15, 54}, {3, 2030, 1, 26, 18, 14},
    {0, 2030, 2, 2, 16, 7}, {1, 2030, 2, 10, 11, 49}, {2, 2030, 2, 18, 6, 20}, {3, 2030, 2, 25, 1, 58},
    {0, 2030, 3, 4, 6, 34}, {1, 2030, 3, 12, 8, 47}, {2, 2030, 3, 19, 17, 56}, {3, 2030, 3, 26, 9, 51},
    {0, 2030, 4, 2, 22, 2}, {1, 2030, 4, 11, 2, 57}, {2, 2030, 4, 18, 3, 20}, {3, 2030, 4, 24, 18, 39},
    {0, 2030, 5, 2, 14, 12}, {1, 2030, 5, 10, 17, 11}, {2, 2030, 5, 17, 11, 19}, {3, 2030, 5, 24, 4, 57},
    {0, 2030, 6, 1, 6, 21}, {1, 2030, 6, 9, 3, 36}, {2, 2030, 6, 15, 18, 41}, {3, 2030, 6, 22, 17, 19},
    {0, 2030, 6, 30, 21, 34}, {1, 2030, 7, 8, 11, 2}, {2, 2030, 7, 15, 2, 12}, {3, 2030, 7, 22, 8, 7},
    {0, 2030, 7, 30, 11, 11}, {1, 2030, 8, 6, 16, 43}, {2, 2030, 8, 13, 10, 44}, {3, 2030, 8, 21, 1, 15},
    {0, 2030, 8, 28, 23, 7}, {1, 2030, 9, 4, 21, 55}, {2, 2030, 9, 11, 21, 18}, {3, 2030, 9, 19, 19, 56},
    {0, 2030, 9, 27, 9, 54}, {1, 2030, 10, 4, 3, 56}, {2, 2030, 10, 11, 10, 47}, {3, 2030, 10, 19, 14, 50},
    {0, 2030, 10, 26, 20, 17}, {1, 2030, 11, 2, 11, 56}, {2, 2030, 11, 10, 3, 30}, {3, 2030, 11, 18, 8, 32},
    {0, 2030, 11, 25, 6, 46}, {1, 2030, 12, 1, 22, 57}, {2, 2030, 12, 9, 22, 40}, {3, 2030, 12, 18, 0, 1},
    {0, 2030, 12, 24, 17, 32}, {1, 2030, 12, 31, 13, 36}, {3, 2040, 1, 7, 11, 5}, {0, 2040, 1, 14, 3, 25},
    {1, 2040, 1, 21, 2, 21}, {2, 2040, 1, 29, 7, 54}, {3, 2040, 2, 5, 22, 32}, {0, 2040, 2, 12, 14, 24},
    {1, 2040, 2, 19, 21, 33}, {2, 2040, 2, 28, 0, 59}, {3, 2040, 3, 6, 7, 19}, {0, 2040, 3, 13, 1, 46},
    {1, 2040, 3, 20, 17, 59}, {2, 2040, 3, 28, 15, 11}, {3, 2040, 4, 4, 14, 6}, {0, 2040, 4, 11, 14, 0},
    {1, 2040, 4, 19, 13, 37}, {2, 2040, 4, 27, 2, 38}, {3, 2040, 5, 3, 19, 59}, {0, 2040, 5, 11, 3, 28},
    {1, 2040, 5, 19, 7, 0}, {2, 2040, 5, 26, 11, 47}, {3, 2040, 6, 2, 2, 17}, {0, 2040, 6, 9, 18, 3},
    {1, 2040, 6, 17, 21, 32}, {2, 2040, 6, 24, 19, 19}, {3, 2040, 7, 1, 10, 17}, {0, 2040, 7, 9, 9, 14},
    {1, 2040, 7, 17, 9, 16}, {2, 2040, 7, 24, 2, 5}, {3, 2040, 7, 30, 21, 5}, {0, 2040, 8, 8, 0, 26},
    {1, 2040, 8, 15, 18, 36}, {2, 2040, 8, 22, 9, 9}, {3, 2040, 8, 29, 11, 16}, {0, 2040, 9, 6, 15, 13},
    {1, 2040, 9, 14, 2, 7}, {2, 2040, 9, 20, 17, 43}, {3, 2040, 9, 28, 4, 41}, {0, 2040, 10, 6, 5, 26},
    {1, 2040, 10, 13, 8, 41}, {2, 2040, 10, 20, 4, 50}, {3, 2040, 10, 28, 0, 27}, {0, 2040, 11, 4, 18, 56},
    {1, 2040, 11, 11, 15, 23}, {2, 2040, 11, 18, 19, 6}, {3, 2040, 11, 26, 21, 7}, {0, 2040, 12, 4, 7, 33},
    {1, 2040, 12, 10, 23, 29}, {2, 2040, 12, 18, 12, 15}, {3, 2040, 12, 26, 17, 2},
};
// clang-format on

} // namespace

TEST(AnnualEventsAccuracy, SeasonsMatchPublishedInstantsWithinMinutes) {
    SeededDb fx;
    const sim::SolarSystem model = store::load_model();
    // Published equinoxes and solstices, UTC (rounded to the minute where not given to the second).
    struct Case {
        int year;
        double instants[4];
    } cases[] = {
        {2000,
         {jd_of(2000, 3, 20, 7, 35), jd_of(2000, 6, 21, 1, 48), jd_of(2000, 9, 22, 17, 27),
          jd_of(2000, 12, 21, 13, 37)}},
        {2024,
         {jd_of(2024, 3, 20, 3, 6), jd_of(2024, 6, 20, 20, 51), jd_of(2024, 9, 22, 12, 44),
          jd_of(2024, 12, 21, 9, 20)}},
        {2025,
         {jd_of(2025, 3, 20, 9, 1, 27), jd_of(2025, 6, 21, 2, 42), jd_of(2025, 9, 22, 18, 19),
          jd_of(2025, 12, 21, 15, 3)}},
        {2026,
         {jd_of(2026, 3, 20, 14, 46), jd_of(2026, 6, 21, 8, 24), jd_of(2026, 9, 23, 0, 5),
          jd_of(2026, 12, 21, 20, 50)}},
    };
    // The precise Sun at TT, the instants in UTC; the published instants are given to the minute.
    constexpr double TOLERANCE_MIN = 1.0;
    double worst = 0.0;
    for (const auto& c : cases) {
        const auto ev =
            events::compute_year_events(c.year, 0, 0, model, events::PhaseRows::RefinedDaily);
        ASSERT_EQ(ev.seasons.size(), 4U);
        for (int k = 0; k < 4; ++k) {
            const double minutes = std::fabs(ev.seasons[k].jd - c.instants[k]) * 1440.0;
            worst = std::max(worst, minutes);
            EXPECT_LT(minutes, TOLERANCE_MIN) << c.year << " " << ev.seasons[k].name;
        }
    }
    std::printf("seasons: largest difference %.1f min\n", worst);
}

TEST(AnnualEventsAccuracy, ExactNewAndFullMoonsOf2025WithinAMinuteOfPublishedInstants) {
    SeededDb fx;
    const sim::SolarSystem model = store::load_model();
    const auto ev =
        events::compute_year_events(2025, 0, 0, model, events::PhaseRows::ExactAndDaily);
    // Published new and full moons of 2025, UTC.
    const double nuevas[] = {
        jd_of(2025, 1, 29, 12, 36),  jd_of(2025, 2, 28, 0, 45),  jd_of(2025, 3, 29, 10, 58),
        jd_of(2025, 4, 27, 19, 31),  jd_of(2025, 5, 27, 3, 2),   jd_of(2025, 6, 25, 10, 31),
        jd_of(2025, 7, 24, 19, 11),  jd_of(2025, 8, 23, 6, 6),   jd_of(2025, 9, 21, 19, 54),
        jd_of(2025, 10, 21, 12, 25), jd_of(2025, 11, 20, 6, 47), jd_of(2025, 12, 20, 1, 43)};
    const double llenas[] = {
        jd_of(2025, 1, 13, 22, 27, 32), jd_of(2025, 2, 12, 13, 53), jd_of(2025, 3, 14, 6, 55),
        jd_of(2025, 4, 13, 0, 22),      jd_of(2025, 5, 12, 16, 56), jd_of(2025, 6, 11, 7, 44),
        jd_of(2025, 7, 10, 20, 37),     jd_of(2025, 8, 9, 7, 55),   jd_of(2025, 9, 7, 18, 9),
        jd_of(2025, 10, 7, 3, 48),      jd_of(2025, 11, 5, 13, 19), jd_of(2025, 12, 4, 23, 14)};
    // The precise Moon and Sun at TT, the Sun's aberration applied, the instants in UTC; the
    // published instants are given to the minute: within one.
    constexpr double TOLERANCE_H = 1.0 / 60;
    double worst = 0.0;
    auto check = [&](const char* type, const double* published, int n) {
        for (int k = 0; k < n; ++k) {
            int matches = 0;
            for (const auto& r : ev.lunar_phases) {
                const double hours = std::fabs(r.jd - published[k]) * 24.0;
                if (r.type == type && hours < TOLERANCE_H) {
                    ++matches;
                    worst = std::max(worst, hours);
                }
            }
            EXPECT_EQ(matches, 1) << type << " "
                                  << astro::format_utc(astro::jd_to_utc(published[k]));
        }
    };
    check("Exacta: Nueva", nuevas, 12);
    check("Exacta: Llena", llenas, 12);
    std::printf("exact phases 2025: largest difference %.1f min\n", worst * 60);
}

// The Moon's geocentric direction against JPL's DE441 ephemeris (Horizons: Moon from the Earth's
// centre, geometric, ICRF axes, AU, at 0h TDB; the model takes the date as TT, which TDB follows
// within 2 ms), turned onto the model's ecliptic axes.
TEST(AnnualEventsAccuracy, TheMoonStandsWithinAnArcsecondOfJplsEphemeris) {
    SeededDb fx;
    sim::SolarSystem model = store::load_model();
    model.set_central("Tierra");
    struct Case {
        double jd_tdb;
        astro::Vec3 moon_icrf_au;
    } cases[] = {
        {2451699.5, {-1.964932305267190e-04, 2.225158125631687e-03, 8.817491181680139e-04}},
        {2451835.5, {2.443053594899808e-04, 2.299759717534695e-03, 8.963509114831963e-04}},
        {2451979.5, {-2.410941004734959e-03, -3.992962727232123e-04, 6.045109182455306e-05}},
        {2452123.5, {6.956338989426349e-04, -2.361799910107515e-03, -1.065193849096678e-03}},
        {2452267.5, {2.582247031777847e-03, 7.099449941118269e-04, 5.116768149290695e-05}},
        {2457299.5, {1.916441102450534e-05, 2.429060140520028e-03, 7.959286744845854e-04}},
        {2457443.5, {-2.695531059317862e-03, -3.333224999832412e-05, 2.751325124062960e-05}},
        {2457587.5, {9.636733522137631e-05, -2.486626896459022e-03, -8.358086593266004e-04}},
        {2457731.5, {2.451849172351511e-03, 3.505483423596342e-04, 2.995014946044133e-05}},
        {2457875.5, {-1.141373706404822e-03, 2.074975531667629e-03, 7.689785669146984e-04}},
        {2462907.5, {-2.549490411465680e-03, 5.267161068306560e-04, -1.016617474491405e-05}},
        {2463051.5, {3.493655280025770e-06, -2.238515682857475e-03, -8.419713718287201e-04}},
        {2463195.5, {2.465078682272605e-03, 5.518751203166468e-04, 3.813471262927405e-04}},
        {2463339.5, {-9.156049427182794e-04, 2.398538477904568e-03, 7.856240056434241e-04}},
        {2463483.5, {-2.521728985087477e-03, -8.116698194345667e-04, -4.020499727918764e-04}},
        {2465947.5, {1.587085394948818e-04, -2.179988192328515e-03, -9.967003731449777e-04}},
        {2466043.5, {-1.895961037253254e-04, 2.436054165046588e-03, 1.132101058142659e-03}},
        {2466139.5, {5.353893000749557e-04, -2.093438977412314e-03, -1.029781854781108e-03}},
    };
    // ELP/MPP02 against DE441: within 1".
    constexpr double TOLERANCE_ARCMIN = 1.0 / 60;
    double worst = 0.0;
    for (const auto& c : cases) {
        model.update_positions(c.jd_tdb);
        const double arcmin = astro::rad2deg(angle_between_rad(
                                  model.moon_pos(), sim::equatorial_to_ecliptic(c.moon_icrf_au))) *
                              60;
        worst = std::max(worst, arcmin);
        EXPECT_LT(arcmin, TOLERANCE_ARCMIN) << utc(c.jd_tdb);
    }
    std::printf("Moon direction 2000-2039: largest difference %.3f arcsec\n", worst * 60);
}

// Every published principal phase of 2000, 2010, 2020, 2030 and 2040 has exactly one exact row of
// its kind within a minute, and the years have no other exact rows.
TEST(AnnualEventsAccuracy, ExactPhasesOfFiveYearsWithinAMinuteOfPublishedInstants) {
    SeededDb fx;
    const sim::SolarSystem model = store::load_model();
    constexpr double TOLERANCE_MIN = 1.0;
    const char* const names[] = {"Exacta: Nueva", "Exacta: Cuarto Creciente", "Exacta: Llena",
                                 "Exacta: Cuarto Menguante"};
    double worst = 0.0;
    std::string worst_at;
    for (int year : {2000, 2010, 2020, 2030, 2040}) {
        SCOPED_TRACE(year);
        const auto ev =
            events::compute_year_events(year, 0, 0, model, events::PhaseRows::ExactAndDaily);
        std::size_t published = 0;
        for (const auto& p : USNO_PHASES) {
            if (p.y != year) {
                continue;
            }
            ++published;
            const double jd = jd_of(p.y, p.m, p.d, p.hh, p.mm);
            int matches = 0;
            for (const auto& r : ev.lunar_phases) {
                const double minutes = std::fabs(r.jd - jd) * 1440.0;
                if (r.type == names[p.phase] && minutes < TOLERANCE_MIN) {
                    ++matches;
                    if (minutes > worst) {
                        worst = minutes;
                        worst_at = utc(jd);
                    }
                }
            }
            EXPECT_EQ(matches, 1) << names[p.phase] << " " << utc(jd);
        }
        const auto exact = std::count_if(
            ev.lunar_phases.begin(), ev.lunar_phases.end(),
            [](const events::PhaseRow& r) { return r.type.rfind("Exacta: ", 0) == 0; });
        EXPECT_EQ(static_cast<std::size_t>(exact), published);
    }
    std::printf("exact phases 2000, 2010, 2020, 2030, 2040: largest difference %.1f min (%s)\n",
                worst, worst_at.c_str());
}
