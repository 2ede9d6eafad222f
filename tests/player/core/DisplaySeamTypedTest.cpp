// The display layer's services of its player, run over the display layer's
// stand-in and over a core player: the weak listener lists the display list
// keeps through its player, whether script is running, and the frame
// broadcast lists of a fresh player. The text-engine line is marked for
// its owner.
#include "tests/player/core/SeamRigs.h"

#include "player/display/list/PointerArray.h"
#include "tests/support/display/TestDisplayPlayer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using seam_rigs::SeamTest;

struct StandInDisplayRig {
    static constexpr bool kIsCorePlayer = false;
    explicit StandInDisplayRig(Krgc::GC* gc) : player(gc) {}
    DisplayPlayerServices& services() { return player; }
    void setScriptRunning(bool running) { player.scriptRunning = running; }
    TestDisplayPlayer player;
};

struct CoreDisplayRig : seam_rigs::CoreRigBase {
    using CoreRigBase::CoreRigBase;
    DisplayPlayerServices& services() { return player; }
    void setScriptRunning(bool running) { player.m_callDepth = running ? 1 : 0; }
};

template <class Rig>
class DisplaySeamTypedTest : public SeamTest<Rig> {
protected:
    // The listeners a snapshot of the list holds, in order.
    std::vector<void*> snapshot(PointerArray& list)
    {
        CorePlayer::ScopedList out(this->gc);
        this->rig->services().snapshotWeakList(&list, &out.pointers());
        std::vector<void*> items;
        for (uint32_t i = 0; i < out.pointers().count(); ++i)
            items.push_back(out.pointers().at(i));
        return items;
    }
};

using DisplayRigs = ::testing::Types<StandInDisplayRig, CoreDisplayRig>;
TYPED_TEST_SUITE(DisplaySeamTypedTest, DisplayRigs, seam_rigs::RigNames);

TYPED_TEST(DisplaySeamTypedTest, AWeakListHandsOutItsListenersInOrderAndForgetsARemovedOne)
{
    DisplayPlayerServices& services = this->rig->services();
    // Objects on the collector, held by the stack while the test runs.
    auto* first = new (this->gc) FakeDisplayObject();
    auto* second = new (this->gc) FakeDisplayObject();
    auto* third = new (this->gc) FakeDisplayObject();
    // The lists live on the collector, as a display list's do.
    CorePlayer::ScopedList held(this->gc);
    PointerArray& list = held.pointers();
    for (FakeDisplayObject* object : {first, second, third})
        services.appendWeakRef(&list, object->opaque());
    EXPECT_EQ(this->snapshot(list), (std::vector<void*>{first, second, third}));
    services.removeWeakRef(&list, second->opaque());
    EXPECT_EQ(this->snapshot(list), (std::vector<void*>{first, third}));
    services.removeWeakRef(&list, first->opaque());
    services.removeWeakRef(&list, third->opaque());
    EXPECT_TRUE(this->snapshot(list).empty());
    EXPECT_EQ(list.count(), 0u);
}

TYPED_TEST(DisplaySeamTypedTest, ScriptExecutionIsReportedWhileScriptRuns)
{
    DisplayPlayerServices& services = this->rig->services();
    EXPECT_FALSE(services.insideScriptExecution());
    this->rig->setScriptRunning(true);
    EXPECT_TRUE(services.insideScriptExecution());
    this->rig->setScriptRunning(false);
    EXPECT_FALSE(services.insideScriptExecution());
}

TYPED_TEST(DisplaySeamTypedTest, AFreshPlayerHasNoFrameBroadcastListeners)
{
    EXPECT_TRUE(this->rig->services().frameBroadcastsEmpty());
}

TYPED_TEST(DisplaySeamTypedTest, EachEditTextGetsItsOwnTextEngine)
{
    DisplayPlayerServices& services = this->rig->services();
    RichEdit* first = services.createRichEdit(nullptr);
    RichEdit* second = services.createRichEdit(nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    services.unbindRichEdit(first);
    services.unbindRichEdit(second);
}

}  // namespace
