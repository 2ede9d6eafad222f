// The player record's own lines that answer from its fields (the supported
// gesture names), and the tick's entry protocol around an out-of-memory
// abort: the script core's call stack is restored, and the abort that the
// heap really performs (no test hand on its destruction) still leaves the
// next tick to destroy the player.
#include "tests/player/core/CoreTest.h"

#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "vm/core/AvmCore.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/Sampler.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/HeapEntryFrame.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// A platform player with gesture events, whose list of gesture names is
// made on first demand (counted).
class GesturePlatformPlayer : public coreplayer_test::HeadlessCorePlayer {
public:
    using HeadlessCorePlayer::HeadlessCorePlayer;
    int supportedInputModes() override { return kInputTouch | kInputGesture; }
    void ensureSupportedGestures() override
    {
        ++ensures;
        if (!m_supportedGestures)
            m_supportedGestures = std::make_unique<Names>(Names{"pan", "zoom"});
    }
    int ensures = 0;
};

class RecordLinesTest : public CoreTest {
protected:
    static constexpr uint32_t kTouchAndGestures = 3;
};

TEST_F(RecordLinesTest, TheBasePlayerKeepsTheGestureNamesItIsGivenAndHandsOutCopies)
{
    EXPECT_EQ(player->supportedGestures(), nullptr) << "the base platform makes none";
    const Names given{"swipe", "rotate"};
    player->setSupportedGestures(&given);
    std::unique_ptr<Names> first = player->supportedGestures();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, given);
    first->push_back("changed by the caller");
    std::unique_ptr<Names> second = player->supportedGestures();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(*second, given) << "each answer is a new list";

    struct Case {
        const char* what;
        bool null;
    };
    for (const Case& c : {Case{"an empty list", false}, Case{"no list", true}}) {
        SCOPED_TRACE(c.what);
        globals.setInputModeWord(kTouchAndGestures);
        player->setSupportedGestures(&given);
        EXPECT_EQ(globals.inputModeWord(), kTouchAndGestures) << "a list with names keeps the modes";
        const Names empty;
        player->setSupportedGestures(c.null ? nullptr : &empty);
        EXPECT_EQ(player->supportedGestures(), nullptr);
        EXPECT_EQ(player->m_supportedGestures, nullptr);
        EXPECT_EQ(globals.inputModeWord(), 1u) << "gestures leave the input modes; touch stays";
    }
}

TEST_F(RecordLinesTest, APlatformWithGestureEventsMakesItsListOnFirstDemand)
{
    player.reset();
    auto* platform = new GesturePlatformPlayer(&globals, gc);
    player.reset(platform);
    std::unique_ptr<Names> names = player->supportedGestures();
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(*names, (Names{"pan", "zoom"}));
    EXPECT_EQ(platform->ensures, 1);
    const Names given{"press-and-tap"};
    player->setSupportedGestures(&given);
    EXPECT_EQ(*player->supportedGestures(), given) << "given names replace the made ones";
    player->setSupportedGestures(nullptr);
    EXPECT_EQ(*player->supportedGestures(), (Names{"pan", "zoom"})) << "emptied, then made again";
    EXPECT_EQ(platform->ensures, 3);
}

// The sampler's clock in the frame-mark test: a fixed microsecond.
uint64_t frameMarkClock()
{
    return 5000000;
}

TEST_F(RecordLinesTest, ThePreCheckMarksTheFrameForTheSamplerEvenWhenPaused)
{
    tolvane::registerCoreLibrary();
    tolvane::registerApiLibrary();
    player->createVmCore();
    tolvane::AvmCore* core = player->scriptCore();
    ASSERT_NE(core, nullptr);
    core->sampler = core->createSampler();
    tolvane::Sampler* sampler = core->sampler;
    // No timer thread: the test says when a sample is due.
    sampler->timerThread = false;
    sampler->clock = &frameMarkClock;
    sampler->startSampling();
    rootWithPeriod(10);
    player->pause();
    sampler->sampleDue = 1;
    CorePlayer::tick(player.get(), true);
    uint32_t count = 0;
    const uint8_t* cursor = sampler->getSamples(count);
    ASSERT_EQ(count, 1u) << "the due sample was taken under the mark";
    tolvane::Sampler::Sample sample;
    sampler->readSample(cursor, sample);
    EXPECT_EQ(sample.kind, tolvane::Sampler::kTimeSample);
    ASSERT_EQ(sample.depth, 1u);
    EXPECT_EQ(sample.frames[0].fakeName, reinterpret_cast<uintptr_t>(sampler->lookupInternedName("[enter-frame]")));
    EXPECT_EQ(core->callStack, nullptr) << "the mark was popped at once";
    sampler->stopSampling();
}

class TickAbortTest : public CoreTest {
protected:
    // Aborts in the frame's actions, then answers whether the heap is still
    // there for the next entry.
    void tickIntoAnAbort()
    {
        rootWithPeriod(10);
        player->resetFrameClock(false);
        clock.advanceMilliseconds(10);
        ::testing::internal::CaptureStdout();
        CorePlayer::tick(player.get(), true);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "error: out of memory\n");
    }
};

TEST_F(TickAbortTest, TheNextTickAfterARealAbortDestroysThePlayer)
{
    // The heap's own rule after an abort applies: it goes when its last
    // entry leaves unless its owner holds it.
    player->onActions = [&] { heap->abortOutOfMemory(); };
    tickIntoAnAbort();
    ASSERT_NE(Krgc::GCHeap::instance(), nullptr) << "the heap stays while players remain";
    EXPECT_EQ(Krgc::GCHeap::instance()->status(), Krgc::kMemoryAbort);
    EXPECT_EQ(Krgc::HeapEntryFrame::current(), nullptr);
    ASSERT_TRUE(player->mustDestroyAfterAbort());
    CorePlayer* doomed = player.release();
    CorePlayer::tick(doomed, true);
    EXPECT_FALSE(globals.hasPlayer(doomed)) << "the player was destroyed";
    EXPECT_EQ(globals.playerCount(), 0u);
}

TEST_F(TickAbortTest, AnAbortInsideTheTickRestoresTheScriptCoresCallStack)
{
    tolvane::registerCoreLibrary();
    tolvane::registerApiLibrary();
    player->createVmCore();
    tolvane::AvmCore* core = player->scriptCore();
    ASSERT_NE(core, nullptr);
    tolvane::CallStackEntry* const before = core->callStack;
    // An entry that no destructor pops: only the core's guard in the tick's
    // entry protocol puts the chain back.
    tolvane::CallStackEntry stray(nullptr, nullptr);
    player->onActions = [&] {
        EXPECT_EQ(player->deliveryCore(), core);
        core->callStack = &stray;
        heap->abortOutOfMemory();
    };
    tickIntoAnAbort();
    EXPECT_EQ(core->callStack, before);
    EXPECT_FALSE(player->m_inTick);
    // The player (and its core with it) goes at its next entry.
    CorePlayer* doomed = player.release();
    CorePlayer::tick(doomed, true);
    EXPECT_EQ(globals.playerCount(), 0u);
}

}  // namespace
