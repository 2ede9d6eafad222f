#include "vm/objects/VerifyErrorRaise.h"

#include "vm/core/AvmCore.h"
#include "vm/values/PrintWriter.h"

#include <cstdlib>

namespace tolvane {

namespace {
VerifyErrorClassResolver s_resolver = nullptr;
}

void setVerifyErrorClassResolver(VerifyErrorClassResolver resolver)
{
    s_resolver = resolver;
}

void raiseVerifyError(AvmCore* core, Toplevel* toplevel, int32_t id, String* arg1, String* arg2, String* arg3)
{
    if (toplevel && s_resolver) {
        if (ScriptObjectBase* errorClass = s_resolver(core, toplevel))
            core->throwFormattedError(errorClass, id, arg1, arg2, arg3);
    }
    core->console.writeCString("VerifyError: ").writeString(core->formatErrorMessage(id, arg1, arg2, arg3));
    core->console.writeCString("\n");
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
