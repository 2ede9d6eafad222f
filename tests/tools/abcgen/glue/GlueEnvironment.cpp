// Stand-ins for the two routines the generated thunks ask of the method
// environment, while the virtual machine has none: the "environment" a test
// passes is the address of the native-method record the thunk is to run.
// Built only without ZINTH_ABCGEN_VM_GLUE (the machine's own then serve).
#include "vm/compiled/CompiledEntry.h"

#include <stdexcept>
#include <string>

namespace tolvane {

NativeHandler nativeHandlerOf(MethodEnv* env)
{
    return reinterpret_cast<const NativeMethodEntry*>(env)->handler;
}

void aotNotImplemented(MethodEnv*, const char* method)
{
    throw std::runtime_error(std::string("The method ") + method + " is not implemented.");
}

}  // namespace tolvane
