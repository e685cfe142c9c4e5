#include "astro/constellation.hpp"
#include "astro/coordinate_text.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace astro;

namespace {

double hours(int h, int m, double s) {
    return h + m / 60.0 + s / 3600.0;
}
double degrees(int sign, int d, int m, double s) {
    return sign * (d + m / 60.0 + s / 3600.0);
}

} // namespace

// Bright stars at their J2000.0 catalogue places (rounded to the second), each well inside its
// constellation.
TEST(Constellation, BrightStarsFallInTheirConstellations) {
    struct Case {
        const char* star;
        double ra_hours, dec_deg;
        const char* abbr;
    } cases[] = {
        {"Betelgeuse", hours(5, 55, 10), degrees(1, 7, 24, 25), "Ori"},
        {"Sirius", hours(6, 45, 9), degrees(-1, 16, 42, 58), "CMa"},
        {"Vega", hours(18, 36, 56), degrees(1, 38, 47, 1), "Lyr"},
        {"Antares", hours(16, 29, 24), degrees(-1, 26, 25, 55), "Sco"},
        {"Spica", hours(13, 25, 12), degrees(-1, 11, 9, 41), "Vir"},
        {"Regulus", hours(10, 8, 22), degrees(1, 11, 58, 2), "Leo"},
        {"Aldebaran", hours(4, 35, 55), degrees(1, 16, 30, 33), "Tau"},
        {"Capella", hours(5, 16, 41), degrees(1, 45, 59, 53), "Aur"},
        {"Deneb", hours(20, 41, 26), degrees(1, 45, 16, 49), "Cyg"},
        {"Altair", hours(19, 50, 47), degrees(1, 8, 52, 6), "Aql"},
        {"Fomalhaut", hours(22, 57, 39), degrees(-1, 29, 37, 20), "PsA"},
        {"Achernar", hours(1, 37, 43), degrees(-1, 57, 14, 12), "Eri"},
        {"Canopus", hours(6, 23, 57), degrees(-1, 52, 41, 45), "Car"},
        {"Acrux", hours(12, 26, 36), degrees(-1, 63, 5, 57), "Cru"},
        {"Alpha Centauri", hours(14, 39, 36), degrees(-1, 60, 50, 2), "Cen"},
        {"Arcturus", hours(14, 15, 40), degrees(1, 19, 10, 57), "Boo"},
        {"Pollux", hours(7, 45, 19), degrees(1, 28, 1, 34), "Gem"},
        {"Procyon", hours(7, 39, 18), degrees(1, 5, 13, 30), "CMi"},
        {"Rigel", hours(5, 14, 32), degrees(-1, 8, 12, 6), "Ori"},
        {"Mirach", hours(1, 9, 44), degrees(1, 35, 37, 14), "And"},
        {"Alpheratz", hours(0, 8, 23), degrees(1, 29, 5, 26), "And"},
        {"Hamal", hours(2, 7, 10), degrees(1, 23, 27, 45), "Ari"},
        {"Algol", hours(3, 8, 10), degrees(1, 40, 57, 20), "Per"},
        {"Mira", hours(2, 19, 21), degrees(-1, 2, 58, 39), "Cet"},
        {"Polaris", hours(2, 31, 49), degrees(1, 89, 15, 51), "UMi"},
        {"Sigma Octantis", hours(21, 8, 47), degrees(-1, 88, 57, 23), "Oct"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.abbr, constellation_abbr(c.ra_hours, c.dec_deg)) << c.star;
    }
}

// Points a twentieth of a degree either side of three boundaries, given at J2000.0: the lookup
// must precess them to B1875.0 first, where the boundaries are drawn (the right ascensions
// differ by about 0.1 h).
TEST(Constellation, PointsEitherSideOfABoundary) {
    struct Case {
        double ra_hours, dec_deg; // J2000.0
        double ra_1875, dec_1875; // the same points referred to B1875.0
        const char* abbr;
    } cases[] = {
        {5.597847, -10.867985, 5.5, -10.95, "Ori"},   // the declination -11° between Orion
        {5.597764, -10.967977, 5.5, -11.05, "Lep"},   // and Lepus
        {14.709469, -5.534640, 14.60, -5.0, "Vir"},   // the right ascension 14h 40m between
        {14.839575, -5.519155, 14.73, -5.0, "Lib"},   // Virgo and Libra
        {17.678293, -25.070201, 17.55, -25.0, "Oph"}, // 17h 36m between Ophiuchus
        {17.778334, -25.052044, 17.65, -25.0, "Sgr"}, // and Sagittarius
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.abbr, constellation_abbr(c.ra_hours, c.dec_deg)) << c.ra_hours;
        EXPECT_EQ(c.abbr, constellation_abbr_b1875(c.ra_1875, c.dec_1875)) << c.ra_1875;
    }
    // Any right ascension is reduced to one turn.
    EXPECT_EQ("Vir", constellation_abbr(14.709469 + 24.0, -5.534640));
    EXPECT_EQ("Vir", constellation_abbr(14.709469 - 48.0, -5.534640));
}

TEST(Constellation, SpanishNames) {
    struct Case {
        const char* abbr;
        const char* name;
    } cases[] = {{"UMi", "Osa Menor"}, {"Oph", "Ofiuco"},       {"Aur", "Auriga"},
                 {"Gem", "Géminis"},   {"CMa", "Can Mayor"},    {"Sco", "Escorpio"},
                 {"Psc", "Piscis"},    {"Cru", "Cruz del Sur"}, {"Xyz", ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.name, constellation_name_es(c.abbr)) << c.abbr;
    }
    EXPECT_EQ("Osa Menor", constellation_es(hours(2, 31, 49), degrees(1, 89, 15, 51)));
    // 61 Danae from the Earth on 2026-12-16 at 0 h UTC, as the model places it: 6.49 h, +46.9°,
    // in Auriga (the zodiac sign of that right ascension would be Gemini).
    EXPECT_EQ("Auriga", constellation_es(6.490830, 46.881309));
    // The Sun then: 17.54 h, -23.29°, in Ophiuchus.
    EXPECT_EQ("Ofiuco", constellation_es(17.538023, -23.286416));
}

TEST(ObserverCoordinates, RoundsOnceAndCarries) {
    struct Case {
        double ra_hours, dec_deg;
        const char* text;
    } cases[] = {
        {hours(6, 45, 8.917), degrees(-1, 16, 42, 58.02),
         "A.R.: 06h 45m 08.9s, Dec.: −16° 42′ 58″"},
        // 59.96 s of time and 59.6″ of arc round up into the next minute, and the next hour or
        // degree.
        {hours(6, 59, 59.96), degrees(1, 47, 59, 59.6), "A.R.: 07h 00m 00.0s, Dec.: +48° 00′ 00″"},
        {hours(6, 44, 59.94), degrees(1, 5, 2, 59.4), "A.R.: 06h 44m 59.9s, Dec.: +05° 02′ 59″"},
        // The end of the day is the start of the next.
        {hours(23, 59, 59.96), 0.0, "A.R.: 00h 00m 00.0s, Dec.: +00° 00′ 00″"},
        // A declination that rounds to zero has no minus sign.
        {0.0, -0.0001, "A.R.: 00h 00m 00.0s, Dec.: +00° 00′ 00″"},
        {12.0, -0.001, "A.R.: 12h 00m 00.0s, Dec.: −00° 00′ 04″"},
        {hours(2, 31, 49.09), degrees(1, 89, 15, 50.8), "A.R.: 02h 31m 49.1s, Dec.: +89° 15′ 51″"},
        {0.0, -90.0, "A.R.: 00h 00m 00.0s, Dec.: −90° 00′ 00″"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, observer_coordinates(c.ra_hours, c.dec_deg)) << c.ra_hours;
    }
}
