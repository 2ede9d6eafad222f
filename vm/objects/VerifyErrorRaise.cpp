#include "vm/objects/VerifyErrorRaise.h"

#include "vm/core/AvmCore.h"
#include <cstdio>
#include <cstdlib>

namespace tolvane {

namespace {
VerifyErrorHook s_hook = nullptr;
}

void setVerifyErrorHook(VerifyErrorHook hook)
{
    s_hook = hook;
}

VerifyErrorHook verifyErrorHook()
{
    return s_hook;
}

void raiseVerifyError(AvmCore* core, Toplevel* toplevel, int32_t id, String* arg1, String* arg2, String* arg3)
{
    String* const args[3] = {arg1, arg2, arg3};
    if (s_hook)
        s_hook(core, toplevel, id, args);
    char line[48];
    std::snprintf(line, sizeof line, "VerifyError: Error #%d\n", static_cast<int>(id));
    core->console.writeCString(line);
    std::abort();
}

String* errorArgument(AvmCore* core, uint32_t value)
{
    return core->uintToString(value);
}

String* errorArgument(AvmCore* core, int32_t value)
{
    return core->internIntString(value);
}

}  // namespace tolvane
