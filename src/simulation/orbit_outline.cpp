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
    // astro::rotate_orbit term by term, its sines and cosines taken once for all the points.
    const double w = astro::deg2rad(el.omega_deg);
    const double node = astro::deg2rad(el.Omega_deg);
    const double inc = astro::deg2rad(el.i_deg);
    const double cw = std::cos(w), sw = std::sin(w), ci = std::cos(inc), si = std::sin(inc);
    const double cO = std::cos(node), sO = std::sin(node);
    auto push = [&](double x, double y) {
        const double x1 = x * cw - y * sw;
        const double y1 = x * sw + y * cw;
        const double z1 = 0.0;
        const double y2 = y1 * ci - z1 * si;
        out.push_back({x1 * cO - y2 * sO, x1 * sO + y2 * cO});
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

OrbitDetail orbit_detail(const OrbitalEl& el, double px_per_au, double covered_px,
                         double tolerance_px, int min_count, int max_count, double open_extent_au) {
    const ApsisDistances apsides = apsis_distances(el);
    const bool open = el.e >= 1.0;
    OrbitDetail d;
    d.r_max_au = open ? std::max(open_extent_au, 3 * apsides.q) : 0.0;
    // A line strays up to a pixel each side of its points (antialiasing): one whose farthest
    // point stays a pixel inside the covering disc is never seen.
    const double reach_px = (open ? d.r_max_au : apsides.Q) * px_per_au;
    if (!(reach_px + 2.0 < covered_px)) {
        d.samples = outline_samples(open ? d.r_max_au : el.a, px_per_au, tolerance_px, min_count,
                                    max_count);
    }
    return d;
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
