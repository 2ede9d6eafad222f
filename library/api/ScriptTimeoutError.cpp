// The compiled methods of ScriptTimeoutError, the error the script timeout
// raises, and of IllegalOperationError, which the display natives raise: each
// constructor is Error's on the same receiver, and each class initialiser
// names the class's prototype.
#include "api.ids.h"
#include "library/api/errors/ErrorClasses.h"
#include "library/core/CoreBodies.h"

#include "vm/compiled/CompiledHelpers.h"
#include "vm/objects/MethodEnv.h"

namespace tolvane::aot::api {

ZINTH_API_ERROR_CLASS(ScriptTimeoutError)
ZINTH_API_ERROR_CLASS(IllegalOperationError)

}  // namespace tolvane::aot::api
