// What the compiled shader classes share: the class ids of the classes they
// construct, and the receiver test every member makes first.
#pragma once

#include "api.ids.h"
#include "library/core/CoreBodies.h"

#include "vm/compiled/CompiledExceptions.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/objects/MethodEnv.h"

namespace tolvane::aot::api {

// The class ids of the shader classes (indices of the API block).
enum ShaderClassId : int32_t {
    kShaderPrecisionClassId = 220,
    kShaderClassId = 221,
    kShaderParameterClassId = 222,
    kShaderParameterTypeClassId = 223,
    kShaderInputClassId = 224,
    kShaderDataClassId = 225,
};

template <class Self>
inline void requireShaderReceiver(Self* self, MethodEnv* env)
{
    if (!self)
        throwNullReceiverError(env->toplevel());
}

}  // namespace tolvane::aot::api
