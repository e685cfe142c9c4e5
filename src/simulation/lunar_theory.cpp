#include "simulation/lunar_theory.hpp"

#include <erfa.h>

#include <cmath>

namespace sim {
namespace {

struct Turn {
    double c;
    double s;
};

const Turn& obliquity() {
    // e = 23.4392911 x pi / 180, multiplication first, as every turn of the model takes it.
    static const Turn t = [] {
        const double eps = astro::deg2rad(astro::OBLIQUITY_J2000_DEG);
        return Turn{std::cos(eps), std::sin(eps)};
    }();
    return t;
}

} // namespace

astro::Vec3 equatorial_to_ecliptic(const astro::Vec3& v) {
    const Turn& e = obliquity();
    return {v.x, v.y * e.c + v.z * e.s, -v.y * e.s + v.z * e.c};
}

astro::Vec3 ecliptic_to_equatorial(const astro::Vec3& v) {
    const Turn& e = obliquity();
    return {v.x, v.y * e.c - v.z * e.s, v.y * e.s + v.z * e.c};
}

MoonState lunar_theory_state(double jd) {
    double pv[2][3];
    eraMoon98(jd, 0.0, pv);
    return {equatorial_to_ecliptic({pv[0][0], pv[0][1], pv[0][2]}),
            equatorial_to_ecliptic({pv[1][0], pv[1][1], pv[1][2]})};
}

} // namespace sim
