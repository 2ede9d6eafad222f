// NumberParseResult, compiled side: the constructor runs Object's and then
// the native ctor; its defaults (NaN, 2147483647, 2147483647) belong to the
// signature.
#include "library/api/events/EventPattern.h"

#include "api/globalization/GlobalizationClasses.h"

namespace tolvane::aot::api {

Atom NumberParseResult::iinit(::tolvane::NumberParseResultObject* self, double value, int32_t startIndex,
                              int32_t endIndex, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    self->ctor(value, startIndex, endIndex);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
