// The reap at the end of an outermost classic run: the capability readers
// make such a run from inside ActionScript 3 code (they read the classic
// capabilities object), whose frames hold counted objects only on the
// stack. Those must outlive the reap; objects only the classic run let go
// are freed by it when no code runs.
#include "tests/api/system/SystemTestSupport.h"

#include "player/display/actions/ActionContext.h"
#include "vm/gc/RCObject.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace classic_run_reap_test {

struct Probe : public Krgc::RCObject {
    explicit Probe(bool* gone) : gone(gone) {}
    ~Probe() override { *gone = true; }
    bool* gone;
};

class ClassicRunReapTest : public SystemClassesFixture {
protected:
    // An outermost classic run whose context held the probe counted; the
    // probe's count drops to zero when the context goes, so only the stack
    // refers to it at the reap.
    void classicRunReleasing(Probe* probe)
    {
        auto* context = new (gc) ActionContext(player.get());
        Krgc::GC::writeBarrierCounted(&context->object2, reinterpret_cast<uintptr_t>(probe));
        player->pushActionContext(context);
        player->popActionContext();
    }
};

TEST_F(ClassicRunReapTest, RunningCodeKeepsWhatItsStackHoldsAndOtherwiseTheReapFrees)
{
    const struct Row {
        const char* name;
        bool codeRunning;
        bool freed;
    } rows[] = {
        {"made from running code", true, false},
        {"made with no code running", false, true},
    };
    // The flags outlive every probe: a kept probe goes at the last reap.
    bool gone[2] = {false, false};
    for (size_t i = 0; i < 2; ++i) {
        const Row& row = rows[i];
        ASSERT_EQ(player->actionContextDepth(), 0) << row.name;
        Probe* volatile held = new (gc) Probe(&gone[i]);
        if (row.codeRunning)
            ASSERT_FALSE(runAs(remoteCode, [&] { classicRunReleasing(held); }).raised) << row.name;
        else
            classicRunReleasing(held);
        EXPECT_EQ(gone[i], row.freed) << row.name;
        held = nullptr;
    }
    gc->reapZCT(false);
    EXPECT_TRUE(gone[0]) << "a kept probe still goes once nothing holds it";
}

}  // namespace classic_run_reap_test
}  // namespace tolvane
