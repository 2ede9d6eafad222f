// The two routines generated thunks ask of the method environment
// (vm/compiled/CompiledEntry.h). They sit alone in this file so that a
// program carrying its own stand-ins for them (the generator's glue test)
// does not pull this object from the library.
#include "vm/compiled/CompiledEntry.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"

namespace tolvane {

NativeHandler nativeHandlerOf(MethodEnv* env)
{
    return env->method()->nativeHandler();
}

void aotNotImplemented(MethodEnv* env, const char* method)
{
    Toplevel* toplevel = env->toplevel();
    toplevel->throwErrorArgs1(kNotImplementedError, toplevel->core()->newStringFromUtf8CString(method));
}

}  // namespace tolvane
