// The application's life as content hears it: listeners that content adds
// on the application object (through the public addEventListener, in the
// root movie's code context) hear "invoke" once with the arguments after
// "--", even when added after the start-up dispatched it; the start-up
// dispatch sends "resize" to the initial window's stage before "status" and
// "invoke"; closing the last window sends "exiting", whose listener may keep
// the application running.
#include "tests/shell/ios/runtime/RuntimeBundleTest.h"
#include "tests/shell/ios/runtime/ContentListeners.h"

#include "api/desktop/ApplicationObject.h"
#include "api/desktop/WindowObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/swf/ScriptPlayer.h"
#include "shell/ios/CTVMEntry.h"
#include "shell/ios/runtime/DescriptorStartUp.h"
#include "tests/api/events/TestListener.h"
#include "vm/core/MethodFrame.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/MethodEnv.h"
#include "vm/values/arrays/ArrayObject.h"

#include <memory>
#include <string>
#include <vector>

namespace shellruntime {

namespace {

class RuntimeEventsFixture : public RuntimeBundleTest {
protected:
    void TearDown() override
    {
        tolvane::TestListener::behaviours().clear();
        RuntimeBundleTest::TearDown();
    }

    // target.addEventListener(type, listener) as the root movie's script
    // calls it; false when it raised.
    bool listen(tolvane::ScriptObject* target, const char* type, tolvane::TestListener::Behaviour behaviour)
    {
        return m_listeners.listen(runtime(), player(), target, type, std::move(behaviour));
    }

    // The event's "arguments", joined with "|".
    std::string argumentsOf(tolvane::EventObject* event)
    {
        tolvane::PlayerToplevel* top = runtime()->toplevel();
        auto* list = dynamic_cast<tolvane::ArrayObject*>(
            tolvane::atomToObject(top->getPublicProperty(event, "arguments")));
        if (!list)
            return "(no array)";
        std::string joined;
        for (uint32_t i = 0; i < list->getLength(); ++i)
            joined += (i ? "|" : "") + utf8(runtime()->core()->atomToString(list->getUintProperty(i)));
        return joined;
    }

private:
    ContentListeners m_listeners;
};

struct InvokeRow {
    std::vector<std::string> arguments;
    const char* heard;
};

class RuntimeInvokeTest : public RuntimeEventsFixture, public ::testing::WithParamInterface<InvokeRow> {};

// The listener comes after the start-up dispatched "invoke": the
// application keeps the event and hands it over once, a frame later.
TEST_P(RuntimeInvokeTest, AContentListenerHearsInvokeOnceWithTheArgumentsAfterTheSeparator)
{
    launch(GetParam().arguments);
    ASSERT_NE(runtime(), nullptr);
    tolvane::ApplicationObject* app = runtime()->application();
    ASSERT_NE(app, nullptr);
    ASSERT_EQ(runtime()->startUpInvokeDispatches(), 1);
    std::vector<std::string> heard;
    std::vector<std::string> reasons;
    ASSERT_TRUE(listen(app, "invoke", [&](tolvane::EventObject* e) {
        heard.push_back(argumentsOf(e));
        reasons.push_back(utf8(runtime()->core()->atomToString(
            runtime()->toplevel()->getPublicProperty(e, "reason"))));
    }));
    EXPECT_TRUE(heard.empty()) << "nothing is delivered inside addEventListener";
    for (int tick = 0; tick < 6; ++tick)
        frame();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], GetParam().heard);
    EXPECT_EQ(reasons[0], "standard");
}

INSTANTIATE_TEST_SUITE_P(Arguments, RuntimeInvokeTest,
                         ::testing::Values(InvokeRow{{"cosvela", "--", "one", "two"}, "one|two"},
                                           InvokeRow{{"cosvela", "-x", "one"}, ""},
                                           InvokeRow{{"cosvela", "--"}, ""},
                                           InvokeRow{{"cosvela", "a", "--", "--", "b c", "\xC3\xA9"}, "--|b c|\xC3\xA9"}));

class RuntimeStartUpEventsTest : public RuntimeEventsFixture {};

// A later start-up dispatch (the application registering its closures
// again) reaches the listeners in order: the stage's "resize" first, then
// the application's "status" and "invoke".
TEST_F(RuntimeStartUpEventsTest, TheStageHearsResizeBeforeTheApplicationHearsStatusAndInvoke)
{
    launch({"cosvela", "--", "x"});
    runtime::OXURuntime* r = runtime();
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->initialWindow(), nullptr);
    tolvane::ScriptObject* stage = r->initialWindow()->getStage();
    ASSERT_NE(stage, nullptr);
    std::vector<std::string> order;
    auto record = [&](tolvane::EventObject* e) { order.push_back(utf8(e->get_type())); };
    ASSERT_TRUE(listen(stage, "resize", record));
    ASSERT_TRUE(listen(r->application(), "status", record));
    ASSERT_TRUE(listen(r->application(), "invoke", record));
    for (int tick = 0; tick < 3; ++tick)
        frame();
    // The start-up's own invoke, kept for the late listener.
    ASSERT_EQ(order, std::vector<std::string>{"invoke"});
    order.clear();
    bool completed = false;
    runInVM(player(), [&] { completed = runtime::DescriptorStartUp::dispatchStartUpInvoke(*r); });
    EXPECT_TRUE(completed);
    EXPECT_EQ(order, (std::vector<std::string>{"resize", "status", "invoke"}));
    EXPECT_EQ(host.lastWindow->calls.back(), "activate");
}

struct ExitingRow {
    const char* name;
    bool prevent;
    int exitRequests;
};

class RuntimeExitingTest : public RuntimeEventsFixture, public ::testing::WithParamInterface<ExitingRow> {};

// Closing the last window: "exiting" reaches the listener once; the exit
// follows unless the listener prevented it.
TEST_P(RuntimeExitingTest, ClosingTheLastWindowSendsExitingToTheListener)
{
    launch();
    runtime::OXURuntime* r = runtime();
    ASSERT_NE(r, nullptr);
    int heard = 0;
    bool cancelable = false;
    ASSERT_TRUE(listen(r->application(), "exiting", [&](tolvane::EventObject* e) {
        ++heard;
        cancelable = r->toplevel()->getPublicProperty(e, "cancelable") == tolvane::kTrueAtom;
        if (GetParam().prevent)
            e->preventDefault();
    }));
    frame();
    EXPECT_EQ(heard, 0);
    delegate->setInSystemInitiatedExitSequence(true);
    runInVM(player(), [&] { r->closeDefaultWindow(); });
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(cancelable);
    EXPECT_EQ(exitRequests, GetParam().exitRequests);
    // Either way the exit sequence the system started is over.
    EXPECT_FALSE(delegate->inSystemInitiatedExitSequence());
    if (GetParam().exitRequests) {
        EXPECT_EQ(delegate->exitCode(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Listeners, RuntimeExitingTest,
                         ::testing::Values(ExitingRow{"exits", false, 1}, ExitingRow{"prevented", true, 0}),
                         [](const ::testing::TestParamInfo<ExitingRow>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace shellruntime
