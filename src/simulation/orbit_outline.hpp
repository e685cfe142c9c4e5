#pragma once
// The drawn shape of an orbit: points on the conic itself, sampled by eccentric (or hyperbolic)
// anomaly rather than by time, so that a comet's turn about perihelion is as smooth as its slow
// arc far out. The shape depends on the elements only; where the body is on it is not sampled.

#include "simulation/solar_system.hpp"

#include <vector>

namespace sim {

/// Points of the orbit of `el` about its focus, in AU on ecliptic axes (z dropped), rotated as
/// position_at rotates a position (argument of perihelion, node, inclination; no precession).
/// A closed orbit (e < 1) gives `count` points at eccentric anomalies 2 pi k / count from
/// perihelion, not repeating the first; the caller closes the figure. An open orbit (e >= 1)
/// gives `count` points of the arc whose distance from the focus is at most r_max_au, from the
/// incoming end to the outgoing one, and nothing when its perihelion lies beyond r_max_au. An
/// orbit without size, or count < 2, gives nothing.
std::vector<Point2> orbit_outline(const OrbitalEl& el, int count, double r_max_au);

/// Perihelion and aphelion distances in AU of the orbit of `el` (q = a (1 - e); Q = a (1 + e), or
/// infinity for an open orbit, whose `a` is the perihelion distance when e = 1).
struct ApsisDistances {
    double q = 0.0;
    double Q = 0.0;
};
ApsisDistances apsis_distances(const OrbitalEl& el);

/// How many points orbit_outline needs so that no chord strays more than tolerance_px from the
/// true curve at px_per_au pixels per AU: about 2 pi sqrt(size px_per_au / (8 tolerance_px)) for a
/// conic of size `size_au` (the semi-major axis, or the drawn extent of an open orbit), raised to
/// a power of two between min_count and max_count so that small zoom steps keep the same shape.
int outline_samples(double size_au, double px_per_au, double tolerance_px, int min_count,
                    int max_count);

/// How an orbit about the Sun is drawn at px_per_au pixels per AU: with `samples` points of
/// orbit_outline(el, samples, r_max_au), or not at all (samples 0) when its farthest drawn point
/// lies within covered_px - 2 pixels of its focus, wholly under the Sun's disc of covered_px
/// pixels. An open orbit is drawn out to r_max_au = max(open_extent_au, 3 q); the sample count is
/// outline_samples of the semi-major axis (the drawn extent of an open orbit).
struct OrbitDetail {
    int samples = 0;
    double r_max_au = 0.0;
};
OrbitDetail orbit_detail(const OrbitalEl& el, double px_per_au, double covered_px,
                         double tolerance_px, int min_count, int max_count, double open_extent_au);

} // namespace sim
