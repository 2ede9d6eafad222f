// The ten places of the memory game's room, with the main timeline's slots of
// each place's icon clip (the picture to remember) and object selector clip
// (the player's answer), where both stand when shown, and the first level that
// uses the place. A level uses its own places and those of every lower level.
// The game shows a level's places in four groups, each gated on the level:
// (3, 6, 9, 10), then (4, 7) from level 2, (2, 8) from level 3 and (1, 5) at
// level 4; within a group it sets every y first, then every x. A check walks
// the level's places in ascending order.
//
// variantForDraw turns a draw r = Math.random() * 10 into the variant of a
// place, 1 to 10, applying the game's range tests in their order, each one
// that holds overriding the earlier ones (so r = 1 exactly gives 2).
#pragma once

#include "app.ids.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

namespace tolvane::aot::app::memory {

namespace timeline_slot = ::tolvane::aot::app::MainTimeline::slot;

struct Place {
    int32_t number;         // 1 to 10
    uint32_t iconSlot;      // icono<number>
    uint32_t selectorSlot;  // objeto<number>
    uint32_t drawSlot;      // num<number>: the variant drawn for the place
    int32_t x;
    int32_t y;
    int32_t firstLevel;
};

inline constexpr int32_t kPlaceCount = 10;
inline constexpr int32_t kLastLevel = 4;

// By place number (index number - 1).
inline constexpr std::array<Place, kPlaceCount> kPlaces = {{
    {1, timeline_slot::icono1, timeline_slot::objeto1, timeline_slot::num1, 9, 50, 4},
    {2, timeline_slot::icono2, timeline_slot::objeto2, timeline_slot::num2, 80, 52, 3},
    {3, timeline_slot::icono3, timeline_slot::objeto3, timeline_slot::num3, 44, 79, 1},
    {4, timeline_slot::icono4, timeline_slot::objeto4, timeline_slot::num4, 19, 118, 2},
    {5, timeline_slot::icono5, timeline_slot::objeto5, timeline_slot::num5, 168, 17, 4},
    {6, timeline_slot::icono6, timeline_slot::objeto6, timeline_slot::num6, 129, 87, 1},
    {7, timeline_slot::icono7, timeline_slot::objeto7, timeline_slot::num7, 112, 172, 2},
    {8, timeline_slot::icono8, timeline_slot::objeto8, timeline_slot::num8, 209, 60, 3},
    {9, timeline_slot::icono9, timeline_slot::objeto9, timeline_slot::num9, 263, 99, 1},
    {10, timeline_slot::icono10, timeline_slot::objeto10, timeline_slot::num10, 390, 54, 1},
}};

constexpr const Place& place(int32_t number)
{
    return kPlaces[static_cast<size_t>(number - 1)];
}

// The showing groups in order; a group is shown when the level is above its
// gate (its places' first level minus 1).
struct ShowGroup {
    int32_t gate;
    std::array<int32_t, 4> places;
    int32_t count;
};
inline constexpr std::array<ShowGroup, 4> kShowGroups = {{
    {0, {3, 6, 9, 10}, 4},
    {1, {4, 7, 0, 0}, 2},
    {2, {2, 8, 0, 0}, 2},
    {3, {1, 5, 0, 0}, 2},
}};

// The places a check compares at a level, in ascending order.
struct CheckOrder {
    std::array<int32_t, kPlaceCount> places;
    int32_t count;
};
constexpr CheckOrder checkOrder(int32_t level)
{
    CheckOrder order{};
    for (const Place& p : kPlaces) {
        if (p.firstLevel <= level)
            order.places[static_cast<size_t>(order.count++)] = p.number;
    }
    return order;
}

// The range tests of a draw, in the order the game applies them: lower bound
// (inclusive), upper bound (inclusive only where said), the variant.
struct VariantTest {
    double low;
    double high;
    bool highInclusive;
    int32_t variant;
};
inline constexpr double kNoBound = std::numeric_limits<double>::infinity();
inline constexpr std::array<VariantTest, 10> kVariantTests = {{
    {-kNoBound, 1, true, 1},
    {1, 2, false, 2},
    {2, 3, false, 3},
    {3, 4, false, 4},
    {4, 5, false, 5},
    {5, 6, false, 6},
    {6, 7, false, 7},
    {7, 8, false, 8},
    {8, 9, false, 9},
    {9, kNoBound, true, 10},
}};

// The variant of the last test that holds for r; none for NaN, where the game
// keeps the variant it drew before.
constexpr std::optional<int32_t> variantForDraw(double r)
{
    std::optional<int32_t> variant;
    for (const VariantTest& test : kVariantTests) {
        const bool below = test.highInclusive ? r <= test.high : r < test.high;
        if (test.low <= r && below)
            variant = test.variant;
    }
    return variant;
}

static_assert(checkOrder(1).count == 4 && checkOrder(2).count == 6 && checkOrder(3).count == 8 &&
              checkOrder(4).count == 10);
static_assert(*variantForDraw(1) == 2 && *variantForDraw(9) == 10 && *variantForDraw(0) == 1);

}  // namespace tolvane::aot::app::memory
