#pragma once
// Which names of the orbit view are drawn: a rule on rectangles in screen pixels, with no widgets,
// so that it can be checked case by case.

#include <QPointF>
#include <QRectF>

#include <cstddef>
#include <memory>
#include <vector>

namespace labels {

/// A minor body's name needs this much sky, in pixels, free of other bodies around it, and this
/// much space from other names: in a crowded belt the names wait until the zoom spreads the
/// bodies out.
inline constexpr double MINOR_LABEL_ROOM_PX = 14;
inline constexpr double MINOR_LABEL_SPACING_PX = 12;

/// Placement order: planets and the body at the centre, then satellites, then minor bodies.
enum class Tier { planet = 0, satellite = 1, minor = 2 };

/// One name that asks to be drawn.
struct LabelBox {
    std::size_t body = 0; ///< the body it names
    Tier tier = Tier::planet;
    /// The body's true radius: among minor bodies the larger are named first.
    double size = 0.0;
    QRectF box; ///< where the name would stand, in screen pixels
};

/// A body drawn on screen, for the patch of free sky a minor body's name needs.
struct Disc {
    std::size_t body = 0;
    QPointF at; ///< in screen pixels
};

class PointGrid;

/// The discs on and near the screen `visible`, bucketed for the room a minor body's name needs.
class Crowding {
public:
    Crowding(const std::vector<Disc>& discs, const QRectF& visible);
    ~Crowding();
    Crowding(const Crowding&) = delete;
    Crowding& operator=(const Crowding&) = delete;
    /// Whether another body's disc lies within MINOR_LABEL_ROOM_PX of the box. A name only grows
    /// to the right of where it stands: one crowded with no width at all is crowded at any width.
    bool crowded(const LabelBox& box) const;

private:
    std::unique_ptr<PointGrid> grid_;
};

/// The names that have room, as indices into `boxes` in the order they are placed. A name is
/// placed only when its box (grown by one pixel) overlaps no name placed before it, taken by
/// tier and, among minor bodies, largest first (else in the given order). A minor body's name also
/// has to lie wholly inside `visible`, keep MINOR_LABEL_SPACING_PX from every placed name and
/// have no other body's disc within MINOR_LABEL_ROOM_PX of its box.
std::vector<std::size_t> place_labels(const std::vector<LabelBox>& boxes,
                                      const std::vector<Disc>& discs, const QRectF& visible);
/// place_labels with the discs already bucketed for the same `visible`.
std::vector<std::size_t> place_labels(const std::vector<LabelBox>& boxes, const Crowding& crowding,
                                      const QRectF& visible);

} // namespace labels
