#include "vm/objects/ErrorNames.h"

#include "vm/core/AvmCore.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Traits.h"
#include "vm/values/StringBuffer.h"

namespace tolvane {

String* typeNameForError(AvmCore* core, const Traits* traits)
{
    StringBuffer buffer(core);
    Traits::print(buffer, traits);
    return buffer.toString();
}

String* multinameToErrorString(AvmCore* core, const Multiname& name)
{
    StringBuffer buffer(core);
    name.print(buffer, Multiname::kMessageForm);
    return buffer.toString();
}

String* multinameToString(AvmCore* core, const Multiname& name)
{
    StringBuffer buffer(core);
    name.print(buffer, Multiname::kFullForm);
    return buffer.toString();
}

String* methodInfoToString(AvmCore* core, const MethodInfo* method)
{
    if (!method)
        return core->knull;
    return method->methodName();
}

}  // namespace tolvane
