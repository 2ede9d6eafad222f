// zinth.trace.Trace as content calls it: the levels of the two targets and the
// listener stored in the core's debugger, nothing stored and neutral answers
// without one, and the class's constants.
#include "tests/api/system/SystemTestSupport.h"

#include "api/utils/sampler/TraceClass.h"
#include "vm/core/Debugger.h"
#include "vm/objects/FunctionObject.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// A debugger made for the core, as a core with debugging support makes one.
class TraceDebugger final : public Debugger {
public:
    TraceDebugger(AvmCore* core, int32_t mode) : Debugger(core, mode) {}
    bool filterException(Exception*, bool) override { return false; }
};

class TraceClassTest : public SystemClassesFixture {
protected:
    void TearDown() override
    {
        core->debugger = nullptr;
        m_debugger.reset();
        SystemClassesFixture::TearDown();
    }
    TraceDebugger* attachDebugger(int32_t mode)
    {
        m_debugger = std::make_unique<TraceDebugger>(core, mode);
        core->debugger = m_debugger.get();
        return m_debugger.get();
    }
    // Trace.<name>(args...) as application content; the result's number.
    double call(const char* name, const std::vector<Atom>& args = {})
    {
        Atom result = kUndefinedAtom;
        const Raised r = staticCall(applicationCode, "zinth.trace.Trace", name, args, &result);
        EXPECT_FALSE(r.raised) << name << ": " << r.className << " " << r.id;
        return core->atomToNumber(result);
    }
    Atom listener()
    {
        Atom result = kUndefinedAtom;
        EXPECT_FALSE(staticCall(applicationCode, "zinth.trace.Trace", "getListener", {}, &result).raised);
        return result;
    }
    // A function object of the toplevel (Function's prototype is one).
    Atom someFunction() { return toplevel->functionClass->prototypePtr()->toAtom(); }

private:
    std::unique_ptr<TraceDebugger> m_debugger;
};

TEST_F(TraceClassTest, TheConstantsAreTheLevelsAndTheTwoTargets)
{
    const struct {
        const char* name;
        double value;
    } constants[] = {{"OFF", 0}, {"METHODS", 1}, {"METHODS_WITH_ARGS", 2}, {"METHODS_AND_LINES", 3},
                     {"METHODS_AND_LINES_WITH_ARGS", 4}, {"FILE", 1}, {"LISTENER", 2}};
    for (const auto& c : constants)
        EXPECT_EQ(core->atomToNumber(staticGet(applicationCode, "zinth.trace.Trace", c.name)), c.value) << c.name;
    ScriptObject* made = nullptr;
    EXPECT_FALSE(constructAs(applicationCode, "zinth.trace.Trace", {}, &made).raised);
    EXPECT_NE(made, nullptr);
}

TEST_F(TraceClassTest, WithoutADebuggerNothingIsStoredAndTheGettersAnswerZeroAndNull)
{
    ASSERT_EQ(core->debugger, nullptr);
    call("setLevel", {integer(3), integer(1)});
    call("setLevel", {integer(4)});
    call("setListener", {someFunction()});
    for (int32_t target : {2, 1, 0, -5})
        EXPECT_EQ(call("getLevel", {integer(target)}), 0) << target;
    EXPECT_EQ(call("getLevel"), 0);
    EXPECT_EQ(listener(), kNullObjectAtom);
}

TEST_F(TraceClassTest, TargetsAboveOneAreTheListenersLevelAndTheRestTheConsoles)
{
    TraceDebugger* debugger = attachDebugger(/*mode=*/2);
    // The console starts at the mode the core was started with, the listener off.
    EXPECT_EQ(call("getLevel", {integer(1)}), 2);
    EXPECT_EQ(call("getLevel"), 0);

    call("setLevel", {integer(3), integer(1)});
    EXPECT_EQ(call("getLevel", {integer(1)}), 3);
    EXPECT_EQ(call("getLevel"), 0);
    // No target is the listener's (2); 0 and negative targets read the console.
    call("setLevel", {integer(4)});
    EXPECT_EQ(call("getLevel"), 4);
    EXPECT_EQ(call("getLevel", {integer(7)}), 4);
    for (int32_t target : {1, 0, -5})
        EXPECT_EQ(call("getLevel", {integer(target)}), 3) << target;
    // Any int is kept as given.
    call("setLevel", {integer(-9), integer(0)});
    EXPECT_EQ(debugger->consoleTraceLevel, -9);
    EXPECT_EQ(debugger->listenerTraceLevel, 4);
}

TEST_F(TraceClassTest, TheListenerIsAFunctionOrNullAndOtherValuesAreRefused)
{
    TraceDebugger* debugger = attachDebugger(0);
    const Atom function = someFunction();
    call("setListener", {function});
    EXPECT_EQ(listener(), function);
    EXPECT_EQ(debugger->traceListener.value(), atomToObject(function));
    // A collection keeps it: the debugger's root holds it.
    gc->collect();
    EXPECT_EQ(listener(), function);

    // A plain object is no Function: the declared type refuses it, and the
    // listener stays.
    const Raised refused = staticCall(applicationCode, "zinth.trace.Trace", "setListener",
                                      {toplevel->objectClass->newScriptObjectInstance()->toAtom()});
    EXPECT_TRUE(refused.raised);
    EXPECT_EQ(refused.className, "TypeError");
    EXPECT_EQ(listener(), function);

    for (Atom clearing : {kNullObjectAtom, kUndefinedAtom}) {
        call("setListener", {function});
        call("setListener", {clearing});
        EXPECT_EQ(listener(), kNullObjectAtom);
    }
}

}  // namespace
}  // namespace tolvane
