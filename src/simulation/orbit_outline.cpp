#include "simulation/orbit_outline.hpp"

#include "astro/angles.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sim {

std::vector<Point2> orbit_outline(const OrbitalEl& el, int count, double r_max_au) {
    std::vector<Point2> out;
    const double e = el.e;
    if (count < 2 || !(std::fabs(el.a) > 0) || !(e >= 0)) {
        return out;
    }
    out.reserve(static_cast<std::size_t>(count));
    auto push = [&](double x, double y) {
        const Vec3 p = astro::rotate_orbit(x, y, el.i_deg, el.Omega_deg, el.omega_deg);
        out.push_back({p.x, p.y});
    };
    if (e < 1.0) {
        // x = a (cos E - e), y = b sin E: equal steps of E bunch the points where the curve
        // turns fastest, at both apsides.
        const double a = el.a;
        const double b = a * std::sqrt(1.0 - e * e);
        for (int k = 0; k < count; ++k) {
            const double E = 2.0 * astro::PI * k / count;
            push(a * (std::cos(E) - e), b * std::sin(E));
        }
        return out;
    }
    const double size = std::fabs(el.a);
    if (e > 1.0) {
        // r = a (e cosh H - 1) reaches r_max at H_max.
        const double q = size * (e - 1.0);
        if (!(r_max_au > q)) {
            return out;
        }
        const double h_max = std::acosh((r_max_au / size + 1.0) / e);
        const double b = size * std::sqrt(e * e - 1.0);
        for (int k = 0; k < count; ++k) {
            const double H = -h_max + 2.0 * h_max * k / (count - 1);
            push(size * (e - std::cosh(H)), b * std::sinh(H));
        }
        return out;
    }
    // Parabola, s = tan(nu / 2): r = q (1 + s^2), x = q (1 - s^2), y = 2 q s.
    const double q = size;
    if (!(r_max_au > q)) {
        return out;
    }
    const double s_max = std::sqrt(r_max_au / q - 1.0);
    for (int k = 0; k < count; ++k) {
        const double s = -s_max + 2.0 * s_max * k / (count - 1);
        push(q * (1.0 - s * s), 2.0 * q * s);
    }
    return out;
}

ApsisDistances apsis_distances(const OrbitalEl& el) {
    const double size = std::fabs(el.a);
    if (el.e < 1.0) {
        return {el.a * (1.0 - el.e), el.a * (1.0 + el.e)};
    }
    const double q = el.e > 1.0 ? size * (el.e - 1.0) : size;
    return {q, std::numeric_limits<double>::infinity()};
}

int outline_samples(double size_au, double px_per_au, double tolerance_px, int min_count,
                    int max_count) {
    // A chord over an angle step d strays about size d^2 / 8 from the curve.
    const double wanted = 2.0 * astro::PI * std::sqrt(size_au * px_per_au / (8.0 * tolerance_px));
    int count = min_count;
    while (count < max_count && count < wanted) {
        count *= 2;
    }
    return std::min(count, max_count);
}

} // namespace sim
