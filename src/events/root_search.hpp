#pragma once
// Instants where a smooth function of time crosses zero or comes closest to zero, shared by the
// lunar phases, the eclipses and the Sun's rise and set.

#include "astro/angles.hpp"

#include <cmath>

namespace events {

/// The zero of f between a and b, where f(a) and f(b) differ in sign (f(a) < 0 <= f(b) or the
/// reverse), by the Illinois variant of the false-position method to within tol_days.
template <class F>
double bracketed_root_jd(F&& f, double a, double b, double fa, double fb, double tol_days = 1e-7) {
    int side = 0;
    double c = a;
    for (int iter = 0; iter < 60; ++iter) {
        c = (a * fb - b * fa) / (fb - fa);
        if (!(c > std::fmin(a, b) && c < std::fmax(a, b))) {
            c = (a + b) / 2; // the secant left the bracket: bisect
        }
        const double fc = f(c);
        if (fc == 0.0 || std::fabs(b - a) < tol_days) {
            return c;
        }
        if ((fc < 0) == (fb < 0)) {
            b = c;
            fb = fc;
            if (side == -1) {
                fa /= 2;
            }
            side = -1;
        } else {
            a = c;
            fa = fc;
            if (side == 1) {
                fb /= 2;
            }
            side = 1;
        }
        if (std::fabs(b - a) < tol_days) {
            return (a + b) / 2;
        }
    }
    return c;
}

/// The first zero of f met walking from `from` by `step_days` (negative to walk back), at most
/// max_steps steps; f(from) must be below zero. Returns the last sample reached when f stays
/// below zero all the way.
template <class F> double first_crossing_jd(F&& f, double from, double step_days, int max_steps) {
    double t0 = from;
    double f0 = f(from);
    for (int k = 1; k <= max_steps; ++k) {
        const double t1 = from + k * step_days;
        const double f1 = f(t1);
        if (f1 >= 0) {
            return bracketed_root_jd(f, t0, t1, f0, f1);
        }
        t0 = t1;
        f0 = f1;
    }
    return t0;
}

/// The instant near `guess` where the point offset(t) (any units, a vector that moves nearly
/// uniformly) passes closest to the origin: Newton's method on the derivative of |offset|^2
/// with derivatives from samples one minute apart.
template <class F> double closest_approach_jd(F&& offset, double guess) {
    constexpr double H = 1.0 / 1440.0;
    auto dot = [](const astro::Vec3& a, const astro::Vec3& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z;
    };
    double t = guess;
    for (int iter = 0; iter < 8; ++iter) {
        const astro::Vec3 p = offset(t);
        const astro::Vec3 pm = offset(t - H);
        const astro::Vec3 pp = offset(t + H);
        const astro::Vec3 v{(pp.x - pm.x) / (2 * H), (pp.y - pm.y) / (2 * H),
                            (pp.z - pm.z) / (2 * H)};
        const astro::Vec3 a{(pp.x - 2 * p.x + pm.x) / (H * H), (pp.y - 2 * p.y + pm.y) / (H * H),
                            (pp.z - 2 * p.z + pm.z) / (H * H)};
        const double curvature = dot(v, v) + dot(p, a);
        if (!(curvature > 0)) {
            break;
        }
        double dt = -dot(p, v) / curvature;
        dt = std::fmax(-0.5, std::fmin(0.5, dt));
        t += dt;
        if (std::fabs(dt) < 1e-7) {
            break;
        }
    }
    return t;
}

} // namespace events
