/*
 * Turns an error id and its message arguments into a thrown script error or, without a toplevel,
 * into a console line and an abort. The public raise functions differ only in the resolver, class
 * accessor and printed name they pass to raiseWith. The resolvers are shared by the whole process,
 * so installing one affects later raises through every toplevel.
 */
#include "vm/objects/VerifyErrorRaise.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/values/strings/PrintWriter.h"

#include <cstdlib>

namespace tolvane {

namespace {
// Null until its setter runs; raiseWith then goes straight to the class accessor.
ErrorClassResolver s_resolver = nullptr;
ErrorClassResolver s_referenceResolver = nullptr;
ErrorClassResolver s_errorResolver = nullptr;

using ClassAccessor = ClassClosure* (Toplevel::*)();

[[noreturn]] void raiseWith(ErrorClassResolver resolver, ClassAccessor accessor, const char* className,
                            AvmCore* core, Toplevel* toplevel, int32_t id, String* arg1, String* arg2, String* arg3)
{
    if (toplevel) {
        // A stand-in toplevel answers through its resolver; a real one
        // through its builtin class.
        ScriptObjectBase* errorClass = resolver ? resolver(core, toplevel) : nullptr;
        // A resolver declines a toplevel by returning null, and only then is the builtin class
        // asked for.
        if (!errorClass)
            errorClass = (toplevel->*accessor)();
        // Must not return, or control would fall through to the console output and abort below.
        core->throwFormattedError(errorClass, id, arg1, arg2, arg3);
    }
    core->console.writeCString(className).writeCString(": ");
    core->console.writeString(core->formatErrorMessage(id, arg1, arg2, arg3));
    core->console.writeCString("\n");
    std::abort();
}

}

void setVerifyErrorClassResolver(ErrorClassResolver resolver)
{
    s_resolver = resolver;
}

void setReferenceErrorClassResolver(ErrorClassResolver resolver)
{
    s_referenceResolver = resolver;
}

void raiseVerifyError(AvmCore* core, Toplevel* toplevel, int32_t id, String* arg1, String* arg2, String* arg3)
{
    raiseWith(s_resolver, &Toplevel::verifyErrorClass, "VerifyError", core, toplevel, id, arg1, arg2, arg3);
}

void raiseReferenceError(AvmCore* core, Toplevel* toplevel, int32_t id, String* arg1)
{
    raiseWith(s_referenceResolver, &Toplevel::referenceErrorClass, "ReferenceError", core, toplevel, id, arg1,
              nullptr, nullptr);
}

void setErrorClassResolver(ErrorClassResolver resolver)
{
    s_errorResolver = resolver;
}

void raiseError(AvmCore* core, Toplevel* toplevel, int32_t id, String* arg1)
{
    raiseWith(s_errorResolver, &Toplevel::errorClass, "Error", core, toplevel, id, arg1, nullptr, nullptr);
}

String* errorArgument(AvmCore* core, uint32_t value)
{
    return core->uintToString(value);
}

// A plain literal such as 7 selects this overload, 7u the unsigned one.
String* errorArgument(AvmCore* core, int32_t value)
{
    return core->internIntString(value);
}

}  // namespace tolvane
