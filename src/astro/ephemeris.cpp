#include "astro/ephemeris.hpp"

#include "astro/angles.hpp"
#include "astro/constants.hpp"
#include "astro/tables/ephemeris_tables.hpp"

#include <algorithm>
#include <cmath>

namespace astro {
namespace {

using tables::ElpTable;
using tables::Vsop87Table;

constexpr double ARCSEC_RAD = PI / (180.0 * 3600.0);
constexpr double DAYS_PER_JULIAN_MILLENNIUM = 10.0 * DAYS_PER_JULIAN_CENTURY;

const Vsop87Table& table_of(Planet planet) {
    switch (planet) {
    case Planet::Mercury:
        return tables::VSOP87B_MERCURY;
    case Planet::Venus:
        return tables::VSOP87B_VENUS;
    case Planet::Earth:
        return tables::VSOP87B_EARTH;
    case Planet::Mars:
        return tables::VSOP87B_MARS;
    case Planet::Jupiter:
        return tables::VSOP87B_JUPITER;
    case Planet::Saturn:
        return tables::VSOP87B_SATURN;
    case Planet::Uranus:
        return tables::VSOP87B_URANUS;
    case Planet::Neptune:
        break;
    }
    return tables::VSOP87B_NEPTUNE;
}

/// A series' value and its rate per unit of its time argument.
struct Sum {
    double v = 0.0;
    double rate = 0.0;
};

// One coordinate of VSOP87: sum over alpha of t^alpha sum A cos(B + C t), each series cut after
// its first max_terms terms (the largest: the tables keep the theory's order).
template <bool Rate>
Sum vsop_coordinate(const Vsop87Table& table, int c, double t, int max_terms = 1 << 30) {
    Sum out;
    double t_alpha = 1.0;  // t^alpha
    double t_before = 0.0; // alpha t^(alpha - 1)
    for (int alpha = 0; alpha < 6; ++alpha) {
        double s = 0.0;
        double ds = 0.0;
        const int first = table.offsets[c][alpha];
        const int end = first + std::min(max_terms, table.offsets[c][alpha + 1] - first);
        // One transcendental function a loop, so that each loop is vectorised.
        for (int k = first; k < end; ++k) {
            const double* row = table.terms[k];
            s += row[0] * std::cos(row[1] + row[2] * t);
        }
        if constexpr (Rate) {
            for (int k = first; k < end; ++k) {
                const double* row = table.terms[k];
                ds -= row[0] * row[2] * std::sin(row[1] + row[2] * t);
            }
        }
        out.v += s * t_alpha;
        if constexpr (Rate) {
            out.rate += ds * t_alpha + s * t_before;
        }
        t_before = (alpha + 1) * t_alpha;
        t_alpha *= t;
    }
    return out;
}

// Position and velocity (per unit of time) of spherical coordinates and their rates.
StateVector rectangular(const Sum& l, const Sum& b, const Sum& r, double per_day) {
    const double cl = std::cos(l.v), sl = std::sin(l.v);
    const double cb = std::cos(b.v), sb = std::sin(b.v);
    const Vec3 pos{r.v * cb * cl, r.v * cb * sl, r.v * sb};
    const Vec3 vel{(r.rate * cb * cl - r.v * sb * b.rate * cl - r.v * cb * sl * l.rate) * per_day,
                   (r.rate * cb * sl - r.v * sb * b.rate * sl + r.v * cb * cl * l.rate) * per_day,
                   (r.rate * sb + r.v * cb * b.rate) * per_day};
    return {pos, vel};
}

double wrap_two_pi(double a) {
    const double w = std::fmod(a, 2.0 * PI);
    return w < 0.0 ? w + 2.0 * PI : w;
}

double millennia_of(double tt_jd) {
    return (tt_jd - J2000_JD) / DAYS_PER_JULIAN_MILLENNIUM;
}
double centuries_of(double tt_jd) {
    return (tt_jd - J2000_JD) / DAYS_PER_JULIAN_CENTURY;
}

// One coordinate of ELP/MPP02: sum over alpha of T^alpha sum A sin(p0 + p1 T + ... + p4 T^4).
template <bool Rate> Sum elp_coordinate(const ElpTable& table, int c, double t) {
    Sum out;
    double t_alpha = 1.0;
    double t_before = 0.0;
    for (int alpha = 0; alpha < 4; ++alpha) {
        double s = 0.0;
        double ds = 0.0;
        const double* a = table.column[0];
        const double* p0 = table.column[1];
        const double* p1 = table.column[2];
        const double* p2 = table.column[3];
        const double* p3 = table.column[4];
        const double* p4 = table.column[5];
        for (int k = table.offsets[c][alpha]; k < table.offsets[c][alpha + 1]; ++k) {
            s += a[k] * std::sin(p0[k] + t * (p1[k] + t * (p2[k] + t * (p3[k] + t * p4[k]))));
        }
        if constexpr (Rate) {
            for (int k = table.offsets[c][alpha]; k < table.offsets[c][alpha + 1]; ++k) {
                const double arg = p0[k] + t * (p1[k] + t * (p2[k] + t * (p3[k] + t * p4[k])));
                const double darg = p1[k] + t * (2.0 * p2[k] + t * (3.0 * p3[k] + t * 4.0 * p4[k]));
                ds += a[k] * darg * std::cos(arg);
            }
        }

        out.v += s * t_alpha;
        if constexpr (Rate) {
            out.rate += ds * t_alpha + s * t_before;
        }
        t_before = (alpha + 1) * t_alpha;
        t_alpha *= t;
    }
    return out;
}

double horner(const double* c, int n, double t) {
    double v = 0.0;
    for (int k = n - 1; k >= 0; --k) {
        v = v * t + c[k];
    }
    return v;
}
double horner_rate(const double* c, int n, double t) {
    double v = 0.0;
    for (int k = n - 1; k >= 1; --k) {
        v = v * t + k * c[k];
    }
    return v;
}

// The Moon's L, B (rad), R (km) on the mean ecliptic and equinox of date, with rates per century.
template <bool Rate> void elp_of_date(double t, Sum& l, Sum& b, Sum& r) {
    const ElpTable& e = tables::ELP_MPP02;
    l = elp_coordinate<Rate>(e, 0, t);
    b = elp_coordinate<Rate>(e, 1, t);
    r = elp_coordinate<Rate>(e, 2, t);
    l.v = horner(e.w1, 5, t) + l.v * ARCSEC_RAD;
    l.rate = horner_rate(e.w1, 5, t) + l.rate * ARCSEC_RAD;
    b.v *= ARCSEC_RAD;
    b.rate *= ARCSEC_RAD;
}

// The ELP/MPP02 turn from the ecliptic of date onto the inertial ecliptic of J2000.0 (Laskar's
// P and Q); its own rate, under 1e-5 per century, is left out of velocities.
Vec3 elp_to_j2000(const Vec3& v, double t) {
    const ElpTable& e = tables::ELP_MPP02;
    const double p = horner(e.p, 6, t);
    const double q = horner(e.q, 6, t);
    const double sq = std::sqrt(1.0 - p * p - q * q);
    return {(1.0 - 2.0 * p * p) * v.x + 2.0 * p * q * v.y + 2.0 * p * sq * v.z,
            2.0 * p * q * v.x + (1.0 - 2.0 * q * q) * v.y - 2.0 * q * sq * v.z,
            -2.0 * p * sq * v.x + 2.0 * q * sq * v.y + (1.0 - 2.0 * p * p - 2.0 * q * q) * v.z};
}

template <bool Rate> void pluto_sums(double tt_jd, Sum& l, Sum& b, Sum& r) {
    const tables::PlutoTable& p = tables::PLUTO_MEEUS;
    const double t = centuries_of(tt_jd);
    const double j = p.j[0] + p.j[1] * t;
    const double s = p.s[0] + p.s[1] * t;
    const double pp = p.p[0] + p.p[1] * t;
    double sl = 0.0, sb = 0.0, sr = 0.0, dl = 0.0, db = 0.0, dr = 0.0;
    for (int k = 0; k < p.count; ++k) {
        const double* row = p.terms[k];
        const double a = deg2rad(row[0] * j + row[1] * s + row[2] * pp);
        const double sa = std::sin(a), ca = std::cos(a);
        sl += row[3] * sa + row[4] * ca;
        sb += row[5] * sa + row[6] * ca;
        sr += row[7] * sa + row[8] * ca;
        if constexpr (Rate) {
            const double da = deg2rad(row[0] * p.j[1] + row[1] * p.s[1] + row[2] * p.p[1]);
            dl += (row[3] * ca - row[4] * sa) * da;
            db += (row[5] * ca - row[6] * sa) * da;
            dr += (row[7] * ca - row[8] * sa) * da;
        }
    }
    l = {deg2rad(sl + p.l[0] + p.l[1] * t), deg2rad(dl + p.l[1])};
    b = {deg2rad(sb + p.b0), deg2rad(db)};
    r = {sr + p.r0, dr};
}

} // namespace

EclipticSpherical vsop87b_spherical(Planet planet, double tt_jd) {
    const Vsop87Table& table = table_of(planet);
    const double t = millennia_of(tt_jd);
    return {wrap_two_pi(vsop_coordinate<false>(table, 0, t).v),
            vsop_coordinate<false>(table, 1, t).v, vsop_coordinate<false>(table, 2, t).v};
}

Vec3 planet_position_au(Planet planet, double tt_jd) {
    const EclipticSpherical s = vsop87b_spherical(planet, tt_jd);
    const double cb = std::cos(s.lat_rad);
    return {s.r * cb * std::cos(s.lon_rad), s.r * cb * std::sin(s.lon_rad),
            s.r * std::sin(s.lat_rad)};
}

StateVector planet_state(Planet planet, double tt_jd) {
    const Vsop87Table& table = table_of(planet);
    const double t = millennia_of(tt_jd);
    return rectangular(vsop_coordinate<true>(table, 0, t), vsop_coordinate<true>(table, 1, t),
                       vsop_coordinate<true>(table, 2, t), 1.0 / DAYS_PER_JULIAN_MILLENNIUM);
}

StateVector planet_state_leading_terms(Planet planet, double tt_jd, int terms) {
    const Vsop87Table& table = table_of(planet);
    const double t = millennia_of(tt_jd);
    return rectangular(vsop_coordinate<true>(table, 0, t, terms),
                       vsop_coordinate<true>(table, 1, t, terms),
                       vsop_coordinate<true>(table, 2, t, terms), 1.0 / DAYS_PER_JULIAN_MILLENNIUM);
}

EclipticSpherical elp_mpp02_spherical(double tt_jd) {
    const Vec3 v = moon_position_au(tt_jd) * KM_PER_AU;
    return {wrap_two_pi(std::atan2(v.y, v.x)), std::atan2(v.z, std::hypot(v.x, v.y)), norm(v)};
}

Vec3 moon_position_au(double tt_jd) {
    const double t = centuries_of(tt_jd);
    Sum l, b, r;
    elp_of_date<false>(t, l, b, r);
    const double cb = std::cos(b.v);
    const Vec3 of_date{r.v * cb * std::cos(l.v), r.v * cb * std::sin(l.v), r.v * std::sin(b.v)};
    return elp_to_j2000(of_date, t) * (1.0 / KM_PER_AU);
}

StateVector moon_state(double tt_jd) {
    const double t = centuries_of(tt_jd);
    Sum l, b, r;
    elp_of_date<true>(t, l, b, r);
    const StateVector s = rectangular(l, b, r, 1.0 / DAYS_PER_JULIAN_CENTURY);
    return {elp_to_j2000(s.pos_au, t) * (1.0 / KM_PER_AU),
            elp_to_j2000(s.vel_au_per_day, t) * (1.0 / KM_PER_AU)};
}

bool pluto_series_covers(double tt_jd) {
    return tt_jd >= PLUTO_SERIES_FIRST_JD && tt_jd <= PLUTO_SERIES_LAST_JD;
}

EclipticSpherical pluto_spherical(double tt_jd) {
    Sum l, b, r;
    pluto_sums<false>(tt_jd, l, b, r);
    return {wrap_two_pi(l.v), b.v, r.v};
}

StateVector pluto_state(double tt_jd) {
    Sum l, b, r;
    pluto_sums<true>(tt_jd, l, b, r);
    return rectangular(l, b, r, 1.0 / DAYS_PER_JULIAN_CENTURY);
}

} // namespace astro
