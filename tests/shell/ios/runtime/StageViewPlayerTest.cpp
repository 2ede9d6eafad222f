// The stage view's player as the running application has it: the view takes
// the runtime's player on first use, inside the entry protocol gives it the
// current run loop and empties its content text, and binds it to itself (the
// view client and the window follow). Unloading lets the player go without
// deleting it: the runtime still has it and tears it down itself.
#include "tests/shell/ios/runtime/RuntimeBundleTest.h"

#include "host/runloop/RunLoop.h"
#include "shell/ios/CTVMEntry.h"
#include "shell/ios/view/CTStageView.h"
#include "shell/ios/view/CTViewClient.h"

namespace shellruntime {

namespace stage_view_player {

using StageViewPlayerTest = RuntimeBundleTest;

TEST_F(StageViewPlayerTest, AFreshViewTakesTheRuntimesPlayerOnItsLoopAndLetsItGoOnUnload)
{
    launch();
    CTPlayer* running = player();
    ASSERT_NE(running, nullptr);
    CTStageView* shown = running->stageView();
    running->setRunLoop(nullptr);
    running->setContentText("left over");

    auto stage = CTStageView::initWithFrame(host::Rect{{0, 0}, {480, 320}}, nullptr);
    EXPECT_EQ(stage->player(), nullptr);
    CTPlayer* taken = stage->_player();
    ASSERT_EQ(taken, running) << "the runtime's one player";
    EXPECT_EQ(running->runLoop(), &host::RunLoop::current());
    EXPECT_EQ(running->contentText(), nullptr);
    EXPECT_EQ(running->stageView(), stage.get());
    ASSERT_NE(running->ctViewClient(), nullptr);
    EXPECT_EQ(running->ctViewClient()->stageView(), stage.get());
    EXPECT_EQ(running->stageViewClient(), running->ctViewClient());
    EXPECT_EQ(stage->_player(), running) << "made once";

    stage->unloadMovie();
    EXPECT_EQ(stage->player(), nullptr);
    EXPECT_EQ(running->stageView(), nullptr);
    EXPECT_EQ(player(), running) << "the runtime keeps its player";
    // The shown view takes the player back for the teardown.
    if (shown)
        runInVM(running, [&] { running->attachStageView(shown); });
}

}  // namespace stage_view_player

}  // namespace shellruntime
