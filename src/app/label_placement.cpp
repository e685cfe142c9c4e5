#include "app/label_placement.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <unordered_map>

namespace labels {
namespace {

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

// Points within `bounds` bucketed in the same square cells, in one flat array over the bounds:
// built once per placement for thousands of bodies, where a hash map per cell would cost most of
// the frame. Points outside the bounds are left out.
class PointGrid {
public:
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
            const bool inside = bounds.contains(d.at);
            at.push_back(inside ? index(d.at) : start_.size());
            if (inside) {
                ++start_[at.back() + 1];
            }
        }
        for (std::size_t k = 1; k < start_.size(); ++k) {
            start_[k] += start_[k - 1];
        }
        ids_.resize(static_cast<std::size_t>(start_.back()));
        std::vector<int> fill(start_.begin(), start_.end() - 1);
        for (std::size_t k = 0; k < discs.size(); ++k) {
            if (at[k] < fill.size()) {
                ids_[static_cast<std::size_t>(fill[at[k]]++)] = static_cast<int>(k);
            }
        }
    }
    template <class F> bool any_in(const QRectF& r, F&& hit) const {
        if (ids_.empty()) {
            return false;
        }
        const std::int64_t ax = std::max<std::int64_t>(cell(r.left()) - cx0_, 0);
        const std::int64_t bx = std::min<std::int64_t>(cell(r.right()) - cx0_, nx_ - 1);
        const std::int64_t ay = std::max<std::int64_t>(cell(r.top()) - cy0_, 0);
        const std::int64_t by = std::min<std::int64_t>(cell(r.bottom()) - cy0_, ny_ - 1);
        for (std::int64_t cy = ay; cy <= by; ++cy) {
            for (std::int64_t cx = ax; cx <= bx; ++cx) {
                const auto c = static_cast<std::size_t>(cy * nx_ + cx);
                for (int k = start_[c]; k < start_[c + 1]; ++k) {
                    if (hit(ids_[static_cast<std::size_t>(k)])) {
                        return true;
                    }
                }
            }
        }
        return false;
    }

private:
    static std::int64_t cell(double v) {
        return static_cast<std::int64_t>(std::floor(v / ScreenGrid::CELL));
    }
    std::size_t index(QPointF p) const {
        return static_cast<std::size_t>((cell(p.y()) - cy0_) * nx_ + (cell(p.x()) - cx0_));
    }
    std::int64_t cx0_ = 0, cy0_ = 0, nx_ = 0, ny_ = 0;
    std::vector<int> start_;
    std::vector<int> ids_;
};

} // namespace

std::vector<std::size_t> place_labels(const std::vector<LabelBox>& boxes,
                                      const std::vector<Disc>& discs, const QRectF& visible) {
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

    // Only a disc within MINOR_LABEL_ROOM_PX of the screen can crowd a name, which stands wholly
    // on it.
    const double reach = MINOR_LABEL_ROOM_PX + 1;
    const PointGrid discs_on_screen(discs, visible.adjusted(-reach, -reach, reach, reach));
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
            if (!visible.contains(c.box)) {
                continue;
            }
            const QRectF room = c.box.adjusted(-MINOR_LABEL_ROOM_PX, -MINOR_LABEL_ROOM_PX,
                                               MINOR_LABEL_ROOM_PX, MINOR_LABEL_ROOM_PX);
            const bool crowded = discs_on_screen.any_in(room, [&](int id) {
                const Disc& d = discs[static_cast<std::size_t>(id)];
                return d.body != c.body && room.contains(d.at);
            });
            if (crowded) {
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
