/*
 * Gathers the generated tables of the core block into one descriptor and registers it.
 */
#include "library/core/CoreLibrary.h"

#include "builtin.ids.h"

#include "vm/core/BuiltinBlock.h"

namespace tolvane {

void registerCoreLibrary()
{
    BuiltinBlock block;
    // The method bodies resolve lazy strings and direct calls through this same object, so pass
    // its address, not a copy's.
    block.info = &aot::builtin::kAbcInfo;
    block.methods = aot::builtin::kNativeMethods;
    block.classes = aot::builtin::kNativeClasses;
    block.methodCount = aot::builtin::kMethodCount;
    block.classCount = aot::builtin::kClassCount;
    block.as3NamespaceUri = aot::builtin::kAS3NamespaceUri;
    registerBuiltinBlock(block);
}

}  // namespace tolvane
