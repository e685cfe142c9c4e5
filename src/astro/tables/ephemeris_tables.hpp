#pragma once
// The compiled-in coefficient tables of the precise theories, generated from the npm package
// astronomia by tools/ephemeris/convert_ephemeris.mjs (sources, truncation rule and licences in
// README.md beside this file). astro/ephemeris.hpp evaluates them.

namespace astro::tables {

/// VSOP87B of one planet: rows (A, B, C) of A cos(B + C tau), tau in Julian millennia of TDB
/// from J2000.0. offsets[c][alpha] .. offsets[c][alpha + 1] are the rows of coordinate c (0 L in
/// rad, 1 B in rad, 2 R in AU) multiplied by tau^alpha.
struct Vsop87Table {
    const double (*terms)[3];
    int offsets[3][7];
};

/// ELP/MPP02: terms A sin(p0 + p1 T + ... + p4 T^4), T in Julian centuries from J2000.0, stored
/// by column (column[0] the amplitudes A, column[1 + k] the coefficients pk);
/// offsets[c][alpha] .. offsets[c][alpha + 1] are the terms of coordinate
/// c (0 L and 1 B in arcseconds, 2 R in km) multiplied by T^alpha. The mean longitude W1 (rad)
/// is a polynomial in T added to L. P and Q (polynomials in T) turn the ecliptic of date onto
/// the inertial ecliptic of J2000.0.
struct ElpTable {
    double w1[5];
    double p[6];
    double q[6];
    const double* column[6];
    int offsets[3][5];
};

/// Pluto's series: rows (i, j, k, lA, lB, bA, bB, rA, rB) over the argument
/// a = i J + j S + k P (deg), with J, S, P linear in T (Julian centuries): l = sum(lA sin a +
/// lB cos a) + l0 + l1 T (deg), b = sum(...) + b0 (deg), r = sum(...) + r0 (AU).
struct PlutoTable {
    double j[2];
    double s[2];
    double p[2];
    double l[2];
    double b0;
    double r0;
    const double (*terms)[9];
    int count;
};

/// Measured ΔT (s) on the first day of each month from first_year-first_month on.
struct DeltaTTable {
    int first_year;
    int first_month;
    const double* values;
    int count;
};

extern const Vsop87Table VSOP87B_MERCURY;
extern const Vsop87Table VSOP87B_VENUS;
extern const Vsop87Table VSOP87B_EARTH;
extern const Vsop87Table VSOP87B_MARS;
extern const Vsop87Table VSOP87B_JUPITER;
extern const Vsop87Table VSOP87B_SATURN;
extern const Vsop87Table VSOP87B_URANUS;
extern const Vsop87Table VSOP87B_NEPTUNE;
extern const ElpTable ELP_MPP02;
extern const PlutoTable PLUTO_MEEUS;
extern const DeltaTTable DELTA_T_MONTHLY;

} // namespace astro::tables
