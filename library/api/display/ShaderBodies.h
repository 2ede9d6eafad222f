// What the compiled shader classes share: the class ids of the classes they
// construct; the receiver test every member makes first is the event
// classes' requireReceiver.
#pragma once

#include "library/api/events/EventPattern.h"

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

}  // namespace tolvane::aot::api
