// The rasteriser's services to its player, run over the raster layer's
// recording stand-in and over a core player: the version answers, edge
// allocation, the shared gradient ramps, the bitmap size rule, the player's
// cache and lock, the quit request, and the sampler entries.
#include "tests/player/core/SeamRigs.h"

#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "render/software/Gradient.h"
#include "render/software/REdge.h"
#include "tests/support/raster/FakeRasterPlayer.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Sampler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

using seam_rigs::SeamTest;

// Answers the tests' questions from the recording fake's counters and flags, with no script core
// involved. It offers the same calls as the core rig below, so one test body serves both.
struct StandInRasterRig {
    static constexpr bool kIsCorePlayer = false;
    explicit StandInRasterRig(Krgc::GC*) {}
    // The same object as record(), seen through the interface under test; record() gives access to
    // the player's own fields for comparison.
    RasterPlayerServices& services() { return player; }
    RasterPlayer& record() { return player; }
    void setVersion(int version) { player.version = version; }
    // A flag is enough for the fake, while the core rig has to build a whole script core.
    void setSampler() { player.hasSampler = true; }
    bool quitRequested() const { return player.quitRequests > 0; }
    int32_t liveEdges() const { return player.liveEdges(); }
    bool holdsRamps() const { return player.rampReferences() > 0; }
    raster_test::FakeRasterPlayer player;
};

// Puts the same questions to a real core player, which comes with the base rig, as does
// setVersion().
struct CoreRasterRig : seam_rigs::CoreRigBase {
    using CoreRigBase::CoreRigBase;
    RasterPlayerServices& services() { return player; }
    RasterPlayer& record() { return player; }
    // The player's script core with a sampler (the core deletes it).
    void setSampler()
    {
        // The libraries are registered first so that they are available when the script core is
        // created.
        tolvane::registerCoreLibrary();
        tolvane::registerApiLibrary();
        player.createVmCore();
        // If no core came up, no sampler is set, and the test then fails on its push instead of
        // crashing here.
        if (tolvane::AvmCore* core = player.scriptCore())
            core->sampler = core->createSampler();
    }
    bool quitRequested() { return player.quitRequested(); }
    int32_t liveEdges() const { return static_cast<int32_t>(player.liveEdgeCount()); }
    bool holdsRamps() const { return player.gradientRampCount() > 0; }
};

// Each test below runs once per rig. The rig lives in a base class that depends on the template
// parameter, so the tests have to reach it as this->rig.
template <class Rig>
class RasterSeamTypedTest : public SeamTest<Rig> {};

using RasterRigs = ::testing::Types<StandInRasterRig, CoreRasterRig>;
TYPED_TEST_SUITE(RasterSeamTypedTest, RasterRigs, seam_rigs::RigNames);

// A two-colour gradient over the full ratio range, 0 to 255. The entries after the second are
// zeroed, so equal arguments give equal definitions.
GradientDefinition twoStopsOf(uint32_t first, uint32_t second)
{
    GradientDefinition definition{};
    definition.count = 2;
    definition.ratios[0] = 0;
    definition.ratios[1] = 255;
    definition.colors[0] = first;
    definition.colors[1] = second;
    return definition;
}

TYPED_TEST(RasterSeamTypedTest, TheVersionAndItsEightOrLaterAnswerAgree)
{
    RasterPlayerServices& services = this->rig->services();
    // 7 and 8 lie on either side of the change in the second answer.
    for (int version : {5, 7, 8, 9, 10}) {
        SCOPED_TRACE(version);
        this->rig->setVersion(version);
        EXPECT_EQ(services.currentVersion(), version);
        EXPECT_EQ(services.isVersion8OrLater(), version >= 8);
    }
}

TYPED_TEST(RasterSeamTypedTest, EdgesAreDistinctWritableAndGivenBack)
{
    RasterPlayerServices& services = this->rig->services();
    // Counts are compared with this starting value, so edges that a rig may already hold do not
    // matter.
    const int32_t before = this->rig->liveEdges();
    constexpr int kEdges = 300;
    // The second round allocates again after everything was given back, so reused edges must pass
    // the same checks.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<REdge*> edges;
        std::set<REdge*> distinct;
        for (int i = 0; i < kEdges; ++i) {
            REdge* edge = services.allocateEdge();
            ASSERT_NE(edge, nullptr);
            // Overwrites the whole edge, so handing out too little memory would damage a
            // neighbour, and freeEdge() cannot count on anything left in the contents.
            std::memset(static_cast<void*>(edge), 0xA5, sizeof(REdge));
            edges.push_back(edge);
            distinct.insert(edge);
        }
        // The set drops duplicates, so its size reaches 300 only if no edge was handed out twice
        // while still in use.
        EXPECT_EQ(distinct.size(), static_cast<size_t>(kEdges));
        EXPECT_EQ(this->rig->liveEdges(), before + kEdges);
        for (REdge* edge : edges)
            services.freeEdge(edge);
        EXPECT_EQ(this->rig->liveEdges(), before);
    }
}

// Checks sharing by pointer and content by value: equal definitions must give the same ramp, and
// each ramp must equal one built directly with gradientBuildRamp().
TYPED_TEST(RasterSeamTypedTest, OneRampPerGradientBuiltAsTheRampBuilderBuildsIt)
{
    RasterPlayerServices& services = this->rig->services();
    const GradientDefinition blackToWhite = twoStopsOf(0xFF000000, 0xFFFFFFFF);
    const GradientDefinition greenToPink = twoStopsOf(0xFF00FF00, 0xFFFF00FF);
    const GradientRamp* first = services.acquireGradientRamp(blackToWhite, 0);
    const GradientRamp* again = services.acquireGradientRamp(blackToWhite, 0);
    const GradientRamp* other = services.acquireGradientRamp(greenToPink, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(first, again) << "an equal gradient shares the ramp";
    EXPECT_NE(first, other);
    GradientRamp expected{};
    gradientBuildRamp(&expected, &blackToWhite, 0);
    EXPECT_EQ(*first, expected);
    gradientBuildRamp(&expected, &greenToPink, 0);
    EXPECT_EQ(*other, expected);
    EXPECT_TRUE(this->rig->holdsRamps());
    // The shared ramp stays until its last holder gives it back.
    services.releaseGradientRamp(first);
    // The black-to-white ramp had two holders; one release leaves one, so this call must find the
    // same ramp, and it brings the count back to two.
    EXPECT_EQ(services.acquireGradientRamp(blackToWhite, 0), again);
    // first and again are the same pointer, so this loop releases that ramp twice and the other
    // once, which matches the holds still open.
    for (const GradientRamp* ramp : {first, again, other})
        services.releaseGradientRamp(ramp);
    EXPECT_FALSE(this->rig->holdsRamps());
}

TYPED_TEST(RasterSeamTypedTest, BitmapsBeyondTheLargestSideAreRefused)
{
    this->rig->setVersion(10);
    struct Case {
        int32_t width, height;
        bool valid;
    };
    // One long side is enough for a refusal, even when the bitmap has few pixels, as with 9000x1.
    // The cases place the limit somewhere from 2048 up to below 9000 without fixing it.
    for (const Case& c : {Case{1, 1, true}, Case{2048, 2048, true}, Case{9000, 1, false}, Case{1, 9000, false},
                          Case{20000, 20000, false}}) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(this->rig->services().isValidBitmapSize(c.width, c.height), c.valid);
    }
}

TYPED_TEST(RasterSeamTypedTest, TheCacheTheLockAndTheProcessorsAreThePlayers)
{
    RasterPlayerServices& services = this->rig->services();
    // Compares addresses, so a copy of the cache or a second one would fail.
    EXPECT_EQ(services.bitmapCache(), &this->rig->record().m_bitmapCache);
    EXPECT_EQ(services.bitmapCache(), services.bitmapCache());
    Krgc::SpinLock& lock = services.renderSpinLock();
    EXPECT_EQ(&lock, &services.renderSpinLock());
    // Taking the lock shows that it was free; a spin lock already held would keep the test waiting
    // here. It is released at once for later users.
    lock.lock();
    lock.unlock();
    EXPECT_GE(services.processorCount(), 1);
}

TYPED_TEST(RasterSeamTypedTest, AQuitRequestReachesThePlayer)
{
    // Asked first, so that the answer after the request is known to come from the request.
    EXPECT_FALSE(this->rig->quitRequested());
    this->rig->services().requestQuit();
    EXPECT_TRUE(this->rig->quitRequested());
}

TYPED_TEST(RasterSeamTypedTest, WithoutASamplerNoEntryIsPushed)
{
    // False means that nothing was pushed, so there is no pop here.
    EXPECT_FALSE(this->rig->services().pushSamplerEntry("[render]"));
}

TYPED_TEST(RasterSeamTypedTest, WithASamplerTheRenderLabelIsPushed)
{
    this->rig->setSampler();
    EXPECT_TRUE(this->rig->services().pushSamplerEntry("[render]"));
    // Balances the successful push, so no entry is left behind when the rig is taken down.
    this->rig->services().popSamplerEntry();
}

}  // namespace
