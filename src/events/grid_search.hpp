#pragma once
// The minimum of a function of time sampled on a regular grid, and the coarse-then-fine search
// built on it, shared by the lunar phase, the alignment and the line-up searches.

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

/// A coarse grid around centre, then a fine grid around the coarse result, which carries its
/// value over: the fine stage only replaces it by a sample strictly below it.
template <class F>
Minimum coarse_then_fine(F&& value_at, double centre, const Grid& coarse, const Grid& fine,
                         Minimum start) {
    const Minimum c = grid_minimum(value_at, centre, coarse, start);
    return grid_minimum(value_at, c.t, fine, c);
}

} // namespace events
