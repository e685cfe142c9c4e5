// Which names of the orbit view are drawn, as a rule on rectangles: overlap, placing order, and
// the extra room a minor body's name needs.
#include "app/label_placement.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using labels::Disc;
using labels::LabelBox;
using labels::Tier;

// A name 40 x 10 pixels whose top left corner is at (x, y).
LabelBox name_at(std::size_t body, Tier tier, double x, double y, double size = 0.0) {
    return {body, tier, size, QRectF(x, y, 40, 10)};
}

const QRectF SCREEN(0, 0, 800, 600);

TEST(LabelPlacement, NamesTakeTheirTurnAndNeedRoom) {
    struct Case {
        const char* name;
        std::vector<LabelBox> boxes;
        std::vector<Disc> discs;
        std::vector<std::size_t> placed; // indices into boxes, in placing order
    } cases[] = {
        {"apart: all placed, planets before satellites before minor bodies",
         {name_at(0, Tier::minor, 400, 400), name_at(1, Tier::satellite, 100, 300),
          name_at(2, Tier::planet, 100, 100)},
         {},
         {2, 1, 0}},
        {"a planet's name wins over a satellite listed before it",
         {name_at(0, Tier::satellite, 100, 100), name_at(1, Tier::planet, 120, 105)},
         {},
         {1}},
        {"within one tier the first listed wins",
         {name_at(0, Tier::planet, 100, 100), name_at(1, Tier::planet, 130, 100)},
         {},
         {0}},
        {"one pixel of margin each: a gap of 1.5 px is an overlap",
         {name_at(0, Tier::planet, 100, 100), name_at(1, Tier::planet, 141.5, 100)},
         {},
         {0}},
        {"a gap of 2.5 px is not",
         {name_at(0, Tier::planet, 100, 100), name_at(1, Tier::planet, 142.5, 100)},
         {},
         {0, 1}},
        {"planets and satellites may stand off screen",
         {name_at(0, Tier::planet, -100, 100), name_at(1, Tier::satellite, 790, 100)},
         {},
         {0, 1}},
        {"a minor body's name only wholly on screen",
         {name_at(0, Tier::minor, 790, 100), name_at(1, Tier::minor, 300, 300)},
         {},
         {1}},
        {"a minor body's name keeps 12 px from other names",
         {name_at(0, Tier::planet, 100, 100), name_at(1, Tier::minor, 150, 100),
          name_at(2, Tier::minor, 100, 125)},
         {},
         {0, 2}},
        {"the larger minor body is named first, whatever the order",
         {name_at(0, Tier::minor, 300, 300, 1e-6), name_at(1, Tier::minor, 310, 302, 5e-6)},
         {},
         {1}},
        {"another body within 14 px of a minor body's name keeps it unnamed",
         {name_at(0, Tier::minor, 300, 300), name_at(1, Tier::minor, 500, 300)},
         {{0, {295, 305}}, {7, {350, 305}}, {1, {495, 305}}, {8, {560, 305}}},
         {1}},
        {"two bodies well inside a minor body's room keep it unnamed",
         {name_at(0, Tier::minor, 300, 300)},
         {{0, {299, 299}}, {7, {320, 310}}, {8, {324, 314}}},
         {}},
        {"bodies just past the room's edge leave it free, however many",
         {name_at(0, Tier::minor, 300, 300)},
         {{0, {299, 299}}, {7, {354.5, 305}}, {8, {360, 310}}, {9, {300, 324.5}}},
         {0}},
        {"the room's edge belongs to it",
         {name_at(0, Tier::minor, 300, 300)},
         {{0, {299, 299}}, {7, {354, 324}}},
         {}},
        {"a minor body's own disc never crowds its name",
         {name_at(0, Tier::planet, 300, 300), name_at(1, Tier::minor, 300, 330)},
         {{0, {300, 300}}, {1, {299, 335}}},
         {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(labels::place_labels(c.boxes, c.discs, SCREEN), c.placed);
    }
}

} // namespace
