// qxcommand of zinth.system as content calls it: the package function hands
// both arguments to the static native of its script's QXCommand class and
// lets what the native raises reach the caller. The native's own behaviour
// (the queued host request, its argument checks) comes with the player's
// QXCommand class.
#include "tests/library/api/DesktopClassesFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tolvane {
namespace host_command_test {

class HostCommandFunctionTest : public DesktopClassesFixture {
protected:
    // qxcommand(args...) as content calls it; what it raises, with the
    // English message (a debugger attached).
    struct Outcome {
        bool raised = false;
        std::string className;
        int32_t id = 0;
        std::string message;
    };
    Outcome callCommand(const std::vector<Atom>& args)
    {
        Outcome outcome;
        const Atom function = toplevel->resolveDefinitionByName(toplevel->playerglobalEnv()->abcEnv()->domainEnv(),
                                                                core->internConstantCString("zinth.system.qxcommand"));
        EXPECT_TRUE(isNonNullObject(function));
        if (!isNonNullObject(function))
            return outcome;
        DesktopTextsDebugger debugger;
        core->debugger = &debugger;
        std::optional<Atom> thrown;
        {
            MethodFrameGuard running(core, toplevel->codeContext());
            thrown = catchRaise(core, [&] {
                std::vector<Atom> argv{kNullObjectAtom};
                argv.insert(argv.end(), args.begin(), args.end());
                atomToObject(function)->call(static_cast<int32_t>(args.size()), argv.data());
            });
        }
        core->debugger = nullptr;
        if (!thrown)
            return outcome;
        outcome.raised = true;
        if (isNonNullObject(*thrown)) {
            ScriptObject* error = atomToObject(*thrown);
            outcome.className = EventClassesFixture::text(error->traits()->name());
            if (auto* asError = dynamic_cast<ErrorObject*>(error))
                outcome.id = asError->errorID();
            outcome.message = printed(toplevel->getPublicProperty(error, "message"));
        }
        return outcome;
    }
};

// The declared parameters hold before the native runs: a call without a
// command is the caller's fault.
TEST_F(HostCommandFunctionTest, ACallWithoutACommandIsTheCallersFault)
{
    const Outcome none = callCommand({});
    EXPECT_EQ(none.className, "ArgumentError");
    EXPECT_EQ(none.id, 1063);
}

TEST_F(HostCommandFunctionTest, OneArgumentPassesTheEmptyText)
{
    // With the native built: qxcommand("fullscreen") queues one request
    // "QXCommand:fullscreen" with the empty target, which the player drops.
    const Outcome outcome = callCommand({str("fullscreen")});
    EXPECT_FALSE(outcome.raised) << outcome.className << " " << outcome.id;
}

TEST_F(HostCommandFunctionTest, ANullCommandMeetsTheNativesNullArgumentError)
{
    const Outcome outcome = callCommand({kNullStringAtom});
    EXPECT_EQ(outcome.className, "TypeError");
    EXPECT_EQ(outcome.id, 2007);
}

}  // namespace host_command_test
}  // namespace tolvane
