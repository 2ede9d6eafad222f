/*
 * Puts a ToplevelRuntime over the base fixture's core before a test and drops it afterwards, and
 * runs test bodies inside an exception frame that turns a raise into a CaughtError. expectError
 * goes through catchError, which makes sure a debugger is attached and then relies on
 * catchErrorWithoutDebugger for the catching. The pointers copied out of the runtime are borrowed,
 * so they hold only until TearDown.
 */
#include "ToplevelTest.h"

#include "vm/core/Debugger.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/Traits.h"

namespace tolvane {

namespace {

class QuietDebugger final : public Debugger {
public:
    bool filterException(Exception*, bool) override { return false; }
};

}  // namespace

void ToplevelTest::SetUp()
{
    AvmCoreTest::SetUp();
    // The runtime's constructor needs the API versions configured, so this comes before it is
    // built.
    core->configurePlayerApiVersions();
    // The running content is of the newest version, as the blocks are.
    core->apiVersionBits = kApiMask;
    runtime = std::make_unique<ToplevelRuntime>(core);
    builtinPool = runtime->builtinPool;
    domainEnv = runtime->domainEnv;
    abcEnv = runtime->abcEnv;
    toplevel = runtime->toplevel;
    objectClass = runtime->objectClass;
}

void ToplevelTest::TearDown()
{
    // The runtime keeps a pointer to the core, so it goes before the base fixture's teardown.
    runtime.reset();
    AvmCoreTest::TearDown();
}

std::optional<CaughtError> ToplevelTest::catchErrorWithoutDebugger(const std::function<void()>& body)
{
    std::optional<CaughtError> raised;
    ExceptionFrame frame;
    frame.catchAction = ExceptionFrame::kCatch;
    // The handler runs only on a raise, so raised stays empty when body returns normally.
    frame.run(core, body, [&](Exception* exception) { raised = ToplevelRuntime::describeError(exception->atom); });
    return raised;
}

std::optional<CaughtError> ToplevelTest::catchError(const std::function<void()>& body)
{
    QuietDebugger debugger;
    Debugger* previous = core->debugger;
    // A debugger already attached stays in use. The local one lives on this stack frame, so the
    // previous pointer, null included, is put back before returning.
    if (!previous)
        core->debugger = &debugger;
    std::optional<CaughtError> raised = catchErrorWithoutDebugger(body);
    core->debugger = previous;
    return raised;
}

Multiname ToplevelTest::publicName(std::string_view text)
{
    return Multiname(core->publicNamespaceForCurrentApi(), intern(text));
}

Traits* ToplevelTest::builtinInstance(uint32_t classIndex)
{
    return builtinPool->classAt(classIndex)->itraits();
}

std::string ToplevelTest::expectError(const std::function<void()>& body, const char* className, int32_t id)
{
    auto error = catchError(body);
    if (!error) {
        ADD_FAILURE() << "nothing raised; expected " << className << " " << id;
        return {};
    }
    EXPECT_EQ(error->className, className);
    EXPECT_EQ(error->id, id);
    return error->message;
}

std::string ToplevelTest::textOf(Atom value)
{
    return text(core->atomToString(value));
}

void ToplevelTest::setCompatibilityFlags(uint32_t flags)
{
    *const_cast<uint32_t*>(core->currentCompatibilityFlags()) = flags;
}

}  // namespace tolvane
