#include "library/api/ApiLibrary.h"

#include "api.ids.h"

#include "player/core/ApiBlock.h"

namespace tolvane {

void registerApiLibrary()
{
    BuiltinBlock block;
    block.info = &aot::api::kAbcInfo;
    block.methods = aot::api::kNativeMethods;
    block.classes = aot::api::kNativeClasses;
    block.methodCount = aot::api::kMethodCount;
    block.classCount = aot::api::kClassCount;
    registerApiBlock(block);
}

}  // namespace tolvane
