#pragma once
// The minimum of a function of time sampled on a regular grid, for the line-up search of the
// oppositions and conjunctions.

namespace events {

/// Samples at centre + (i * step_num) / step_den for i = first..last. The step is kept as a
/// fraction so that every sample is computed the same way whatever the search.
struct Grid {
    int first = 0;
    int last = 0;
    double step_num = 1.0;
    double step_den = 1.0;
};

/// A sample instant and its value.
struct Minimum {
    double t = 0.0;
    double value = 0.0;
};

/// Scans the grid around centre in order and returns the sample whose value is strictly below
/// every earlier one and below `best`; `best` itself when none is. Among equal values the
/// earliest wins.
template <class F>
Minimum grid_minimum(F&& value_at, double centre, const Grid& grid, Minimum best) {
    for (int i = grid.first; i <= grid.last; ++i) {
        const double t = centre + (i * grid.step_num) / grid.step_den;
        const double v = value_at(t);
        if (v < best.value) {
            best = {t, v};
        }
    }
    return best;
}

} // namespace events
