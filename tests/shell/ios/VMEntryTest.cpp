// The entry protocol: the guards a full entry takes, nesting, an abort that
// skips the rest of the body, and the player destroyed at the next entry.
#include "shell/ios/CTVMEntry.h"

#include "shell/ios/CTPlayer.h"
#include "shell/ios/CTShellGlobals.h"
#include "tests/support/vmcore/CollectorTest.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/HeapEntryFrame.h"

#include <memory>

namespace {

// Creates the shell globals and a player on the collector of the base fixture. The player pointer
// does not own its object: a test that sees the player destroyed must set it to null.
class VMEntryTest : public tolvane::CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        globals = std::make_unique<CTShellGlobals>();
        player = static_cast<CTPlayer*>(globals->createPlayer(gc));
        ASSERT_NE(player, nullptr);
    }
    void TearDown() override
    {
        if (player)
            globals->destroyPlayer(player);
        // The player and the globals go before the base class tears down, since the player was
        // created on its collector.
        globals.reset();
        heap->setDestructionGate(1);
        CollectorTest::TearDown();
    }

    std::unique_ptr<CTShellGlobals> globals;
    CTPlayer* player = nullptr;
};

TEST_F(VMEntryTest, FullEntryRunsTheBodyInAFrameWithTheCollectorEntered)
{
    bool ran = false;
    EXPECT_TRUE(runInVM(player, [&] {
        ran = true;
        EXPECT_NE(Krgc::HeapEntryFrame::current(), nullptr);
        EXPECT_EQ(Krgc::HeapEntryFrame::current()->collector(), gc);
    }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(Krgc::HeapEntryFrame::current(), nullptr);
}

TEST_F(VMEntryTest, EntriesNest)
{
    int depth = 0;
    EXPECT_TRUE(runInVM(player, [&] {
        Krgc::HeapEntryFrame* outer = Krgc::HeapEntryFrame::current();
        ++depth;
        // An entry made inside another takes no new frame: current() still gives the outer one in
        // its body.
        CTVMEntry inner(player);
        EXPECT_TRUE(inner.entered());
        EXPECT_TRUE(inner.run([&] {
            ++depth;
            EXPECT_EQ(Krgc::HeapEntryFrame::current(), outer);
        }));
        // The heap-only half needs no player. The depth counts one for each of the three bodies.
        CTVMEntry heapOnly(nullptr, CTVMEntry::Half::HeapOnly);
        EXPECT_TRUE(heapOnly.run([&] { ++depth; }));
    }));
    EXPECT_EQ(depth, 3);
}

TEST_F(VMEntryTest, AnAbortSkipsTheRestAndTheNextEntryDestroysThePlayer)
{
    bool after = false;
    ::testing::internal::CaptureStdout();
    const bool completed = runInVM(player, [&] {
        // This call does not come back: control leaves the body and runInVM answers false.
        heap->abortOutOfMemory();
        after = true;
    });
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(completed);
    EXPECT_FALSE(after);
    EXPECT_NE(printed.find("out of memory"), std::string::npos);

    ASSERT_TRUE(player->mustDestroyAfterAbort());
    bool ran = false;
    // The constructor itself destroys the aborted player. The entry is then not entered, and run
    // refuses its body.
    CTVMEntry entry(player);
    EXPECT_TRUE(entry.destroyedPlayer());
    EXPECT_FALSE(entry.entered());
    EXPECT_FALSE(entry.run([&] { ran = true; }));
    EXPECT_FALSE(ran);
    // The pointer dangles now, and clearing it keeps TearDown from destroying the player again.
    player = nullptr;

    // Without a player the heap refuses the entry outright.
    CTVMEntry refused(nullptr);
    EXPECT_FALSE(refused.entered());
}

}  // namespace
