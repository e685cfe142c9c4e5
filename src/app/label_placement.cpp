#include "app/label_placement.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <unordered_map>

namespace labels {
namespace {

// QRectF::contains, inline: called for every body of a large catalogue in each frame. The same
// rules: a rectangle of no width or height contains nothing, and the edges belong to it.
struct Span {
    double lo, hi;
};
Span x_span(const QRectF& r) {
    return r.width() < 0 ? Span{r.x() + r.width(), r.x()} : Span{r.x(), r.x() + r.width()};
}
Span y_span(const QRectF& r) {
    return r.height() < 0 ? Span{r.y() + r.height(), r.y()} : Span{r.y(), r.y() + r.height()};
}
bool holds(const QRectF& r, QPointF p) {
    const Span x = x_span(r);
    const Span y = y_span(r);
    return x.lo != x.hi && !(p.x() < x.lo || p.x() > x.hi) && y.lo != y.hi &&
           !(p.y() < y.lo || p.y() > y.hi);
}
bool holds(const QRectF& outer, const QRectF& inner) {
    const Span x1 = x_span(outer);
    const Span x2 = x_span(inner);
    const Span y1 = y_span(outer);
    const Span y2 = y_span(inner);
    return x1.lo != x1.hi && x2.lo != x2.hi && !(x2.lo < x1.lo || x2.hi > x1.hi) &&
           y1.lo != y1.hi && y2.lo != y2.hi && !(y2.lo < y1.lo || y2.hi > y1.hi);
}

// Rectangles and points on screen, bucketed in square cells, so that each overlap test looks at
// the few neighbours of a box instead of every name and body.
class ScreenGrid {
public:
    static constexpr double CELL = 64.0;
    void add_rect(const QRectF& r, int id) {
        for_cells(r, [&](std::int64_t k) { cells_[k].push_back(id); });
    }
    template <class F> bool any_in(const QRectF& r, F&& hit) const {
        bool found = false;
        for_cells(r, [&](std::int64_t k) {
            if (found) {
                return;
            }
            const auto it = cells_.find(k);
            if (it != cells_.end()) {
                for (int id : it->second) {
                    if (hit(id)) {
                        found = true;
                        return;
                    }
                }
            }
        });
        return found;
    }

private:
    static std::int64_t cell(double v) { return static_cast<std::int64_t>(std::floor(v / CELL)); }
    static std::int64_t key(std::int64_t cx, std::int64_t cy) {
        return (cx << 32) ^ (cy & 0xffffffff);
    }
    template <class F> void for_cells(const QRectF& r, F&& f) const {
        for (std::int64_t cx = cell(r.left()); cx <= cell(r.right()); ++cx) {
            for (std::int64_t cy = cell(r.top()); cy <= cell(r.bottom()); ++cy) {
                f(key(cx, cy));
            }
        }
    }
    std::unordered_map<std::int64_t, std::vector<int>> cells_;
};

} // namespace

// Points within `bounds` bucketed in small square cells, in one flat array over the bounds:
// built once per placement for thousands of bodies, where a hash map per cell would cost most of
// the frame. Points outside the bounds are left out.
class PointGrid {
public:
    // Small enough that a minor body's room holds whole cells, whose points need no test.
    static constexpr double CELL = 16.0;
    PointGrid(const std::vector<Disc>& discs, const QRectF& bounds) {
        if (discs.empty() || !bounds.isValid()) {
            return;
        }
        cx0_ = cell(bounds.left());
        cy0_ = cell(bounds.top());
        nx_ = cell(bounds.right()) - cx0_ + 1;
        ny_ = cell(bounds.bottom()) - cy0_ + 1;
        start_.assign(static_cast<std::size_t>(nx_ * ny_ + 1), 0);
        std::vector<std::size_t> at;
        at.reserve(discs.size());
        for (const Disc& d : discs) {
            const bool inside = holds(bounds, d.at);
            at.push_back(inside ? index(d.at) : start_.size());
            if (inside) {
                ++start_[at.back() + 1];
            }
        }
        for (std::size_t k = 1; k < start_.size(); ++k) {
            start_[k] += start_[k - 1];
        }
        // The discs themselves in cell order: a search reads them in a row.
        sorted_.resize(static_cast<std::size_t>(start_.back()));
        std::vector<int> fill(start_.begin(), start_.end() - 1);
        for (std::size_t k = 0; k < discs.size(); ++k) {
            if (at[k] < fill.size()) {
                sorted_[static_cast<std::size_t>(fill[at[k]]++)] = discs[k];
            }
        }
    }
    // Whether hit(disc, inside) holds for some disc in r; `inside` tells that the disc's whole
    // cell lies in r, so that the disc does too.
    template <class F> bool any_in(const QRectF& r, F&& hit) const {
        if (sorted_.empty()) {
            return false;
        }
        const auto [ax, bx, ay, by] = cells_of(r);
        for (std::int64_t cy = ay; cy <= by; ++cy) {
            const double top = static_cast<double>(cy + cy0_) * CELL;
            const bool rows_inside = top >= r.top() && top + CELL <= r.bottom();
            for (std::int64_t cx = ax; cx <= bx; ++cx) {
                const double left = static_cast<double>(cx + cx0_) * CELL;
                const bool inside = rows_inside && left >= r.left() && left + CELL <= r.right();
                const auto c = static_cast<std::size_t>(cy * nx_ + cx);
                for (int k = start_[c]; k < start_[c + 1]; ++k) {
                    if (hit(sorted_[static_cast<std::size_t>(k)], inside)) {
                        return true;
                    }
                }
            }
        }
        return false;
    }

    // Whether a disc of another body than `self` lies in r. Two discs in a cell wholly inside r
    // settle it from the counts alone, without reading any disc.
    bool crowds(const QRectF& r, std::size_t self) const {
        if (sorted_.empty()) {
            return false;
        }
        const auto [ax, bx, ay, by] = cells_of(r);
        for (std::int64_t cy = ay; cy <= by; ++cy) {
            const double top = static_cast<double>(cy + cy0_) * CELL;
            if (!(top >= r.top() && top + CELL <= r.bottom())) {
                continue;
            }
            for (std::int64_t cx = ax; cx <= bx; ++cx) {
                const double left = static_cast<double>(cx + cx0_) * CELL;
                const auto c = static_cast<std::size_t>(cy * nx_ + cx);
                if (left >= r.left() && left + CELL <= r.right() &&
                    start_[c + 1] - start_[c] >= 2) {
                    return true;
                }
            }
        }
        return any_in(r, [&](const Disc& d, bool inside) {
            return d.body != self && (inside || holds(r, d.at));
        });
    }

private:
    // The grid's columns ax..bx and rows ay..by that r touches (empty ranges when none).
    struct CellRange {
        std::int64_t ax, bx, ay, by;
    };
    CellRange cells_of(const QRectF& r) const {
        return {std::max<std::int64_t>(cell(r.left()) - cx0_, 0),
                std::min<std::int64_t>(cell(r.right()) - cx0_, nx_ - 1),
                std::max<std::int64_t>(cell(r.top()) - cy0_, 0),
                std::min<std::int64_t>(cell(r.bottom()) - cy0_, ny_ - 1)};
    }
    // Exact: the cell size is a power of two.
    static std::int64_t cell(double v) { return static_cast<std::int64_t>(std::floor(v / CELL)); }
    std::size_t index(QPointF p) const {
        return static_cast<std::size_t>((cell(p.y()) - cy0_) * nx_ + (cell(p.x()) - cx0_));
    }
    std::int64_t cx0_ = 0, cy0_ = 0, nx_ = 0, ny_ = 0;
    std::vector<int> start_;
    std::vector<Disc> sorted_;
};

Crowding::Crowding(const std::vector<Disc>& discs, const QRectF& visible) {
    // Only a disc within MINOR_LABEL_ROOM_PX of the screen can crowd a name, which stands wholly
    // on it.
    const double reach = MINOR_LABEL_ROOM_PX + 1;
    grid_ = std::make_unique<PointGrid>(discs, visible.adjusted(-reach, -reach, reach, reach));
}

Crowding::~Crowding() = default;

bool Crowding::crowded(const LabelBox& box) const {
    const QRectF room = box.box.adjusted(-MINOR_LABEL_ROOM_PX, -MINOR_LABEL_ROOM_PX,
                                         MINOR_LABEL_ROOM_PX, MINOR_LABEL_ROOM_PX);
    return grid_->crowds(room, box.body);
}

std::vector<std::size_t> place_labels(const std::vector<LabelBox>& boxes,
                                      const std::vector<Disc>& discs, const QRectF& visible) {
    return place_labels(boxes, Crowding(discs, visible), visible);
}

std::vector<std::size_t> place_labels(const std::vector<LabelBox>& boxes, const Crowding& crowding,
                                      const QRectF& visible) {
    // By tier in the given order, then the minor bodies largest first (a stable sort: the
    // catalogue's many bodies of one size keep their order, and need no sorting at all).
    std::vector<std::size_t> order;
    order.reserve(boxes.size());
    for (const Tier tier : {Tier::planet, Tier::satellite, Tier::minor}) {
        for (std::size_t k = 0; k < boxes.size(); ++k) {
            if (boxes[k].tier == tier) {
                order.push_back(k);
            }
        }
    }
    const auto minor_from = std::find_if(order.begin(), order.end(), [&boxes](std::size_t k) {
        return boxes[k].tier == Tier::minor;
    });
    auto larger = [&boxes](std::size_t a, std::size_t b) { return boxes[a].size > boxes[b].size; };
    if (!std::is_sorted(minor_from, order.end(), larger)) {
        std::stable_sort(minor_from, order.end(), larger);
    }

    ScreenGrid placed_grid;
    std::vector<QRectF> placed_rects;
    auto overlaps_placed = [&](const QRectF& r) {
        return placed_grid.any_in(
            r, [&](int id) { return placed_rects[static_cast<std::size_t>(id)].intersects(r); });
    };
    std::vector<std::size_t> placed;
    for (std::size_t k : order) {
        const LabelBox& c = boxes[k];
        const QRectF r = c.box.adjusted(-1, -1, 1, 1);
        // Every condition must hold; those that do not depend on the names placed so far come
        // first, as they turn away most of a crowded catalogue at once.
        if (c.tier == Tier::minor) {
            // Only on screen, with a margin of free sky around the name and from other names.
            if (!holds(visible, c.box)) {
                continue;
            }
            if (crowding.crowded(c)) {
                continue;
            }
            const QRectF spaced = c.box.adjusted(-MINOR_LABEL_SPACING_PX, -MINOR_LABEL_SPACING_PX,
                                                 MINOR_LABEL_SPACING_PX, MINOR_LABEL_SPACING_PX);
            if (overlaps_placed(spaced)) {
                continue;
            }
        }
        if (overlaps_placed(r)) {
            continue;
        }
        placed_grid.add_rect(r, static_cast<int>(placed_rects.size()));
        placed_rects.push_back(r);
        placed.push_back(k);
    }
    return placed;
}

} // namespace labels
