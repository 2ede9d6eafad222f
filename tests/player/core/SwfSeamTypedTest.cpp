// The SWF layer's services of its player, run over the SWF layer's test
// player and over a core player: the API level the movie intake lowers, and
// the quit request that reaches the classic quit byte.
#include "tests/player/core/SeamRigs.h"

#include "tests/support/swfplayer/TestSwfPlayer.h"

#include <gtest/gtest.h>

namespace {

using seam_rigs::SeamTest;

struct StandInSwfRig {
    static constexpr bool kIsCorePlayer = false;
    explicit StandInSwfRig(Krgc::GC* gc) : player(gc) {}
    SwfPlayerServices& services() { return player; }
    ClassicPlayer& classic() { return player; }
    TestSwfPlayer player;
};

struct CoreSwfRig : seam_rigs::CoreRigBase {
    using CoreRigBase::CoreRigBase;
    SwfPlayerServices& services() { return player; }
    ClassicPlayer& classic() { return player; }
};

template <class Rig>
class SwfSeamTypedTest : public SeamTest<Rig> {};

using SwfRigs = ::testing::Types<StandInSwfRig, CoreSwfRig>;
TYPED_TEST_SUITE(SwfSeamTypedTest, SwfRigs, seam_rigs::RigNames);

TYPED_TEST(SwfSeamTypedTest, TheApiLevelOnlyEverGoesDown)
{
    SwfPlayerServices& services = this->rig->services();
    const int32_t start = services.apiLevel();
    struct Step {
        int32_t offered;
        int32_t level;
    };
    for (const Step& s : {Step{start + 5, start}, Step{start - 10, start - 10}, Step{start, start - 10},
                          Step{start - 11, start - 11}}) {
        SCOPED_TRACE(s.offered - start);
        services.lowerApiLevel(s.offered);
        EXPECT_EQ(services.apiLevel(), s.level);
    }
}

TYPED_TEST(SwfSeamTypedTest, AQuitRequestSetsTheClassicQuitByte)
{
    EXPECT_FALSE(this->rig->classic().quitRequested());
    this->rig->services().requestQuit();
    EXPECT_TRUE(this->rig->classic().quitRequested());
}

}  // namespace
