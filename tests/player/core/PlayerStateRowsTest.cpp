// The full-screen source rectangle's clamp: each side is cut to 2880
// pixels from its minimum, empty and extreme rectangles included.
#include "tests/player/core/CoreTest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace player_state_rows_test {

class PlayerStateRowsTest : public CoreTest {};

TEST_F(PlayerStateRowsTest, FullScreenSourceRectIsCutTo2880EachWay)
{
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* name;
        SRECT given;
        SRECT clamped;
    };
    const Case cases[] = {
        {"4000 wide", {0, 4000, 0, 100}, {0, 2880, 0, 100}},
        {"4000 high from an offset", {10, 110, -500, 3500}, {10, 110, -500, 2380}},
        {"exactly 2880 both ways", {5, 2885, 7, 2887}, {5, 2885, 7, 2887}},
        {"2879 wide stays", {0, 2879, 0, 2879}, {0, 2879, 0, 2879}},
        {"empty stays empty",
         {kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate},
         {kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate}},
        {"inverted stays", {100, 0, 100, 0}, {100, 0, 100, 0}},
        {"whole 32-bit range", {kMin, kMax, kMin, kMax}, {kMin, kMin + 2880, kMin, kMin + 2880}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player->m_fullScreenSourceRect = c.given;
        player->clampFullScreenSourceRect();
        EXPECT_EQ(player->m_fullScreenSourceRect, c.clamped);
        player->clampFullScreenSourceRect();
        EXPECT_EQ(player->m_fullScreenSourceRect, c.clamped) << "a clamped rectangle stays as it is";
    }
}

}  // namespace player_state_rows_test
