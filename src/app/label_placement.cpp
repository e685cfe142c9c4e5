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
    void add_point(QPointF p, int id) { cells_[key(cell(p.x()), cell(p.y()))].push_back(id); }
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

std::vector<std::size_t> place_labels(const std::vector<LabelBox>& boxes,
                                      const std::vector<Disc>& discs, const QRectF& visible) {
    std::vector<std::size_t> order(boxes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&boxes](std::size_t a, std::size_t b) {
        const LabelBox& x = boxes[a];
        const LabelBox& y = boxes[b];
        if (x.tier != y.tier) {
            return x.tier < y.tier;
        }
        return x.tier == Tier::minor && x.size > y.size;
    });

    ScreenGrid discs_on_screen;
    for (std::size_t k = 0; k < discs.size(); ++k) {
        discs_on_screen.add_point(discs[k].at, static_cast<int>(k));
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
        if (overlaps_placed(r)) {
            continue;
        }
        if (c.tier == Tier::minor) {
            // Only on screen, with a margin of free sky around the name and from other names.
            if (!visible.contains(c.box)) {
                continue;
            }
            const QRectF spaced = c.box.adjusted(-MINOR_LABEL_SPACING_PX, -MINOR_LABEL_SPACING_PX,
                                                 MINOR_LABEL_SPACING_PX, MINOR_LABEL_SPACING_PX);
            if (overlaps_placed(spaced)) {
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
        }
        placed_grid.add_rect(r, static_cast<int>(placed_rects.size()));
        placed_rects.push_back(r);
        placed.push_back(k);
    }
    return placed;
}

} // namespace labels
